#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "link/command_protocol.hpp"
#include "link/device_watch.hpp"
#include "link/link_observer.hpp"
#include "link/link_results.hpp"
#include "link/link_rules.hpp"
#include "link/reply_assembler.hpp"
#include "serial/port_claims.hpp"
#include "serial/serial_channel.hpp"
#include "support/event_pump.hpp"
#include "support/performance_counter.hpp"

namespace dm {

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

    // Sets the instrument's line settings on the channel (9600 bit/s, 8 data
    // bits, one stop bit, no parity) on port 1 until usePort names another.
    InstrumentLink(const Platform& platform, LinkRules rules);
    ~InstrumentLink() override;
    InstrumentLink(const InstrumentLink&) = delete;
    InstrumentLink& operator=(const InstrumentLink&) = delete;

    // The observer of every sequence from now on; none: a silent one.
    void observeWith(LinkObserver* observer);

    // --- the port ---------------------------------------------------------
    // The COM number of every open and claim from now on; below 1 counts as
    // 1 (an empty port list names -1). Takes effect at the next open.
    void usePort(std::int32_t comNumber);
    // Makes the port ready for a command. At the window's pace: close, pause,
    // open (claiming its COM number first). At a pace that keeps the port open:
    // opens it only when it is not open, after the pause.
    [[nodiscard]] ReopenResult reopen();
    // Claims the port's COM number without opening the port, as its first
    // open would; the refusal, if any (claimedByOtherProgram when another
    // dualmaster program holds it). Kept until release().
    [[nodiscard]] std::optional<ChannelError> claimPort();
    // Closes the port; the claim stays.
    void close();
    // Closes the port and gives up the claim.
    void release();
    [[nodiscard]] bool holdsClaim() const { return claim_ != nullptr; }
    // The device the session reached, once an open of it has learned it: the
    // handshake and the probe begin a session, and every open after them
    // must reach the same device; a changed one (or at the command line's
    // rules a vanished one) ends the session with deviceChanged, and nothing
    // more is sent until the next handshake or probe.
    [[nodiscard]] const std::optional<DeviceIdentity>& sessionDevice() const {
        return deviceWatch_.device();
    }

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

    // The link's full reset: the reply counts as arrived, as after a reply.
    void setReplyArrived() { assembler_.setReplyArrived(); }
    // When the window is being destroyed: no reply is published any more.
    void stopReplies() { assembler_.stop(); }
    [[nodiscard]] const LinkRules& rules() const { return rules_; }

private:
    // ReplySink: every framed reply passes here on its way to the observer.
    bool accepting() const override;
    void show(const Text& reply) override;

    // Runs in the poll that finds the reply, which result.reply holds.
    using ReplyHandler = std::function<void(ExchangeResult& result)>;

    // What an exchange sends and how long it waits for the reply.
    struct Outgoing {
        std::function<Text()> bytes;  // built once the port is ready; empty: nothing sent
        LinkObserver::Outgoing kind = LinkObserver::Outgoing::command;
        std::int32_t pollLimit = LinkRules::pollLimit;  // 0: not awaited, the flag left alone
    };

    // The shape of every exchange: the port made ready (a failure reported),
    // the flag cleared, the bytes built and sent, their reply awaited.
    ExchangeResult exchange(const Outgoing& outgoing, const ReplyHandler& onReply = nullptr);
    // The port made ready for an exchange; false: the exchange ends here.
    bool prepareExchange(ExchangeResult& result);
    // false: the exchange ends here.
    bool send(ExchangeResult& result, const Text& bytes, LinkObserver::Outgoing kind);
    void awaitReply(ExchangeResult& result, const ReplyHandler& onReply, std::int32_t pollLimit);
    ChannelResult claimAndOpen();
    // Forgets the device of the session before: the next one is learned.
    void beginSession();
    // Closes the port, noting when if the link had it open.
    void closePort();
    // What is left of the reopen pause before the next open.
    std::chrono::nanoseconds pauseBeforeOpen() const;
    // The reply the wait is for: framed since the send, or replyArrived, by
    // the pace.
    bool replyFound() const;
    // false: stopped during the pause.
    bool pause(std::chrono::nanoseconds duration);
    // After a wait that ran out on a line lost meanwhile: whether the device
    // is still the session's, before the silence is reported.
    void lookAgainAfterLostLine(ExchangeResult& result);
    // A poll of the wait; at a pace that ends it when a reply is framed, it
    // ends then. false: stopped.
    bool poll();
    bool stopped() const { return observer().stopRequested(); }
    LinkObserver& observer() const { return *observer_; }

    SerialChannel& channel_;
    EventPump& pump_;
    const PerformanceCounter& counter_;
    PortClaims& claims_;
    const LinkRules rules_;
    LinkObserver* observer_;
    ReplyAssembler assembler_;
    std::int32_t portNumber_ = 1;
    std::unique_ptr<PortClaim> claim_;
    std::int32_t claimedNumber_ = 0;
    Text lastReply_;  // the reply framed last, as the observer was shown it
    // Set when a reply is framed, cleared before each command; the link's
    // thread only (the reply is shown there).
    bool framedSinceSend_ = false;
    // The link opened the port and has not closed it since (the channel may
    // have closed itself on a lost line).
    bool portOpened_ = false;
    DeviceWatch deviceWatch_;
    std::optional<std::int64_t> closedAt_;  // counter reading of the last close or failed open
};

}  // namespace dm
