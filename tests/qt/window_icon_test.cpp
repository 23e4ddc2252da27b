// The program's window carries the application icon at the sizes a desktop
// asks for (title bar, task switcher, launcher).
#include <gtest/gtest.h>

#include <QIcon>
#include <QTemporaryDir>
#include <QTimer>

#include "qt_test_support.hpp"
#include "qt_toolkit.hpp"

namespace dm::qt::test {
namespace {

TEST(QtToolkitIcon, TheWindowShowsTheApplicationIconAtEverySizeFrom16To256) {
    application();
    QTemporaryDir links;
    int argc = 1;
    char name[11] = "dualmaster";
    char* argv[2] = {name, nullptr};
    QtToolkit toolkit{argc, argv, links.path().toStdString(),
                      links.path().toStdString() + "/claims"};
    toolkit.initialise();
    ASSERT_TRUE(toolkit.loadWindow([](WindowEvent, std::optional<Control>) {}));

    const QIcon icon = toolkit.window()->windowIcon();
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 32, 48, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size << " px missing";
    }
    QTimer::singleShot(0, toolkit.window(), [&] { toolkit.window()->close(); });
    toolkit.runMessageLoop();
}

}  // namespace
}  // namespace dm::qt::test
