// dualmaster-screenshot: the program with a stand-in user, for the picture in
// the docs. It chooses the port DM_SCREENSHOT_PORT (a COM number; default: the
// first listed), connects, reads, saves the window to the file named by its
// first argument and closes the window. Not shipped: scripts/screenshot.sh
// runs it.
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "qt_toolkit.hpp"

namespace {

void choosePort(dm::qt::QtMainWindow& window, int comNumber) {
    auto* ports = window.controlAs<QComboBox>(dm::Control::串口号组合框);
    const int index = ports->findData(comNumber, dm::qt::itemValueRole);
    if (index < 0) {
        return;
    }
    ports->setCurrentIndex(index);
    emit ports->activated(index);  // as the user's choice would
}

void click(dm::qt::QtMainWindow& window, dm::Control button) {
    // click() runs the whole operation, its waits included, before returning.
    window.controlAs<QPushButton>(button)->click();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dualmaster-screenshot FILE.png\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    bool saved = false;
    dm::qt::QtToolkit toolkit(argc, argv);
    toolkit.whenShown = [&](dm::qt::QtMainWindow& window) {
        if (const char* port = std::getenv("DM_SCREENSHOT_PORT")) {
            choosePort(window, std::atoi(port));
        }
        click(window, dm::Control::连接按钮);
        click(window, dm::Control::读取按钮);
        // Let the last texts paint, then take the picture and leave.
        QTimer::singleShot(300, &window, [&] {
            saved = window.grab().save(file);
            window.close();
        });
    };
    const int exitCode = dm::programMain(toolkit);
    if (!saved) {
        std::fprintf(stderr, "dualmaster-screenshot: could not save %s\n", argv[1]);
    }
    return saved ? exitCode : 1;
}
