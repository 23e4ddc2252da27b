// The toolkit's part of the program's start and end, with a recorder in place
// of the logic.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTemporaryDir>
#include <QTimer>

#include "qt_test_support.hpp"
#include "qt_toolkit.hpp"

namespace dm::qt::test {
namespace {

TEST(QtToolkitLifecycle, CreatedBeforeShownFarewellWhileControlsExistThenTheLoopEnds) {
    application();
    QTemporaryDir links;
    int argc = 1;
    char name[] = "dualmaster";
    char* argv[] = {name, nullptr};
    QtToolkit toolkit(argc, argv, links.path().toStdString());
    toolkit.initialise();
    WindowOperations& ops = toolkit.platform().window;
    EXPECT_FALSE(ops.windowExists());

    std::vector<std::string> log;
    const bool loaded = toolkit.loadWindow([&](WindowEvent event, std::optional<Control>) {
        QtMainWindow* window = toolkit.window();
        if (event == WindowEvent::created) {
            log.push_back(window->isVisible() ? "created, shown" : "created, not yet shown");
            // The creation handler fills the port list before anyone sees it.
            ops.clearItems(Control::串口号组合框);
            ops.addItem(Control::串口号组合框, "COM5", 5);
            ops.selectItem(Control::串口号组合框, 0);
        } else if (event == WindowEvent::aboutToBeDestroyed) {
            log.push_back(ops.windowExists() ? "farewell, controls there" : "farewell, too late");
        }
    });
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(toolkit.window()->isVisible());
    EXPECT_EQ(toolkit.window()->controlAs<QComboBox>(Control::串口号组合框)->currentText(), "COM5");
    QTimer::singleShot(0, toolkit.window(), [&] { toolkit.window()->close(); });
    toolkit.runMessageLoop();

    EXPECT_EQ(log,
              (std::vector<std::string>{"created, not yet shown", "farewell, controls there"}));
    EXPECT_EQ(toolkit.window(), nullptr);
    EXPECT_FALSE(ops.windowExists());
    EXPECT_EQ(ops.selectedIndex(Control::串口号组合框), -1);
}

}  // namespace
}  // namespace dm::qt::test
