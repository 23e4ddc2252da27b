// Where the keyboard focus is: at the start, after an exchange that a key
// started, and after a message box. Driven with key events only, delivered
// as the user's are, to whichever widget has the focus.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "qt_test_support.hpp"

namespace dm::qt::test {
namespace {

constexpr Control operationButtons[] = {Control::连接按钮, Control::读取按钮, Control::设置按钮,
                                        Control::发送按钮};

class KeyboardFocus : public ::testing::Test, protected WindowFixture {
protected:
    void SetUp() override {
        window->showCentred();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // A key pressed and released, through the window to its focus.
    void press(Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }
    // Tab until `control` has the focus; false if it is never reached.
    bool tabTo(Control control) {
        for (std::size_t i = 0; i < controlCount && focused() != window->control(control); ++i) {
            press(Qt::Key_Tab);
        }
        return focused() == window->control(control);
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // The next message box that comes up is answered with Enter.
    static void answerTheMessageBoxWithEnter() {
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(qobject_cast<QMessageBox*>(box), nullptr);
            QTest::keyClick(box, Qt::Key_Return);
        });
    }
    // What the logic does around an exchange: the four buttons disabled,
    // waits that dispatch events, the buttons enabled again (or not).
    void runExchange(bool buttonsBack, bool withMessage) {
        for (const Control button : operationButtons) {
            ops.setEnabled(button, false);
        }
        focusWhileRunning = focused();
        QCoreApplication::processEvents();
        if (withMessage) {
            answerTheMessageBoxWithEnter();
            ops.showMessage("x");
            activeAfterMessage = QTest::qWaitForWindowActive(window.get());
            focusAfterMessage = focused();
        }
        for (const Control button : operationButtons) {
            ops.setEnabled(button, buttonsBack);
        }
    }

    QWidget* focusWhileRunning = nullptr;
    QWidget* focusAfterMessage = nullptr;
    bool activeAfterMessage = false;
};

TEST_F(KeyboardFocus, ThePortListHasTheFocusAtTheStart) {
    EXPECT_EQ(focused(), window->control(Control::串口号组合框));
}

// Disabled for the exchange, the button's focus waits on the window, not
// on the next control; it comes back when the exchange has ended, so that a
// second space clicks again. A button that stays disabled hands it to the
// port list.
TEST_F(KeyboardFocus, AfterAnExchangeStartedWithTheSpaceBarTheFocusReturns) {
    struct Case {
        bool buttonsBack;
        bool withMessage;
        Control focusAfter;
    } cases[] = {{true, false, Control::读取按钮},
                 {true, true, Control::读取按钮},
                 {false, false, Control::串口号组合框}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.buttonsBack << c.withMessage);
        onEvent = [&](WindowEvent event, std::optional<Control> control) {
            if (event == WindowEvent::clicked && control == Control::读取按钮) {
                runExchange(c.buttonsBack, c.withMessage);
            }
        };
        for (const Control button : operationButtons) {
            ops.setEnabled(button, true);
        }
        ASSERT_TRUE(tabTo(Control::读取按钮));
        events.clear();
        press(Qt::Key_Space);
        ASSERT_EQ(count(WindowEvent::clicked, Control::读取按钮), 1);
        EXPECT_EQ(focusWhileRunning, nullptr);
        if (c.withMessage) {
            // The button is still disabled: the port list takes the focus.
            EXPECT_TRUE(activeAfterMessage);
            EXPECT_EQ(focusAfterMessage, window->control(Control::串口号组合框));
        }
        EXPECT_EQ(focused(), window->control(c.focusAfter));
        if (c.buttonsBack) {
            press(Qt::Key_Space);
            EXPECT_EQ(count(WindowEvent::clicked, Control::读取按钮), 2);
        }
    }
}

TEST_F(KeyboardFocus, AfterAMessageBoxTheWindowIsActiveWithTheFocusWhereItWas) {
    ASSERT_TRUE(tabTo(Control::超时时间编辑框));
    answerTheMessageBoxWithEnter();
    ops.showMessage("x");
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(focused(), window->control(Control::超时时间编辑框));
    press(Qt::Key_5);
    EXPECT_EQ(ops.getText(Control::超时时间编辑框), "5");
}

}  // namespace
}  // namespace dm::qt::test
