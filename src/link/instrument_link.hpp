#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "link/command_protocol.hpp"
#include "link/link_observer.hpp"
#include "link/link_results.hpp"
#include "link/reply_assembler.hpp"
#include "serial/port_claims.hpp"
#include "serial/serial_channel.hpp"
#include "support/event_pump.hpp"
#include "support/performance_counter.hpp"

namespace dm {

// When the link sends and how long it waits.
struct LinkPace {
    // Before each command the port is closed and opened again, after a pause.
    // Otherwise the port stays open, and is opened (after the pause) only
    // when it is not.
    bool reopenBeforeEachCommand = true;
    std::int32_t reopenPauseMilliseconds = 200;
    // The pause counts from the port's last close (or failed open), so that a
    // port closed longer than that opens at once: the line is still closed for
    // a whole pause between a close and the next open, and a port that keeps
    // failing is tried at most once a pause. Otherwise the whole pause is
    // waited before every open.
    bool pauseCountsFromLastClose = false;
    // A reply is awaited in polls of this length, at most this many.
    std::int32_t pollMilliseconds = 20;
    std::int32_t pollLimit = 100;
    // The setting-mode probe listens this many polls.
    std::int32_t probePollLimit = 20;
    // The wait ends as soon as a reply is framed (in the event that frames
    // it), rather than at the next poll that finds replyArrived.
    bool awaitEndsWhenFramed = false;

    // The window's timing, the one the instrument is known to accept.
    static constexpr LinkPace window() { return {}; }
    // As fast as the line goes, for instruments known to take it: the port
    // open for the whole session, each command sent as soon as the reply
    // before it is framed, no pause but before opening a port that was
    // closed or failed. The waits for a reply are the window's.
    static constexpr LinkPace line() {
        LinkPace pace;
        pace.reopenBeforeEachCommand = false;
        pace.pauseCountsFromLastClose = true;
        pace.awaitEndsWhenFramed = true;
        return pace;
    }
};

// The rules a program runs the link by.
struct LinkRules {
    LinkPace pace = LinkPace::window();
    SilenceClock silence = SilenceClock::busyTicks;
    // After a failed reopen (or a send the channel refused), the window goes
    // on with the exchange as if the port were open: the send reaches a closed
    // port and the wait runs out. A program that reports causes stops there.
    bool goOnAfterPortFailure = false;

    // The window's rules.
    static constexpr LinkRules window() {
        return {LinkPace::window(), SilenceClock::busyTicks, true};
    }
};

// The link to the instrument: every byte on the line goes through it. It owns
// the exchange and its sequences (the reopen with its pause, a command sent,
// its reply awaited and framed, the three-stage handshake, read, write,
// working, the setting-mode probe, a free line) and gives typed results. The
// port's claim is taken with the first open of a COM number and kept until
// release(), so that no other dualmaster program works on the same instrument
// meanwhile.
//
// Runs on one thread, the link's (the window's), whose event pump delivers
// the channel's bytes; every wait pumps that thread's events. What a program
// shows while a sequence runs, it sees through its LinkObserver.
class InstrumentLink final : private ReplySink {
public:
    struct Platform {
        SerialChannel& channel;
        EventPump& pump;
        const PerformanceCounter& counter;
        PortClaims& claims;
    };

    InstrumentLink(const Platform& platform, LinkRules rules);
    ~InstrumentLink() override;
    InstrumentLink(const InstrumentLink&) = delete;
    InstrumentLink& operator=(const InstrumentLink&) = delete;

    // The observer of every sequence from now on; none: a silent one.
    void observeWith(LinkObserver* observer);

    // --- the port ---------------------------------------------------------
    // Makes the port ready for a command. At the window's pace: close, pause,
    // open (claiming its COM number first). At a pace that keeps the port open:
    // opens it only when it is not open, after the pause.
    ReopenResult reopen();
    // Claims the port's COM number without opening the port, as its first
    // open would; the refusal, if any. Kept until release().
    [[nodiscard]] std::optional<ChannelError> claimPort();
    // Closes the port; the claim stays.
    void close();
    // Closes the port and gives up the claim.
    void release();
    bool holdsClaim() const { return claim_ != nullptr; }

    // --- the sequences ----------------------------------------------------
    // `confirmed`: the setting command's exchange of a probe just answered
    // in setting mode; the handshake takes it as its first stage instead of
    // sending the command again, which could come after the instrument's
    // setting window has closed.
    HandshakeResult handshake(const ExchangeResult* confirmed = nullptr);
    // "+++@@@AAA=?"; a reply with the prefix is taken apart.
    ExchangeResult readParameters();
    // The write command of the texts `collect` gives once the port is ready;
    // any reply is its acknowledgement.
    ExchangeResult writeParameters(const std::function<ParameterTexts()>& collect);
    // "+++@@@AAA=working", its reply awaited and never examined.
    ExchangeResult backToWorking();
    // The line `line` gives once the port is ready, with "\r\n" added, sent
    // unless empty; not awaited. The flag is left alone.
    ExchangeResult sendFreeLine(const std::function<Text()>& line);
    // The setting command with a short wait, to learn whether an instrument is
    // in its power-up setting window without a whole connect.
    ProbeResult probeSettingMode();

    // --- the pieces the window's lifecycle reaches ------------------------
    ReplyAssembler& assembler() { return assembler_; }
    bool replyArrived() const { return assembler_.replyArrived(); }
    const LinkRules& rules() const { return rules_; }

private:
    // ReplySink: every framed reply passes here on its way to the observer.
    bool accepting() const override;
    void show(const Text& reply) override;

    // Runs in the poll that finds the reply, which result.reply holds.
    using ReplyHandler = std::function<void(ExchangeResult& result)>;

    // The shape of every exchange: the port made ready (a failure reported),
    // the flag cleared, the command built and sent, its reply awaited.
    ExchangeResult exchange(const std::function<Text()>& command, const ReplyHandler& onReply,
                            std::int32_t pollLimit);
    // The port made ready for an exchange; false: the exchange ends here.
    bool prepareExchange(ExchangeResult& result);
    // false: the exchange ends here.
    bool sendCommand(ExchangeResult& result, const Text& command);
    void awaitReply(ExchangeResult& result, const ReplyHandler& onReply, std::int32_t pollLimit);
    ChannelResult claimAndOpen();
    // Closes the port, noting when if the link had it open.
    void closePort();
    // What is left of the reopen pause before the next open.
    std::int32_t pauseBeforeOpen() const;
    // The reply the wait is for: framed since the send, or replyArrived, by
    // the pace.
    bool replyFound() const;
    // false: stopped during the pause.
    bool pause(std::int32_t milliseconds);
    // A poll of the wait; at a pace that ends it when a reply is framed, it
    // ends then. false: stopped.
    bool poll();
    bool stopped() const { return observer().stopRequested(); }
    LinkObserver& observer() const { return *observer_.load(); }

    SerialChannel& channel_;
    EventPump& pump_;
    const PerformanceCounter& counter_;
    PortClaims& claims_;
    const LinkRules rules_;
    // Read by the watcher thread too (whether a reply may still be shown).
    std::atomic<LinkObserver*> observer_;
    ReplyAssembler assembler_;
    std::unique_ptr<PortClaim> claim_;
    std::int32_t claimedNumber_ = 0;
    Text lastReply_;  // the reply framed last, as the observer was shown it
    // Set when a reply is framed, cleared before each command; the link's
    // thread only (the reply is shown there).
    bool framedSinceSend_ = false;
    // The link opened the port and has not closed it since (the channel may
    // have closed itself on a lost line).
    bool portOpened_ = false;
    std::optional<std::int64_t> closedAt_;  // counter reading of the last close or failed open
};

}  // namespace dm
