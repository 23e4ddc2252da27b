// The toolkit's part of the program's start and end, with a recorder in place
// of the logic.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>

#include "qt_test_support.hpp"
#include "qt_toolkit.hpp"

namespace dm::qt::test {
namespace {

// A toolkit as the program makes one, with a port-link folder of its own.
struct ToolkitOnItsOwnPorts {
    ToolkitOnItsOwnPorts() { toolkit.initialise(); }

    QApplication& app = application();  // before the toolkit, which uses it
    QTemporaryDir links;
    int argc = 1;
    char name[11] = "dualmaster";
    char* argv[2] = {name, nullptr};
    QtToolkit toolkit{argc, argv, links.path().toStdString(),
                      links.path().toStdString() + "/claims"};
};

TEST(QtToolkitLifecycle, CreatedBeforeShownFarewellWhileControlsExistThenTheLoopEnds) {
    ToolkitOnItsOwnPorts fixture;
    QtToolkit& toolkit = fixture.toolkit;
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

// The logic's range guard on the real window: each setText raises one
// text-changed event, and the guard's own setText runs it again, nested.
TEST(QtToolkitWithTheLogic, TheRangeGuardRunsOncePerSetTextNestedWhenItClamps) {
    ToolkitOnItsOwnPorts fixture;
    QtToolkit& toolkit = fixture.toolkit;
    MainWindowLogic logic(toolkit.platform());
    std::map<Control, int> textChanged;
    ASSERT_TRUE(toolkit.loadWindow([&](WindowEvent event, std::optional<Control> control) {
        if (event == WindowEvent::textChanged) ++textChanged[*control];
        logic.handle(event, control);
    }));
    WindowOperations& ops = toolkit.platform().window;
    struct Case {
        Control box;
        Text text;
        Text kept;
        int events;
    } cases[] = {{Control::超时时间编辑框, "500", "500", 1},
                 {Control::超时时间编辑框, "500", "500", 1},
                 {Control::超时时间编辑框, "20000", "10000", 2},
                 {Control::轮询间隔编辑框, "-3", "0", 2},
                 {Control::轮询间隔编辑框, "", "", 1},
                 {Control::轮询间隔编辑框, "12ab", "12ab", 1}};
    for (const Case& c : cases) {
        textChanged.clear();
        ops.setText(c.box, c.text);
        EXPECT_EQ(ops.getText(c.box), c.kept) << c.text;
        EXPECT_EQ(textChanged[c.box], c.events) << c.text;
    }
    // Typed: the fifth character of 20000 makes it 10000.
    auto* timeout = toolkit.window()->controlAs<QLineEdit>(Control::超时时间编辑框);
    timeout->clear();
    QTest::keyClicks(timeout, "2000");
    EXPECT_EQ(timeout->text(), "2000");
    QTest::keyClicks(timeout, "0");
    EXPECT_EQ(timeout->text(), "10000");
    toolkit.window()->close();
    toolkit.runMessageLoop();
}

}  // namespace
}  // namespace dm::qt::test
