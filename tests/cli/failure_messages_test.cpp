// What a person reads of a failure of the port: the cause in words to act on,
// with the platform's own words for it, in both languages.
#include "session/failure_messages.hpp"

#include <gtest/gtest.h>

namespace dm::cli {
namespace {

using Kind = ChannelError::Kind;

// Turns a channel error into a failure with portFailure, lets messageOf word it and compares the
// Chinese and the English text in full. Each row gives the error in the order kind, system code,
// system's words, device path and process holding the port. Beside it stand the facts about the
// platform, here a function that tells which group owns a device. The texts show which of these
// parts reach the reader and which are dropped or reworded.
struct CauseCase {
    std::string name;
    ChannelError error;
    PortFacts facts;
    std::string chinese;
    std::string english;
};

class PortCauseTest : public testing::TestWithParam<CauseCase> {};

TEST_P(PortCauseTest, NamesWhatToDo) {
    const CauseCase& cause = GetParam();
    // The port and the exchange are the same for all rows, so the texts differ only through the
    // error and the facts. The expected strings therefore all name COM5.
    const Failure failure = portFailure(5, Exchange::setting, cause.error);
    const BilingualText text = messageOf(failure, cause.facts);
    // Compared whole, so any change of wording or punctuation in a message has to be made in its
    // row as well.
    EXPECT_EQ(text.chinese, cause.chinese);
    EXPECT_EQ(text.english, cause.english);
}

// Answers uucp for whatever path it is asked about. The group is not dialout, so a message with a
// fixed group name would fail.
const PortFacts posix{[](const std::string&) { return std::optional<std::string>("uucp"); }};
// Can be asked but does not know the group; the message then falls back to dialout.
const PortFacts posixUnknownGroup{[](const std::string&) { return std::optional<std::string>(); }};

// A code of 0 marks words that are not the system's. Those never appear as they stand in the
// Chinese text: the missing port and the lock file leave them out, and the timed-out write is
// reworded with its 1000 ms kept. With a real code the system's words are quoted in both
// languages, even Chinese ones inside the English sentence, and a newline in them is printed as
// \x0a. The claimed port is the exception: it has code 11 and a path, yet only the process number
// is told.
INSTANTIATE_TEST_SUITE_P(
    Causes, PortCauseTest,
    testing::Values(
        CauseCase{
            "PermissionNamesTheDevicesGroup",
            {Kind::accessDenied, 13, "Permission denied", "/dev/ttyUSB0", {}},
            posix,
            "没有打开串口COM5的权限（/dev/ttyUSB0：Permission denied（错误码13））：串口属于uucp"
            "组。执行 sudo usermod -aG uucp $USER 把自己加入该组，然后注销并重新登录",
            "you may not open COM5 (/dev/ttyUSB0: Permission denied (error 13)): the port "
            "belongs to the group uucp. Join it with sudo usermod -aG uucp $USER, then log "
            "out and in again"},
        CauseCase{
            "PermissionWithoutAGroupNamesDialout",
            {Kind::accessDenied, 13, "Permission denied", "/dev/ttyUSB0", {}},
            posixUnknownGroup,
            "没有打开串口COM5的权限（/dev/ttyUSB0：Permission denied（错误码13））：串口属于"
            "dialout组。执行 sudo usermod -aG dialout $USER 把自己加入该组，然后注销并重新登录",
            "you may not open COM5 (/dev/ttyUSB0: Permission denied (error 13)): the port "
            "belongs to the group dialout. Join it with sudo usermod -aG dialout $USER, then "
            "log out and in again"},
        CauseCase{"ClaimedByAnotherDualmasterProgram",
                  {Kind::claimedByOtherProgram, 11, "claimed", "/run/lock/port-COM5.lock", 1234},
                  posix,
                  "另一个dualmaster程序（进程1234）正在使用COM5",
                  "another dualmaster program (process 1234) is working on COM5"},
        CauseCase{"BusyWithTheHolder",
                  {Kind::portBusy, 16, "Device or resource busy", "/dev/ttyUSB0", 977},
                  posix,
                  "串口COM5正被另一个程序（进程977）占用（/dev/ttyUSB0：Device or resource busy"
                  "（错误码16））：关闭那个程序后再试",
                  "COM5 is in use by another program (process 977) (/dev/ttyUSB0: Device or "
                  "resource busy (error 16)): close that program and try again"},
        CauseCase{
            "WindowsInTheSystemsOwnWords",
            {Kind::portBusy, 5, "拒绝访问。", "\\\\.\\COM5", {}},
            {},
            "串口COM5正被另一个程序占用（\\\\.\\COM5：拒绝访问。（错误码5））：关闭那个程序后再试",
            "COM5 is in use by another program (\\\\.\\COM5: 拒绝访问。 (error 5)): close that "
            "program and try again"},
        // Words of the platform layer's own (no code of the system's) are
        // said in the run's language, or left out where the message has them.
        CauseCase{"MissingWithoutTheSystemsWords",
                  {Kind::noSuchPort, 0, "no device is COM5", "", {}},
                  posix,
                  "串口COM5不存在：USB转串口是否插好，串口号是否正确？dualmaster-cli ports "
                  "列出现有的串口",
                  "there is no port COM5: is the USB serial adapter plugged in, and is the number "
                  "right? dualmaster-cli ports lists the ports there are"},
        CauseCase{"BusyByALockFile",
                  {Kind::portBusy, 0, "the lock file /run/lock/LCK..ttyUSB0 is held by process 977",
                   "/dev/ttyUSB0", 977},
                  posix,
                  "串口COM5正被另一个程序（进程977）占用（/dev/ttyUSB0）：关闭那个程序后再试",
                  "COM5 is in use by another program (process 977) (/dev/ttyUSB0): close that "
                  "program and try again"},
        CauseCase{
            "AWriteThatTimedOut",
            {Kind::writeTimedOut, 0, "the write did not finish within 1000 ms", "/dev/ttyUSB0", {}},
            posix,
            "串口COM5无法使用（/dev/ttyUSB0：写入在1000毫秒内没有完成）",
            "COM5 cannot be used (/dev/ttyUSB0: the write did not finish within 1000 ms)"},
        CauseCase{"ALineThatFailedEscaped",
                  {Kind::lineFailed, 5, "Input/output\nerror", "/dev/ttyUSB0", {}},
                  posix,
                  "串口COM5无法使用（/dev/ttyUSB0：Input/output\\x0aerror（错误码5））",
                  "COM5 cannot be used (/dev/ttyUSB0: Input/output\\x0aerror (error 5))"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dm::cli
