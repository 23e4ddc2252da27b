/*
 * Plays a serial port with a scripted instrument behind it. A send looks up its reply and queues
 * the bytes on the window, and deliver hands them to bytesReceived when their time comes, so
 * nothing arrives unless the window's queue is pumped. Each queued delivery carries the session it
 * was made in and a shared pointer that tells it whether the channel still exists.
 */
#include "fake_serial_channel.hpp"

#include <utility>

namespace dm::testkit {

namespace {
// Ten bits a character (start, eight data, stop) at 9600 bit/s.
constexpr std::chrono::microseconds byteTimeAtLineSpeed{1042};
}  // namespace

ScriptedReply ScriptedReply::of(Text bytes, std::chrono::milliseconds pause) {
    ScriptedReply reply;
    reply.bursts.push_back({pause, std::move(bytes)});
    return reply;
}

FakeSerialChannel::FakeSerialChannel(InMemoryWindow& window)
    : window_(window), self_(std::make_shared<FakeSerialChannel*>(this)) {}

// Deliveries still queued on the window hold this pointer too and check it first, so clearing it
// makes them do nothing.
FakeSerialChannel::~FakeSerialChannel() { *self_ = nullptr; }

void FakeSerialChannel::answer(const Text& command, ScriptedReply reply) {
    script_[command] = std::move(reply);
}

void FakeSerialChannel::stayQuietOn(const Text& command) { script_[command] = std::nullopt; }

void FakeSerialChannel::answerOthersWith(std::optional<ScriptedReply> reply) {
    fallback_ = std::move(reply);
}

void FakeSerialChannel::respondWith(Responder responder) { responder_ = std::move(responder); }

void FakeSerialChannel::paceAtLineSpeed(bool paced) { paced_ = paced; }

void FakeSerialChannel::refuseEveryOpen(bool refuse) { refuseAll_ = refuse; }

void FakeSerialChannel::refuseOpenNumber(int n) { refusedOpens_.insert(n); }

ChannelResult FakeSerialChannel::open() {
    dropLine();  // an open always starts from a closed port
    // Refused opens are recorded as well, so after one refused and one successful open this one is
    // number 3.
    const int number = opens() + 1;
    const bool refused = refuseAll_ || refusedOpens_.contains(number);
    openRecords_.push_back({settings, !refused});
    open_ = !refused;
    if (refused) {
        return openError_;
    }
    openedDevice_ = device_;
    return ChannelResult::success();
}

std::optional<DeviceIdentity> FakeSerialChannel::identity() const {
    return open_ ? openedDevice_ : std::nullopt;
}

void FakeSerialChannel::close() {
    ++closes_;
    dropLine();
}

void FakeSerialChannel::dropLine() {
    open_ = false;
    ++session_;  // bytes still on their way belong to the old session: dropped
}

ChannelResult FakeSerialChannel::send(const Text& text) {
    if (!open_) {
        return portClosedError();
    }
    // An empty text passes even while sends are set to fail.
    if (sendError_ && !text.empty()) {
        return *sendError_;
    }
    if (text.empty()) {
        return ChannelResult::success();
    }
    sent_.push_back(text);
    if (const auto reply = replyTo(text)) {
        scheduleReply(*reply);
    }
    return ChannelResult::success();
}

std::optional<ScriptedReply> FakeSerialChannel::replyTo(const Text& command) const {
    if (responder_) {
        return responder_(command);
    }
    // An entry without a reply means silence; the fallback serves only commands that have no
    // entry.
    if (const auto entry = script_.find(command); entry != script_.end()) {
        return entry->second;
    }
    return fallback_;
}

void FakeSerialChannel::scheduleReply(const ScriptedReply& reply) {
    std::chrono::nanoseconds offset{0};
    const auto deliverAt = [this](std::chrono::nanoseconds at, Text bytes) {
        window_.schedule(at, [self = self_, session = session_, bytes = std::move(bytes)] {
            if (*self != nullptr) {
                (*self)->deliver(session, bytes);
            }
        });
    };
    // Pauses of 10 and 5 ms put two unpaced bursts at 10 and 15 ms. Paced, three bytes after 10 ms
    // land at 10, 11.042 and 12.084 ms, and the next pause counts from 13.126 ms.
    for (const ScriptedReply::Burst& burst : reply.bursts) {
        offset += burst.pause;
        if (!paced_) {
            deliverAt(offset, burst.bytes);  // the whole burst in one delivery
            continue;
        }
        for (const char byte : burst.bytes) {
            deliverAt(offset, Text(1, byte));
            offset += byteTimeAtLineSpeed;
        }
    }
}

void FakeSerialChannel::deliver(std::uint64_t session, const Text& bytes) {
    // Being open is not enough: a first open gives session 1, a close and reopen gives 3, and a
    // byte queued in session 1 must not reach session 3.
    if (!open_ || session != session_ || !bytesReceived || bytes.empty()) {
        return;
    }
    bytesDelivered_ += bytes.size();
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): GBK bytes as the line has them
    bytesReceived({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace dm::testkit
