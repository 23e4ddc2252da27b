// dualmaster: the setup tool's window on Qt widgets. A "--version" argument
// prints the build and ends before any window exists; every other start
// hands the command line to Qt as before, the window reading none of it.
#include <QApplication>
#include <iostream>
#include <string>
#include <string_view>

#include "buildinfo/build_info.hpp"
#include "chinese_font_check.hpp"
#include "posix/descriptor_limit.hpp"
#include "qt_toolkit.hpp"

namespace {

bool asksForVersion(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (asksForVersion(argc, argv)) {
        std::cout << "dualmaster " << dm::buildinfo::versionLine() << '\n';
        return 0;
    }
    [[maybe_unused]] const dm::posix::DescriptorRoom room = dm::posix::raiseDescriptorLimit();
    // The toolkit takes this application rather than making its own.
    QApplication application(argc, argv);
    // Wayland compositors find the icon through the desktop entry's name.
    QGuiApplication::setDesktopFileName(
        QString::fromStdString(std::string(dm::buildinfo::applicationId)));
    dm::qt::reportMissingChineseFont(std::cerr);
    dm::qt::QtToolkit toolkit(argc, argv);
    return dm::programMain(toolkit);
}
