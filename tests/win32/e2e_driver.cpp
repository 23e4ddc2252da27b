// One session of dualmaster.exe against the virtual instrument, driven as a
// user would drive it, by posted clicks and keys from another process:
// choose the port, connect, read, change values and write, read back,
// disconnect, close. Every step is checked in the window's controls, and,
// given --instrument-log, the instrument's log. Any message box is answered and
// counts as a failure. With --expect-refused, the port is held by another
// dualmaster program: the connect must fail with the window's open-failure
// message.
// Usage: dualmaster_e2e_driver <dualmaster.exe> <COM number>
//            [--expect-refused] [--instrument-log PATH]
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "control_factory.hpp"
#include "support/gbk.hpp"
#include "support/literals.hpp"
#include "wide_text.hpp"
#include "win32_api.hpp"
#include "window/layout_table.hpp"

namespace dm::win32 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Session {
public:
    bool start(const std::wstring& exe) {
        // CreateProcessW may write into its command line, so it gets a mutable copy; the quotes
        // keep a path with spaces together as the program's first argument.
        std::wstring commandLine = L"\"" + exe + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process_)) {
            return fail("cannot start " + wideToGbk(exe));
        }
        // The layout's caption is GBK text and FindWindowW compares UTF-16, hence the conversion.
        // The wait also asks for visibility, because a window can be found before it is shown.
        const std::wstring caption = gbkToWide(mainWindowLayout().caption);
        return waitFor("the main window", 30s, [&] {
            main_ = FindWindowW(L"DualmasterMainWindow", caption.c_str());
            return main_ != nullptr && IsWindowVisible(main_);
        });
    }

    // GetDlgItem looks among direct children, so a control that has a parent in the layout is
    // found in two steps: the parent under the main window, then the control under the parent. One
    // level of nesting is handled.
    HWND control(Control which) const {
        const ControlLayout& layout = layoutOf(which);
        HWND parent = layout.parent ? GetDlgItem(main_, controlId(*layout.parent)) : main_;
        return GetDlgItem(parent, controlId(which));
    }

    // WM_GETTEXT is sent rather than read with GetWindowTextW, which does not fetch the text of a
    // control in another process. The 5 s limit keeps a hung window from hanging the driver; the
    // zeroed buffer then gives an empty text. At most 511 characters are returned.
    std::wstring text(Control which) const {
        wchar_t buffer[512] = {};
        SendMessageTimeoutW(control(which), WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer),
                            SMTO_NORMAL, 5000, nullptr);
        return buffer;
    }

    // Posted, not sent: a sent BM_CLICK would return after the window's handler, and a handler
    // that opens a message box waits for the very answer this driver has to give.
    void click(Control button) { PostMessageW(control(button), BM_CLICK, 0, 0); }
    void key(Control box, WPARAM virtualKey) {
        PostMessageW(control(box), WM_KEYDOWN, virtualKey, 0);
        PostMessageW(control(box), WM_KEYUP, virtualKey, 0);
    }
    // Goes through the box's handling of each character, which setText() bypasses; use it where
    // filtering of typed input is what is being tested. The characters are still queued when this
    // returns, so wait for the result.
    void type(Control box, const std::wstring& characters) {
        for (wchar_t c : characters) {
            PostMessageW(control(box), WM_CHAR, c, 0);
        }
    }
    void setText(Control box, const std::wstring& value) {
        SendMessageTimeoutW(control(box), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()),
                            SMTO_NORMAL, 5000, nullptr);
    }
    // CB_SETCURSEL changes the selection without a CBN_SELCHANGE to the parent window, unlike a
    // choice made by keyboard as in choosePort().
    void select(Control box, int index) {
        SendMessageTimeoutW(control(box), CB_SETCURSEL, static_cast<WPARAM>(index), 0, SMTO_NORMAL,
                            5000, nullptr);
    }
    // The start index -1 searches the list from its top. No match is CB_ERR (-1), which arrives in
    // an unsigned DWORD_PTR; the cast through LRESULT restores the sign, so callers can test for
    // >= 0.
    int indexOf(Control box, const std::wstring& entry) {
        DWORD_PTR index = 0;
        SendMessageTimeoutW(control(box), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(entry.c_str()), SMTO_NORMAL, 5000, &index);
        return static_cast<int>(static_cast<LRESULT>(index));
    }
    int selected(Control box) {
        DWORD_PTR index = 0;
        SendMessageTimeoutW(control(box), CB_GETCURSEL, 0, 0, SMTO_NORMAL, 5000, &index);
        return static_cast<int>(static_cast<LRESULT>(index));
    }

    // Waits until `done`, answering (and failing on) any message box.
    bool waitFor(const std::string& what, std::chrono::milliseconds limit,
                 const std::function<bool()>& done) {
        // The condition is polled every 50 ms and is not asked again once the deadline has passed,
        // so a limit of zero fails without calling it.
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            // Boxes are answered before the condition is tested, since an open modal box keeps the
            // main window disabled and the condition might then never hold. The wait goes on
            // afterwards, but the session already counts as failed.
            answerMessageBoxes();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return fail("timed out waiting for " + what);
    }

    // A posted click is handled later, so the window may still look idle
    // right after it: every operation shows the command it sends in
    // 发送数据文本框, which is emptied first to tell the operation has run.
    bool clickAndSettle(Control button, const std::wstring& idleCaption) {
        setText(Control::发送数据文本框, L"");
        click(button);
        // Two waits of up to 20 s each: first for the command text to appear, then for the window
        // to be idle. The second is skipped if the first fails.
        return waitFor("the click on " + std::string(controlName(button)) + " handled", 20s,
                       [&] { return !text(Control::发送数据文本框).empty(); }) &&
               idleWith(button, idleCaption);
    }

    bool idleWith(Control button, const std::wstring& caption) {
        // The caption and both enabled buttons must be seen in the same poll; the caption alone
        // could already be right while an operation is still running.
        return waitFor("caption " + wideToGbk(caption), 20s, [&] {
            return text(button) == caption && IsWindowEnabled(control(Control::连接按钮)) &&
                   IsWindowEnabled(control(Control::读取按钮));
        });
    }

    // Looks once and does not wait, so it belongs after clickAndSettle() or another wait that has
    // let the window finish.
    bool expectText(Control which, const std::wstring& expected) {
        const std::wstring shown = text(which);
        if (shown == expected) {
            return true;
        }
        return fail(std::string(controlName(which)) + " shows \"" + wideToGbk(shown) +
                    "\", expected \"" + wideToGbk(expected) + "\"");
    }
    bool expectPrefix(Control which, const std::wstring& prefix) {
        const std::wstring shown = text(which);
        // rfind from position 0 can match nowhere but at the start. What follows the prefix is
        // left open, such as the end of a command line.
        return shown.rfind(prefix, 0) == 0 ||
               fail(std::string(controlName(which)) + " shows \"" + wideToGbk(shown) + "\"");
    }

    // Waits for the message box the window shows, which must read
    // `expected`, and answers it.
    bool expectMessageBox(const std::wstring& expected, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        HWND box = nullptr;
        wchar_t message[1024] = {};
        // The box exists before its dialog procedure has given it its text
        // and shown it: it is read once it is visible with a text.
        while (box == nullptr || !IsWindowVisible(box) ||
               GetWindowTextW(GetDlgItem(box, 0xFFFF), message, 1024) == 0) {
            if (Clock::now() >= deadline) {
                return fail("timed out waiting for the message " + wideToGbk(expected));
            }
            std::this_thread::sleep_for(50ms);
            box = messageBox();
        }
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        // Gone before anything else looks for message boxes.
        const auto closing = Clock::now() + 10s;
        while (IsWindow(box) && Clock::now() < closing) {
            std::this_thread::sleep_for(50ms);
        }
        const bool closed = !IsWindow(box) || fail("the message box did not close");
        const std::wstring shown = message;
        return (shown == expected ||
                fail("message box: " + wideToGbk(shown) + ", expected " + wideToGbk(expected))) &&
               closed;
    }

    bool closeAndExit() {
        PostMessageW(main_, WM_CLOSE, 0, 0);
        // A program that outlives its window by 20 s is ended by force, and the step fails
        // whatever its exit code would have been.
        if (WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 99);
            return fail("dualmaster.exe did not end after its window was closed");
        }
        // Starts at 1 so that a failed query of the exit code does not pass for success.
        DWORD code = 1;
        GetExitCodeProcess(process_.hProcess, &code);
        return code == 0 || fail("dualmaster.exe exited with " + std::to_string(code));
    }

    // For a session given up partway. It does nothing if no process was created, where the handle
    // is still null, or if the program has already ended, which the wait of 0 ms finds out without
    // blocking.
    void kill() {
        if (process_.hProcess != nullptr &&
            WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 98);
        }
    }

    // Returns true so that it can lead a condition, as in step("start") && s.start(exe). The flush
    // puts the step's name in the output even if the driver hangs or is killed during it.
    static bool step(const char* name) {
        std::printf("-- %s\n", name);
        std::fflush(stdout);
        return true;
    }

    bool failed() const { return failures_ > 0; }

private:
    // Returns false so that a check can end in "|| fail(...)". The text is taken as GBK, which is
    // why callers pass wide text through wideToGbk(); it becomes UTF-8 here, in one place.
    bool fail(const std::string& why) {
        std::printf("FAIL: %s\n", gbkToUtf8(why).c_str());
        std::fflush(stdout);
        ++failures_;
        return false;
    }

    // Carries the process to look for into the EnumWindows callback, and the window found back out
    // of it.
    struct Search {
        DWORD process;
        HWND found = nullptr;
    };
    static BOOL CALLBACK findMessageBox(HWND window, LPARAM parameter) {
        auto* search = reinterpret_cast<Search*>(parameter);
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        // #32770 is the system's class for dialogs, message boxes included, so any top-level
        // dialog of the process matches. The process check keeps other programs' dialogs out. A
        // class name cut to 15 characters cannot match by accident.
        if (process == search->process && std::wstring(name) == L"#32770") {
            search->found = window;
            // FALSE ends the enumeration at the first match. EnumWindows then returns FALSE too,
            // so messageBox() goes by the window found and not by that result.
            return FALSE;
        }
        return TRUE;
    }
    HWND messageBox() const {
        Search search{process_.dwProcessId};
        EnumWindows(&findMessageBox, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    void answerMessageBoxes() {
        HWND box = messageBox();
        if (box == nullptr) {
            return;
        }
        wchar_t message[1024] = {};
        GetWindowTextW(GetDlgItem(box, 0xFFFF), message, 1024);
        fail("message box: " + wideToGbk(message));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        // Gives the box time to close; otherwise the next poll could find it again and count it
        // twice. One box is handled per call, and a further one is left to the next poll.
        std::this_thread::sleep_for(200ms);
    }

    PROCESS_INFORMATION process_{};
    HWND main_ = nullptr;
    int failures_ = 0;
};

// The port list, refilled on drop-down; the instrument's port chosen by
// keyboard in the open list and confirmed with Enter.
bool choosePort(Session& s, const std::wstring& port) {
    using C = Control;
    Session::step("choose the port");
    PostMessageW(s.control(C::串口号组合框), CB_SHOWDROPDOWN, TRUE, 0);
    int target = -1;
    // The list is refilled after the drop-down is posted, so the entry is looked up until it
    // appears. The lambda stores the index in target, which the key presses and the final check
    // use.
    if (!s.waitFor(wideToGbk(port) + " in the port list", 5s, [&] {
            target = s.indexOf(C::串口号组合框, port);
            return target >= 0;
        })) {
        return false;
    }
    // One key press per entry, counted from the first: index 2 takes two, index 0 none. If the
    // selection began elsewhere, the last wait ends on another index and fails.
    for (int i = 0; i < target; ++i) {
        s.key(C::串口号组合框, VK_DOWN);
    }
    s.key(C::串口号组合框, VK_RETURN);
    return s.waitFor("the port chosen", 5s, [&] { return s.selected(C::串口号组合框) == target; });
}

// Another dualmaster program holds the port's claim: the window's connect is
// refused before the port is opened, with its open-failure message.
bool runRefusedConnect(Session& s, const std::wstring& exe, int comNumber) {
    if (!(Session::step("start") && s.start(exe)) ||
        !choosePort(s, L"COM" + std::to_wstring(comNumber))) {
        return false;
    }
    Session::step("connect, refused");
    s.click(Control::连接按钮);
    // Must follow the click directly: a waitFor() in between would answer this box and record it
    // as a failure.
    if (!s.expectMessageBox(gbkToWide(Text(literal::messageOpenFailed)), 20s)) {
        return false;
    }
    // After the refusal the button must show its connect caption again, with the window ready for
    // another try.
    if (!s.idleWith(Control::连接按钮, gbkToWide(Text(literal::captionConnect)))) {
        return false;
    }
    Session::step("close");
    return s.closeAndExit();
}

// Steps that later ones depend on end the session when they fail. The results of the text checks
// are dropped on purpose: each mismatch is counted, and the session goes on to report the others.
bool runSession(Session& s, const std::wstring& exe, int comNumber) {
    using C = Control;
    const std::wstring port = L"COM" + std::to_wstring(comNumber);
    if (!(Session::step("start") && s.start(exe)) || !choosePort(s, port)) {
        return false;
    }

    Session::step("connect");
    // The same button connects and disconnects, so its caption tells the state: 断开 once connected,
    // 连接 again after the disconnect below.
    if (!s.clickAndSettle(C::连接按钮, L"断开")) {
        return false;
    }
    // These values are checked before the read button is clicked, so they show that connecting
    // alone fills the boxes.
    s.expectPrefix(C::版本号编辑框, L"V1.00");
    s.expectText(C::COM1波特率组合框, L"9600");
    s.expectText(C::COM2校验位组合框, L"even");
    s.expectText(C::COM3波特率组合框, L"38400");
    s.expectText(C::超时时间编辑框, L"1000");
    s.expectText(C::轮询间隔编辑框, L"200");

    Session::step("read");
    s.select(C::COM1波特率组合框, 0);
    if (!s.clickAndSettle(C::读取按钮, L"读取")) {
        return false;
    }
    s.expectText(C::COM1波特率组合框, L"9600");
    s.expectPrefix(C::发送数据文本框, L"+++@@@AAA=?");
    s.expectPrefix(C::接收数据文本框, L"+++@@@AAA=9600,none,19200,even");

    Session::step("write");
    s.select(C::COM1波特率组合框, 7);  // 115200
    s.select(C::COM3校验位组合框, 2);  // even
    s.setText(C::超时时间编辑框, L"2500");
    // Emptied first, so that the typed characters make up the whole value.
    s.setText(C::轮询间隔编辑框, L"");
    s.type(C::轮询间隔编辑框, L"2x0000");  // the x is filtered, 20000 is clamped
    // The typed characters were posted, so the write must not be clicked until the box has dealt
    // with them: 2, 0, 0, 0, 0 make 20000, which becomes 10000.
    if (!s.waitFor("the clamped poll interval", 5s,
                   [&] { return s.text(C::轮询间隔编辑框) == L"10000"; })) {
        return false;
    }
    if (!s.clickAndSettle(C::设置按钮, L"设置")) {
        return false;
    }
    // Four pairs of baud rate and parity, then the timeout and the poll interval. The first rate,
    // the third parity and the last two numbers are the values set above.
    s.expectPrefix(C::发送数据文本框,
                   L"+++@@@AAA=115200,none,19200,even,38400,even,115200,none,2500,10000");

    Session::step("read back");
    // Overwrites what was just written, so that 115200, even and 2500 below must come from the
    // instrument's reply and not from what the boxes still held.
    s.select(C::COM1波特率组合框, 0);
    s.select(C::COM3校验位组合框, 0);
    s.setText(C::超时时间编辑框, L"1");
    if (!s.clickAndSettle(C::读取按钮, L"读取")) {
        return false;
    }
    s.expectText(C::COM1波特率组合框, L"115200");
    s.expectText(C::COM3校验位组合框, L"even");
    s.expectText(C::超时时间编辑框, L"2500");
    s.expectText(C::轮询间隔编辑框, L"10000");

    Session::step("disconnect");
    if (!s.clickAndSettle(C::连接按钮, L"连接")) {
        return false;
    }
    s.expectPrefix(C::发送数据文本框, L"+++@@@AAA=working");

    Session::step("close");
    return s.closeAndExit();
}

// What the instrument logs during one session: the handshake, a read, the
// write of the changed values, the read back and the disconnect.
constexpr std::array<std::string_view, 6> sessionLog = {
    R"(received "+++@@@AAA=setting\r\n": setting mode)",
    R"(received "+++@@@AAA=Ver\r\n")",
    R"(received "+++@@@AAA=?\r\n": parameters)",
    R"(received "+++@@@AAA=115200,none,19200,even,38400,even,115200,none,2500,10000\r\n": values now)",
    R"(replying "+++@@@AAA=115200,none,19200,even,38400,even,115200,none,2500,10000\r\n")",
    R"(received "+++@@@AAA=working\r\n": working mode)",
};

// The window has closed, and with it the port: what it sent has reached the
// instrument, which logs a command before it replies to it.
bool logHasTheSession(const std::wstring& path) {
    // A log that cannot be opened reads as empty, so every expected line is reported as lacking.
    std::ifstream file(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    bool complete = true;
    for (const std::string_view line : sessionLog) {
        // Each line is searched for in the whole log, so neither order nor neighbours matter. The
        // expected lines are raw strings: the log spells a line end as the characters \r\n.
        if (text.str().find(line) == std::string::npos) {
            // A string_view need not end in a null character, so its length is passed along.
            std::printf("FAIL: the instrument's log lacks: %.*s\n", static_cast<int>(line.size()),
                        line.data());
            complete = false;
        }
    }
    if (!complete) {
        std::printf("%s\n", text.str().c_str());
    }
    return complete;
}

}  // namespace
}  // namespace dm::win32

// Exit codes: 0 when the session passed, 1 when it failed, 2 when the arguments were not
// understood.
int wmain(int argc, wchar_t** argv) {
    bool refused = false;
    std::wstring instrumentLog;
    bool understood = argc >= 3;
    for (int i = 3; i < argc && understood; ++i) {
        const std::wstring option = argv[i];
        if (option == L"--expect-refused") {
            refused = true;
        } else if (option == L"--instrument-log" && i + 1 < argc) {
            // The increment consumes the path, so it is not read as an option. --instrument-log as
            // the last argument has no path and falls through to the usage message.
            instrumentLog = argv[++i];
        } else {
            understood = false;
        }
    }
    if (!understood) {
        std::fprintf(stderr,
                     "usage: dualmaster_e2e_driver <dualmaster.exe> <COM number> "
                     "[--expect-refused] [--instrument-log PATH]\n");
        return 2;
    }
    dm::win32::Session session;
    const bool completed = refused ? dm::win32::runRefusedConnect(session, argv[1], _wtoi(argv[2]))
                                   : dm::win32::runSession(session, argv[1], _wtoi(argv[2]));
    // Comes before the log is read: a program still running after a failed step would keep the
    // port open, and logHasTheSession() counts on the port being closed.
    session.kill();
    const bool logged = instrumentLog.empty() || dm::win32::logHasTheSession(instrumentLog);
    // Completion alone is not enough, since runSession() can reach its end with failed text checks
    // or answered message boxes behind it.
    const bool passed = completed && !session.failed() && logged;
    std::printf("%s\n", passed ? "E2E PASSED" : "E2E FAILED");
    return passed ? 0 : 1;
}
