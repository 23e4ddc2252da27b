#pragma once

#include "link/command_protocol.hpp"
#include "serial/channel_error.hpp"
#include "support/text.hpp"

namespace dm {

// What a program sees of the link while one of its sequences runs, at the
// moment it happens, so that a window can show every step as it goes. Every
// callback runs on the link's thread; stopRequested may be asked from any
// thread. The defaults see nothing.
class LinkObserver {
public:
    enum class Outgoing {
        command,   // one of the protocol's commands
        freeLine,  // a line the user typed, sent as it stands
    };

    virtual ~LinkObserver() = default;

    // Just before bytes go to the channel.
    virtual void aboutToSend(const Text& /*bytes*/, Outgoing /*kind*/) {}
    // The channel took them all, or refused them.
    virtual void sent(const Text& /*bytes*/) {}
    virtual void sendFailed(const Text& /*bytes*/, const ChannelError& /*error*/) {}
    // A reply as framed: also one that no command awaited.
    virtual void replyFramed(const Text& /*reply*/) {}
    // The port would not reopen before an exchange; the link's rules say
    // whether the exchange then goes on.
    virtual void reopenFailed(const ChannelError& /*error*/) {}
    // The handshake's version reply, and a parameter reply taken apart, each
    // in the poll that found it.
    virtual void versionArrived(const Text& /*reply*/) {}
    virtual void parametersArrived(const ParameterRecord& /*record*/) {}

    // Asked after every wait and every callback: true ends the sequence
    // there, touching nothing and sending nothing more.
    virtual bool stopRequested() const { return false; }
};

}  // namespace dm
