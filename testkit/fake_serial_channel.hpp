#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "in_memory_window.hpp"
#include "serial/serial_channel.hpp"

namespace dm::testkit {

// What the fake instrument sends back for one command: bursts of bytes, each
// after a pause counted from the end of the previous burst (the first from
// the send). A burst is delivered at once, in one span, unless the channel
// paces it at line speed, a byte at a time.
struct ScriptedReply {
    struct Burst {
        std::chrono::milliseconds pause{0};
        Text bytes;
    };
    std::vector<Burst> bursts;

    // One burst after `pause`.
    static ScriptedReply of(Text bytes,
                            std::chrono::milliseconds pause = std::chrono::milliseconds(10));
};

// A serial channel whose line ends at a scripted instrument, driven on the
// in-memory window's queue: replies are scheduled there, on the window's
// clock, and their bytes reach bytesReceived on the window thread only while
// the port is still open in the same session (close, and a new open, drop
// the rest).
class FakeSerialChannel final : public SerialChannel {
public:
    // Gives the reply to a command, or nothing to stay silent.
    using Responder = std::function<std::optional<ScriptedReply>(const Text& command)>;

    struct OpenRecord {
        SerialSettings settings;  // in force at the open
        bool succeeded = false;
    };

    explicit FakeSerialChannel(InMemoryWindow& window);
    ~FakeSerialChannel() override;
    FakeSerialChannel(const FakeSerialChannel&) = delete;
    FakeSerialChannel& operator=(const FakeSerialChannel&) = delete;

    // The instrument's script. An exact command answered with `reply`, or
    // silence for it; every other text gets the fallback (silence unless set).
    void answer(const Text& command, ScriptedReply reply);
    void stayQuietOn(const Text& command);
    void answerOthersWith(std::optional<ScriptedReply> reply);
    // Overrides the table entirely.
    void respondWith(Responder responder);
    // Deliver each burst at the line's pace of 9600 bit/s (about 1.04 ms a
    // byte) instead of all its bytes at once.
    void paceAtLineSpeed(bool paced);

    // Opens refused: all of them, or only the n-th (1-based, counting every
    // open call).
    void refuseEveryOpen(bool refuse);
    void refuseOpenNumber(int n);

    // SerialChannel
    ChannelResult open() override;
    void close() override;
    ChannelResult send(const Text& text) override;
    bool isOpen() const override { return open_; }
    std::optional<DeviceIdentity> identity() const override;

    // The device behind the port name from the next open on (an open port
    // keeps the one it reached); none: one the platform cannot tell apart.
    void plugIn(std::optional<DeviceIdentity> device) { device_ = std::move(device); }
    // The line lost, as when the device is pulled out: the port closes
    // itself, and the bytes on their way are dropped.
    void loseLine() { dropLine(); }

    // What a refused open reports.
    void failOpensWith(ChannelError error) { openError_ = std::move(error); }
    // Sends on the open port fail with `error` (nothing goes out), as when
    // the line does not drain; none: sends work again.
    void failSendsWith(std::optional<ChannelError> error) { sendError_ = std::move(error); }

    // What happened on the line.
    int opens() const { return static_cast<int>(openRecords_.size()); }
    int closes() const { return closes_; }
    const std::vector<OpenRecord>& openRecords() const { return openRecords_; }
    // Texts that went out on the line (sends on an open port, empty ones left out).
    const std::vector<Text>& sent() const { return sent_; }
    // Bytes handed to bytesReceived so far.
    std::size_t bytesDelivered() const { return bytesDelivered_; }

private:
    void dropLine();
    std::optional<ScriptedReply> replyTo(const Text& command) const;
    void scheduleReply(const ScriptedReply& reply);
    void deliver(std::uint64_t session, const Text& bytes);

    InMemoryWindow& window_;
    // Lets events already queued on the window notice that the channel is gone.
    std::shared_ptr<FakeSerialChannel*> self_;

    std::map<Text, std::optional<ScriptedReply>> script_;
    std::optional<ScriptedReply> fallback_;
    Responder responder_;
    bool paced_ = false;

    bool refuseAll_ = false;
    std::set<int> refusedOpens_;
    ChannelError openError_{ChannelError::Kind::noSuchPort, 2, "No such file or directory", "", {}};
    std::optional<ChannelError> sendError_;

    std::optional<DeviceIdentity> device_{DeviceIdentity("fake device 1")};
    std::optional<DeviceIdentity> openedDevice_;
    bool open_ = false;
    std::uint64_t session_ = 0;  // grows with every open and close
    int closes_ = 0;
    std::vector<OpenRecord> openRecords_;
    std::vector<Text> sent_;
    std::size_t bytesDelivered_ = 0;
};

}  // namespace dm::testkit
