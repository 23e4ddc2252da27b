#include "platform/qt_serial_channel.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>
#include <thread>

#include "platform/qt_event_pump.hpp"
#include "posix_test_support.hpp"
#include "pseudo_terminal.hpp"

namespace dm {
namespace {

using std::chrono::milliseconds;
using testing_support::PseudoTerminal;
using testing_support::TemporaryFolder;

// Belongs together with the link name com7 made in the fixture: the channel looks for "com" plus
// the number in the folder it was given.
constexpr std::int32_t linkedPort = 7;

class QtSerialChannelOnAPseudoTerminal : public testing::Test {
protected:
    QtSerialChannelOnAPseudoTerminal() {
        std::filesystem::create_symlink(terminal.slavePath(), folder.path() / "com7");
        channel.settings.portNumber = linkedPort;
        channel.bytesReceived = [this](std::span<const std::uint8_t> bytes) {
            received.append(bytes.begin(), bytes.end());
            onWindowThread = onWindowThread && std::this_thread::get_id() == windowThread;
            deliveredInsideSend = deliveredInsideSend || sending;
        };
    }

    void pumpFor(milliseconds wait) { pump.pumpFor(wait); }
    bool pumpUntilReceived(std::size_t count, milliseconds limit = milliseconds(2000)) {
        for (auto waited = milliseconds(0); waited < limit && received.size() < count;
             waited += milliseconds(10)) {
            pumpFor(milliseconds(10));
        }
        return received.size() >= count;
    }
    termios lineSettings() const {
        termios settings{};
        // The channel holds the slave exclusively, which refuses a second open
        // to anyone but root; the master reports the slave's settings.
        ::tcgetattr(terminal.master(), &settings);
        return settings;
    }

    TemporaryFolder folder;
    PseudoTerminal terminal;
    QtEventPump pump;
    // Members are destroyed in reverse order, so the channel goes before the pump, the terminal
    // and the folder that it works with.
    QtSerialChannel channel{folder.path()};
    std::string received;
    bool onWindowThread = true;
    // Set by a test around its call to send, so that the callback can recognise a byte raised from
    // within that call.
    bool sending = false;
    bool deliveredInsideSend = false;
    // The fixture is built on the thread that runs the test body and pumps, which makes this the
    // thread the bytes are expected on.
    std::thread::id windowThread = std::this_thread::get_id();
};

TEST_F(QtSerialChannelOnAPseudoTerminal, SendsEveryByteAndReportsTheClosedPort) {
    EXPECT_FALSE(channel.send("abc")) << "closed";
    ASSERT_TRUE(channel.open());
    EXPECT_TRUE(channel.send(""));
    // The length is spelled out because the text holds a null byte: 13 characters up to the line
    // end, then \0 and \xff make 15. Without it the string would end at the 13th, and the test
    // would no longer show that null and high bytes pass.
    EXPECT_TRUE(channel.send(std::string("+++@@@AAA=?\r\n\0\xff", 15)));
    EXPECT_EQ(terminal.readFromMaster(), std::string("+++@@@AAA=?\r\n\0\xff", 15));
    channel.close();
    // A second close has to be harmless.
    channel.close();
    EXPECT_FALSE(channel.send("abc"));
    // Waits briefly for bytes that must not come: the send refused after closing may not have
    // reached the line.
    EXPECT_EQ(terminal.readFromMaster(50), "");
}

TEST_F(QtSerialChannelOnAPseudoTerminal, DeliversEachByteInOrderOnTheWindowThread) {
    ASSERT_TRUE(channel.open());
    std::string all;
    // The 256 values include those a terminal may treat specially, such as carriage return,
    // interrupt and the XON and XOFF characters. They come through unchanged only on a raw line.
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    terminal.writeToMaster(all);
    ASSERT_TRUE(pumpUntilReceived(all.size()));
    EXPECT_EQ(received, all);
    EXPECT_TRUE(onWindowThread);
}

// Qt's wait for a write also reads, and would raise the bytes from inside
// send. The text is larger than the terminal holds, so the send lasts until
// the other end has read it; the other end answers after its first read,
// while the send still waits.
TEST_F(QtSerialChannelOnAPseudoTerminal, BytesArrivingDuringASendAreDeliveredAfterIt) {
    ASSERT_TRUE(channel.open());
    const std::string large(std::size_t{128} * 1024, 'x');
    std::atomic<std::size_t> drained{0};
    // Polled by the window thread while the other end still runs, hence atomic.
    std::atomic<bool> otherEndDone{false};
    std::thread otherEnd([&] {
        drained += terminal.readFromMaster(2000, 1).size();
        terminal.writeToMaster("ab");
        // Bounds the loop below, so that a send that fails halfway ends in a failed expectation
        // and not in a join that waits forever.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (drained < large.size() && std::chrono::steady_clock::now() < giveUp) {
            drained += terminal.readFromMaster(100).size();
        }
        otherEndDone = true;
    });
    sending = true;
    EXPECT_TRUE(channel.send(large));
    sending = false;
    // Checked before any pumping, so an entry here could only have come from inside send.
    EXPECT_EQ(received, "") << "not before send returns";
    // The other end may still be reading what the kernel holds.
    while (!otherEndDone) {
        // Pumping while waiting keeps the window thread's events running, which a join at this
        // point would not.
        pumpFor(milliseconds(10));
    }
    otherEnd.join();
    ASSERT_EQ(drained, large.size());
    // Taken from the driver during the send, and no more to come: raised
    // all the same.
    ASSERT_TRUE(pumpUntilReceived(2));
    // A second batch shows that bytes held back during the send keep their place: "ab" stays ahead
    // of "cd", and normal delivery goes on after it.
    terminal.writeToMaster("cd");
    ASSERT_TRUE(pumpUntilReceived(4));
    EXPECT_EQ(received, "abcd");
    EXPECT_FALSE(deliveredInsideSend);
    EXPECT_TRUE(onWindowThread);
}

TEST_F(QtSerialChannelOnAPseudoTerminal, ASecondSendKeepsBytesTheFirstHeldBack) {
    ASSERT_TRUE(channel.open());
    const std::string large(std::size_t{128} * 1024, 'x');
    std::thread otherEnd([&] {
        terminal.readFromMaster(2000, 1);
        terminal.writeToMaster("ab");
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The reading is done in the condition, so the body is empty. The text before it consists
        // of x alone, which makes z a sure sign of the second send, and a single byte cannot be
        // split between two reads.
        while (std::chrono::steady_clock::now() < giveUp &&
               terminal.readFromMaster(200).find('z') == std::string::npos) {
        }
    });
    EXPECT_TRUE(channel.send(large));
    // "ab" has left the driver during the first send; the second one clears
    // the driver's buffers before it writes, which must not take "ab" along.
    EXPECT_TRUE(channel.send("z"));
    otherEnd.join();
    // The first pumping in this test. Both sends are over by now, so "ab" had to survive the
    // second one inside the channel.
    ASSERT_TRUE(pumpUntilReceived(2));
    EXPECT_EQ(received, "ab");
}

TEST_F(QtSerialChannelOnAPseudoTerminal, OpenDiscardsWhatArrivedWhileClosed) {
    ASSERT_TRUE(channel.open());
    terminal.writeToMaster("stale");
    pumpFor(milliseconds(30));
    // These bytes may rightly have been delivered, since the port was open. Clearing them leaves
    // the later batches as the ones under test.
    received.clear();
    terminal.writeToMaster("old");
    channel.close();  // before the bytes were delivered
    pumpFor(milliseconds(30));
    // Written while the channel is closed, so it waits in the terminal and not in the channel. The
    // next open has to drop this as well as what the channel had not yet delivered at the close.
    terminal.writeToMaster("older");
    ASSERT_TRUE(channel.open());
    terminal.writeToMaster("new");
    ASSERT_TRUE(pumpUntilReceived(3));
    // Three bytes end the wait above, and "old" has three as well. The extra time lets leftovers
    // turn up, and the exact comparison then exposes them.
    pumpFor(milliseconds(30));
    EXPECT_EQ(received, "new");
}

TEST_F(QtSerialChannelOnAPseudoTerminal, ReopenClosesFirst) {
    ASSERT_TRUE(channel.open());
    // Without closing first, the channel would meet its own hold on the port and be refused as
    // busy, like the second channel in the next test.
    ASSERT_TRUE(channel.open()) << "its own earlier open does not hold the port against it";
    EXPECT_TRUE(channel.send("x"));
    EXPECT_EQ(terminal.readFromMaster(), "x");
}

// Taken from what was opened: the same node again is the same device, the
// name re-pointed to another is not, and a closed port has none.
TEST_F(QtSerialChannelOnAPseudoTerminal, TellsTheDeviceItOpenedApartFromAnotherBehindTheName) {
    ASSERT_TRUE(channel.open());
    const std::optional<DeviceIdentity> first = channel.identity();
    ASSERT_TRUE(first);
    ASSERT_TRUE(channel.open());
    EXPECT_EQ(channel.identity(), first);

    const PseudoTerminal other;
    std::filesystem::create_symlink(other.slavePath(), folder.path() / "com7.next");
    std::filesystem::rename(folder.path() / "com7.next", folder.path() / "com7");
    EXPECT_EQ(channel.identity(), first) << "the open port keeps the device it reached";
    ASSERT_TRUE(channel.open());
    ASSERT_TRUE(channel.identity());
    EXPECT_NE(channel.identity(), first) << first->text();
    channel.close();
    EXPECT_FALSE(channel.identity());
}

// Qt's lock file says who holds the port: here this very process.
TEST_F(QtSerialChannelOnAPseudoTerminal, SecondOpenOfTheSamePortIsBusyWithItsHolder) {
    ASSERT_TRUE(channel.open());
    QtSerialChannel other(folder.path());
    other.settings.portNumber = linkedPort;
    const ChannelResult refused = other.open();
    ASSERT_FALSE(refused);
    EXPECT_FALSE(other.isOpen());
    EXPECT_EQ(refused.error().kind, ChannelError::Kind::portBusy);
    EXPECT_EQ(refused.error().holderProcess, ::getpid());
    // The error names the terminal that the link leads to, not the com7 link.
    EXPECT_EQ(refused.error().device, terminal.slavePath());
    EXPECT_NE(refused.error().systemText.find("LCK.."), std::string::npos)
        << refused.error().systemText;
    channel.close();
    EXPECT_TRUE(other.open()) << "free again once closed";
}

TEST_F(QtSerialChannelOnAPseudoTerminal, PortsThatLeadNowhereAreNoSuchPort) {
    std::filesystem::create_symlink(folder.path() / "gone", folder.path() / "com1");
    struct Nowhere {
        std::int32_t number;
        std::int64_t code;
        std::string device;
    };
    for (const Nowhere& port :
         {Nowhere{699, ENOENT, "/dev/ttymxc99"},                      // of a family, absent
          Nowhere{99999, 0, ""},                                      // of no family at all
          Nowhere{-3, ENOENT, (folder.path() / "gone").string()}}) {  // below 1 counts as 1:
                                                                      // where the dangling
                                                                      // link leads
        channel.settings.portNumber = port.number;
        const ChannelResult opened = channel.open();
        ASSERT_FALSE(opened) << port.number;
        EXPECT_FALSE(channel.isOpen());
        EXPECT_EQ(opened.error().kind, ChannelError::Kind::noSuchPort) << port.number;
        EXPECT_EQ(opened.error().code, port.code) << port.number;
        EXPECT_EQ(opened.error().device, port.device);
    }
}

// What a user without root's privileges meets on opening the channel's port:
// in this process when it is not root, else in a child that becomes nobody
// (root is let through permissions and TIOCEXCL).
struct OpenOutcome {
    bool opened = false;
    ChannelError::Kind kind = ChannelError::Kind::other;
    std::int64_t code = 0;
};

// Reduces a result to plain values that can cross a pipe as raw bytes. The error's text and device
// are strings, whose contents would not travel that way.
OpenOutcome outcomeOf(const ChannelResult& result) {
    return result ? OpenOutcome{true}
                  : OpenOutcome{false, result.error().kind, result.error().code};
}

// The port is a link to `device` in a link folder of that user's own: the
// folder of another user's would not be followed.
std::optional<OpenOutcome> openUnprivileged(const std::filesystem::path& device,
                                            std::int32_t port) {
    const auto open = [&] {
        std::string made = (std::filesystem::temp_directory_path() / "dm-test-XXXXXX").string();
        if (::mkdtemp(made.data()) == nullptr) {
            return OpenOutcome{false, ChannelError::Kind::other, errno};
        }
        const std::filesystem::path linkFolder = made;
        std::filesystem::create_symlink(device, linkFolder / ("com" + std::to_string(port)));
        OpenOutcome outcome;
        {
            QtSerialChannel channel(linkFolder);
            channel.settings.portNumber = port;
            outcome = outcomeOf(channel.open());
        }
        std::error_code ignored;
        std::filesystem::remove_all(linkFolder, ignored);
        return outcome;
    };
    const auto nobody = testing_support::otherUser();
    if (::geteuid() != 0) {
        return open();
    }
    int result[2];
    if (!nobody || ::pipe(result) != 0) {
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        if (::setgroups(0, nullptr) == 0 && ::setgid(nobody->gid) == 0 &&
            ::setuid(nobody->uid) == 0) {
            const OpenOutcome outcome = open();
            [[maybe_unused]] auto written = ::write(result[1], &outcome, sizeof outcome);
        }
        ::_exit(0);
    }
    ::close(result[1]);
    OpenOutcome outcome;
    const bool read = ::read(result[0], &outcome, sizeof outcome) == sizeof outcome;
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return read ? std::optional(outcome) : std::nullopt;
}

TEST_F(QtSerialChannelOnAPseudoTerminal, APortTheUserMayNotOpenIsAccessDenied) {
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_exec);
    std::filesystem::permissions(terminal.slavePath(), std::filesystem::perms::none);
    const auto outcome = openUnprivileged(terminal.slavePath(), linkedPort);
    ASSERT_TRUE(outcome) << "could not open as a user without privileges";
    EXPECT_FALSE(outcome->opened);
    EXPECT_EQ(outcome->kind, ChannelError::Kind::accessDenied);
    EXPECT_EQ(outcome->code, EACCES);
}

// Another program has the terminal open with TIOCEXCL, as QSerialPort does.
TEST_F(QtSerialChannelOnAPseudoTerminal, APortHeldExclusivelyIsBusy) {
    std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_exec);
    std::filesystem::permissions(terminal.slavePath(), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write |
                                                           std::filesystem::perms::others_read |
                                                           std::filesystem::perms::others_write);
    const int holder = ::open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    const auto outcome = openUnprivileged(terminal.slavePath(), linkedPort);
    ::close(holder);
    ASSERT_TRUE(outcome) << "could not open as a user without privileges";
    EXPECT_FALSE(outcome->opened);
    EXPECT_EQ(outcome->kind, ChannelError::Kind::portBusy);
    EXPECT_EQ(outcome->code, EBUSY);
}

TEST_F(QtSerialChannelOnAPseudoTerminal, HangUpClosesThePort) {
    ASSERT_TRUE(channel.open());
    terminal.writeToMaster("ab");
    // Shows that the channel is listening before the line is cut.
    ASSERT_TRUE(pumpUntilReceived(2));
    terminal.closeMaster();
    // The hang-up is noticed while events are pumped, so the loop allows up to 100 rounds of 10 ms
    // and stops as soon as the port has closed.
    for (int i = 0; i < 100 && channel.isOpen(); ++i) {
        pumpFor(milliseconds(10));
    }
    EXPECT_FALSE(channel.isOpen());
    EXPECT_FALSE(channel.send("x"));
    // The com7 link is still there but now leads nowhere, which gives the same answer as the
    // dangling com1 link.
    const ChannelResult reopened = channel.open();
    ASSERT_FALSE(reopened) << "the terminal is gone";
    EXPECT_EQ(reopened.error().kind, ChannelError::Kind::noSuchPort);
    EXPECT_EQ(reopened.error().code, ENOENT);
}

// Nobody reads the other end: the terminal's buffer fills and the write
// cannot finish within its 1000 ms. The send fails, and what it could not
// write is dropped rather than sent later.
TEST_F(QtSerialChannelOnAPseudoTerminal, AWriteThatMissesItsDeadlineFails) {
    ASSERT_TRUE(channel.open());
    const std::string large(std::size_t{4} * 1024 * 1024, 'x');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(channel.send(large));
    // The bound lies 100 ms below the deadline, so a timer that fires slightly early does not fail
    // the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(900));
    EXPECT_TRUE(channel.isOpen()) << "the port itself is still usable";
    pumpFor(milliseconds(50));
    // Bytes the kernel had already taken before the failure do arrive. The pumping between the two
    // reads gives the channel the chance to write more into the freed space, which it must not do
    // with the dropped rest.
    std::size_t arrived = terminal.readFromMaster(200).size();
    pumpFor(milliseconds(50));
    arrived += terminal.readFromMaster(200).size();
    EXPECT_LT(arrived, large.size());
    pumpFor(milliseconds(100));
    EXPECT_EQ(terminal.readFromMaster(100).size(), 0u) << "nothing more after the failed send";
    EXPECT_TRUE(channel.send("z"));
    EXPECT_EQ(terminal.readFromMaster(), "z");
}

// The other end has hung up, and the channel has not yet noticed it.
TEST_F(QtSerialChannelOnAPseudoTerminal, AWriteOnAHungUpLineFails) {
    ASSERT_TRUE(channel.open());
    terminal.closeMaster();
    // Nothing is pumped between the hang-up and this call, so the port still counts as open and
    // the write itself meets the error. Linux answers a write to a slave whose master is gone with
    // EIO.
    const ChannelResult sent = channel.send("+++@@@AAA=?\r\n");
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().kind, ChannelError::Kind::lineFailed);
    EXPECT_EQ(sent.error().code, EIO);
    EXPECT_EQ(sent.error().systemText, std::strerror(EIO));
    EXPECT_EQ(sent.error().device, terminal.slavePath());
}

// A pseudo-terminal carries 8 data bits without parity only (Linux forces
// them), so these are the settings that can be seen on one.
struct LineCase {
    SerialSettings settings;
    speed_t speed;
    bool twoStopBits;
};

class QtSerialChannelLineSettings : public QtSerialChannelOnAPseudoTerminal,
                                    public testing::WithParamInterface<LineCase> {};

TEST_P(QtSerialChannelLineSettings, TakeEffectAtOpen) {
    const LineCase& line = GetParam();
    channel.settings = line.settings;
    // Replaces the number from the case, so that the port opened is the linked pseudo-terminal.
    channel.settings.portNumber = linkedPort;
    ASSERT_TRUE(channel.open());
    const termios applied = lineSettings();
    EXPECT_EQ(cfgetospeed(&applied), line.speed);
    EXPECT_EQ(applied.c_cflag & CSIZE, tcflag_t{CS8});
    EXPECT_EQ((applied.c_cflag & CSTOPB) != 0, line.twoStopBits);
    EXPECT_EQ(applied.c_cflag & PARENB, 0u);
    EXPECT_EQ(applied.c_cflag & CRTSCTS, 0u) << "no hardware flow control";
    EXPECT_EQ(applied.c_iflag & (IXON | IXOFF), 0u) << "no software flow control";
}

INSTANTIATE_TEST_SUITE_P(
    Codes, QtSerialChannelLineSettings,
    testing::Values(
        LineCase{SerialSettings{}, B9600, false},
        LineCase{SerialSettings{1, 19200, 8, StopBits::two, Parity::none, true}, B19200, true},
        LineCase{SerialSettings{1, 115200, 8, StopBits::one, Parity::none, true}, B115200, false}),
    [](const auto& info) {
        const SerialSettings& s = info.param.settings;
        return "Baud" + std::to_string(s.baudRate) +
               (s.stopBits == StopBits::two ? "TwoStopBits" : "OneStopBit");
    });

TEST_F(QtSerialChannelOnAPseudoTerminal, SettingsTheLineCannotTakeDoNotOpen) {
    for (const auto& change :
         {+[](SerialSettings& s) { s.stopBits = StopBits::onePointFive; },
          +[](SerialSettings& s) { s.dataBits = 9; }, +[](SerialSettings& s) { s.dataBits = 4; },
          // refused by the pseudo-terminal itself
          +[](SerialSettings& s) { s.parity = Parity::even; },
          +[](SerialSettings& s) { s.dataBits = 7; }}) {
        SerialSettings settings;
        settings.portNumber = linkedPort;
        change(settings);
        channel.settings = settings;
        const ChannelResult opened = channel.open();
        ASSERT_FALSE(opened);
        EXPECT_FALSE(channel.isOpen());
        EXPECT_EQ(opened.error().kind, ChannelError::Kind::settingsRefused);
        EXPECT_FALSE(opened.error().systemText.empty());
    }
}

TEST_F(QtSerialChannelOnAPseudoTerminal, SettingsChangedWhileOpenWaitForTheNextOpen) {
    ASSERT_TRUE(channel.open());
    channel.settings.baudRate = 19200;
    // The cast binds the returned temporary to a const reference, which allows its address to be
    // taken. It lives until the end of the expression, long enough for the call.
    EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(lineSettings())), speed_t{B9600});
    ASSERT_TRUE(channel.open());
    const termios applied = lineSettings();
    EXPECT_EQ(cfgetospeed(&applied), speed_t{B19200});
}

}  // namespace
}  // namespace dm
