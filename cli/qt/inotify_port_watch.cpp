/*
 * Turns inotify events on /dev and the link folder into the base class's noteChange() and
 * noteDeparture(). The first watchPorts() starts one thread, which runs either the event loop or
 * the periodic look; the event loop also changes over to looking if poll fails. The descriptors
 * are set before that thread starts and closed only after it is joined, so they need no lock,
 * while stopping_ and fallback_ are shared under lock_.
 */
#include "inotify_port_watch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "posix/port_numbering.hpp"

namespace dm::cli {

namespace {

constexpr std::uint32_t comings = IN_CREATE | IN_MOVED_TO | IN_ATTRIB;
constexpr std::uint32_t goings = IN_DELETE | IN_MOVED_FROM;
constexpr int lookEveryMilliseconds = 200;

std::string systemText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

InotifyPortWatch::InotifyPortWatch(posix::SharedFolder linkFolder)
    : ports_(std::move(linkFolder)) {}

// Both ways of waiting are ended: the condition variable wakes lookPeriodically(), the eventfd
// wakes the poll. The descriptors are closed only after the join, since the thread may still be
// using them.
InotifyPortWatch::~InotifyPortWatch() {
    {
        const std::lock_guard held(lock_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (stop_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    for (const int descriptor : {inotify_, stop_}) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }
}

bool InotifyPortWatch::isPresent(std::int32_t comNumber) const {
    const auto device = ports_.devicePathOf(comNumber);
    struct stat status {};
    return device && ::stat(device->c_str(), &status) == 0;  // follows a link
}

// The set is not needed, as events of every number are passed on. Later calls start nothing more.
void InotifyPortWatch::watchPorts(const std::set<std::int32_t>& /*comNumbers*/) {
    std::call_once(started_, [this] {
        if (startNotifications()) {
            thread_ = std::thread([this] { readNotifications(); });
        } else {
            thread_ = std::thread([this] { lookPeriodically(); });
        }
    });
}

std::optional<WatchFallback> InotifyPortWatch::fallback() const {
    const std::lock_guard held(lock_);
    if (!fallback_) {
        return std::nullopt;
    }
    return WatchFallback{*fallback_, std::chrono::milliseconds(lookEveryMilliseconds), true};
}

// On failure the descriptors opened so far stay in their members for the destructor to close.
bool InotifyPortWatch::startNotifications() {
    const auto failed = [this](const std::string& why) {
        const std::lock_guard held(lock_);
        fallback_ = why;
        return false;
    };
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_ < 0) {
        return failed(systemText("eventfd"));
    }
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        return failed(systemText("inotify_init1"));
    }
    deviceWatch_ = ::inotify_add_watch(inotify_, "/dev", comings | goings);
    if (deviceWatch_ < 0) {
        return failed(systemText("inotify_add_watch /dev"));
    }
    if (const auto& folder = ports_.linkFolder()) {
        // Through the folder's descriptor: the folder that was checked.
        linkWatch_ = ::inotify_add_watch(inotify_, folder->pinnedPath().c_str(), comings | goings);
        if (linkWatch_ < 0) {
            return failed(systemText(("inotify_add_watch " + folder->path().string()).c_str()));
        }
    }
    return true;
}

void InotifyPortWatch::readNotifications() {
    // Aligned because the events are read in place through a cast pointer.
    alignas(inotify_event) std::array<char, std::size_t{16} * 1024> buffer{};
    for (;;) {
        std::array<pollfd, 2> watched{{{inotify_, POLLIN, 0}, {stop_, POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            {
                const std::lock_guard held(lock_);
                fallback_ = systemText("poll");
            }
            lookPeriodically();  // the poll itself failed: look instead
            return;
        }
        // Looked at before the events, so that a steady stream of them cannot delay the end.
        if (watched[1].revents != 0) {
            return;
        }
        const ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
        if (length <= 0) {
            continue;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            handle(event->wd, event->mask,
                   event->len > 0 ? std::string_view(event->name) : std::string_view());
            // Events vary in size: len counts the name with its padding, and is 0 without a name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

void InotifyPortWatch::lookPeriodically() {
    std::unique_lock held(lock_);
    while (!stopped_.wait_for(held, std::chrono::milliseconds(lookEveryMilliseconds),
                              [this] { return stopping_; })) {
        // Released during the call, so that code run by noteChange() may call fallback(), which
        // takes lock_.
        held.unlock();
        noteChange();
        held.lock();
    }
}

void InotifyPortWatch::handle(int watch, std::uint32_t mask, std::string_view name) {
    // Tested first: an overflow event carries watch -1, which equals linkWatch_ when there is no
    // link folder.
    if ((mask & IN_Q_OVERFLOW) != 0) {
        noteChange();  // notifications were lost: every port is looked at again
        return;
    }
    std::optional<std::int32_t> number;
    if (watch == linkWatch_) {
        number = posix::comNumberOfLinkName(name);
    } else if (watch == deviceWatch_) {
        // A device of a family; a link of that number owns the number instead.
        number = posix::comNumberOfDevice(name);
        // With a link for 3, the removal of a device that would itself count as 3 is no departure
        // of port 3, only a reason to look again.
        if (number && ports_.hasLink(*number)) {
            noteChange();  // perhaps a link's device
            return;
        }
    }
    if (!number) {
        return;
    }
    if ((mask & goings) != 0) {
        noteDeparture(*number);
    } else {
        noteChange();
    }
}

}  // namespace dm::cli
