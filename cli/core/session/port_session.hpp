#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "link/instrument_link.hpp"
#include "profiles/profile.hpp"
#include "session/failure.hpp"
#include "session/pace.hpp"

namespace dm::cli {

// One port's pieces: the channel its bytes go through, the pump of the
// thread that delivers them, the counter and the claims.
using PortPlatform = InstrumentLink::Platform;

// Where one instrument's run stands, for a program that shows it.
enum class SessionStep { connecting, writing, verifying, returning };
using StepSink = std::function<void(SessionStep)>;

// What happened on the line, for the -v trace: each step as it happens.
struct TraceEvent {
    enum class Kind {
        sent,         // the channel took every byte
        sendRefused,  // it took none of them; `error` says why
        received,     // a reply as framed
        portFailed,   // the port would not open; `error` says why
    };
    Kind kind = Kind::sent;
    std::int32_t comNumber = 0;
    Text bytes;
    std::optional<ChannelError> error;
};
using TraceSink = std::function<void(const TraceEvent&)>;

// What the instrument holds, as read.
struct InstrumentValues {
    Text version;  // the reply to the version query, without its line end
    ParameterTexts values;
};

struct [[nodiscard]] ReadResult {
    std::optional<Failure> failure;
    ParameterTexts values;  // without a failure: all ten, whole, as the window shows them
    ParameterTexts sent;    // the same as the instrument sent them
};

struct [[nodiscard]] ConnectResult {
    std::optional<Failure> failure;
    InstrumentValues instrument;  // without a failure
};

struct [[nodiscard]] WriteResult {
    std::optional<Failure> failure;
    ParameterTexts written;   // what the write command carried
    ParameterTexts readBack;  // without a failure: the same, as the instrument sent them
};

struct [[nodiscard]] ProbeStep {
    ProbeOutcome outcome = ProbeOutcome::silent;
    std::optional<Failure> failure;  // every outcome but answered
};

// dualmaster-cli's link to the instrument on one port, named by its COM
// number and opened through the platform's mapping from number to device,
// never by a place in a list. It owns an InstrumentLink with the CLI's rules:
// the pace asked for, silence counted on the clock, and an exchange that ends
// at the first failure of the port with its cause. Each step gives a typed
// result; a command counts as sent only when the channel took it.
//
// The port's claim is taken at the first open and kept until release() or
// the end of the session, so that no other dualmaster program works on the
// instrument meanwhile, also between exchanges and while waiting.
//
// It keeps no process-wide state and writes nothing to a console: a program
// may run several, each on its own thread with its own channel and pump.
class PortSession {
public:
    // `stop` ends a step at its next wait (Ctrl+C); `trace` sees each step.
    PortSession(const PortPlatform& platform, std::int32_t comNumber, const std::atomic<bool>& stop,
                TraceSink trace = nullptr, Pace pace = Pace::window);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    std::int32_t comNumber() const { return comNumber_; }
    // Told as each step of a connect, write or working command begins.
    void watchSteps(StepSink steps) { steps_ = std::move(steps); }

    // The setting command with a short wait: whether the instrument is in its
    // power-up setting window. An absent port is a probe whose open fails
    // (portMissing). An instrument that answered is in setting mode: it is
    // owed the working command, and the connect right after goes straight on
    // from it.
    ProbeStep probe();
    // The three-stage handshake, then the ten values read whole: from the
    // handshake's query, or from one more read when that reply was not. After
    // a probe that found the instrument in setting mode, the handshake starts
    // from its second stage, so that the whole setting window is usable.
    ConnectResult connect();
    ReadResult readParameters();
    // `current` with the profile's values in place of theirs, written, read
    // back and compared.
    WriteResult writeAndVerify(const ParameterTexts& current, const Profile& changes);
    // The working command; a failure when it did not go out (workingNotSent,
    // with the cause). Any reply, or none, will do. Ctrl+C does not stop it:
    // an instrument the run put in setting mode is always given it back.
    std::optional<Failure> backToWorking();

    // The handshake succeeded and the working command has not gone out since:
    // the instrument is in setting mode.
    bool owesWorkingCommand() const { return owesWorking_; }
    // The last working command that went out got a reply.
    bool workingAcknowledged() const { return workingAcknowledged_; }
    WriteState writeState() const { return writeState_; }
    void resetWriteState() { writeState_ = WriteState::notWritten; }

    bool holdsClaim() const { return link_.holdsClaim(); }
    // Claims the port before anything is sent, also while it is absent; the
    // failure when another dualmaster program has it (or claims cannot be
    // taken).
    [[nodiscard]] std::optional<Failure> claim();
    // Closes the port; the claim stays.
    void closePort() {
        confirmedSetting_.reset();
        link_.close();
    }
    // Closes the port and gives up its claim.
    void release() {
        confirmedSetting_.reset();
        link_.release();
    }

private:
    class Observer;

    bool stopped() const;
    Failure failureOf(const ExchangeResult& exchange, Exchange during) const;
    Failure silence(Exchange during) const;
    ReadResult valuesFrom(const ExchangeResult& exchange, Exchange during) const;
    void step(SessionStep now) const;

    std::int32_t comNumber_;
    const std::atomic<bool>& stop_;
    std::unique_ptr<Observer> observer_;
    StepSink steps_;
    InstrumentLink link_;
    bool owesWorking_ = false;
    bool workingAcknowledged_ = false;
    WriteState writeState_ = WriteState::notWritten;
    // The probe's exchange that found the instrument in setting mode, for the
    // connect that follows it.
    std::optional<ExchangeResult> confirmedSetting_;
};

}  // namespace dm::cli
