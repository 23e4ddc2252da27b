#pragma once

#include <optional>

#include "link/command_protocol.hpp"
#include "serial/channel_error.hpp"
#include "support/text.hpp"

namespace dm {

// How a wait for the instrument's reply ended.
enum class ReplyOutcome {
    replied,     // a reply was framed
    silent,      // the wait ran out
    portFailed,  // the port would not reopen, or took nothing: the exchange ended there
    stopped,     // the program stopped (the window closed, Ctrl+C): nothing more was done
};

// The port made ready for the next command.
struct [[nodiscard]] ReopenResult {
    bool stopped = false;               // stopped during the pause; nothing was opened
    std::optional<ChannelError> error;  // why the port would not open

    bool opened() const { return !stopped && !error; }
};

// One command and its reply.
struct [[nodiscard]] ExchangeResult {
    ReplyOutcome outcome = ReplyOutcome::silent;
    Text command;                           // as it was handed to the channel
    bool sent = false;                      // the channel took every byte
    Text reply;                             // the framed reply, when one came
    std::optional<ChannelError> portError;  // the reopen before it failed
    std::optional<ChannelError> sendError;  // why the channel did not take the command
    // A reply with the prefix, taken apart (reads and the handshake's query).
    std::optional<ParameterRecord> parameters;

    bool replied() const { return outcome == ReplyOutcome::replied; }
    // The first failure of the port, if any.
    const std::optional<ChannelError>& portFailure() const {
        return portError ? portError : sendError;
    }
};

// The connect's three-stage handshake.
enum class HandshakeOutcome {
    succeeded,
    notInSettingMode,  // the setting-mode reply lacks "setting"
    silent,            // no reply to the setting command or to the version query
    portFailed,        // the port failed in some stage (the stage's exchange says how)
    stopped,
};

struct [[nodiscard]] HandshakeResult {
    HandshakeOutcome outcome = HandshakeOutcome::silent;
    int stage = 1;           // the stage it ended in, 1..3
    ExchangeResult setting;  // stage 1
    ExchangeResult version;  // stage 2: the reply is the version, taken whole
    ExchangeResult query;    // stage 3: its parameters, when the reply had the prefix

    bool succeeded() const { return outcome == HandshakeOutcome::succeeded; }
    // The exchange of the stage it ended in.
    const ExchangeResult& last() const {
        return stage == 1 ? setting : stage == 2 ? version : query;
    }
};

// The short setting-mode probe used to catch an instrument's power-up window.
enum class ProbeOutcome { answered, notInSettingMode, silent, portFailed, stopped };

struct [[nodiscard]] ProbeResult {
    ProbeOutcome outcome = ProbeOutcome::silent;
    ExchangeResult exchange;
};

}  // namespace dm
