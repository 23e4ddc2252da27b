#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace dm::testing_support {

// A temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dm-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A pseudo-terminal in raw mode: the test holds the master, the channel opens
// the slave. The test also holds the slave open, so that the master does not
// see a hang-up each time the channel closes its side.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master_);
        ::unlockpt(master_);
        slavePath_ = ::ptsname(master_);
        slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
    }
    ~PseudoTerminal() {
        closeMaster();
        if (slave_ >= 0) {
            ::close(slave_);
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    void closeMaster() {
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }
    // Everything the channel has written so far, waiting up to `milliseconds`
    // for the first byte; at most `reads` reads of the master.
    std::string readFromMaster(int milliseconds = 500, int reads = -1);
    void writeToMaster(const std::string& bytes) {
        [[maybe_unused]] auto written = ::write(master_, bytes.data(), bytes.size());
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

inline std::string PseudoTerminal::readFromMaster(int milliseconds, int reads) {
    std::string bytes;
    ::fd_set readable;
    for (int wait = milliseconds; reads != 0; wait = 20, --reads) {
        FD_ZERO(&readable);
        FD_SET(master_, &readable);
        timeval timeout{wait / 1000, static_cast<suseconds_t>(wait % 1000) * 1000};
        if (::select(master_ + 1, &readable, nullptr, nullptr, &timeout) <= 0) {
            return bytes;
        }
        char buffer[256];
        const auto count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

}  // namespace dm::testing_support
