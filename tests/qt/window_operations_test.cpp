// The window operations over the widgets: what the Qt window shows of them,
// what the user's typing does to a box, the message box itself, and the
// widgets left alone once the window has gone. The rules every window keeps
// are the contract's (window_operations_contract_test.cpp).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "qt_test_support.hpp"
#include "support/literals.hpp"

namespace dm::qt::test {
namespace {

class Operations : public ::testing::Test, protected WindowFixture {};

// What the user types replaces the logic's text, which the box no longer
// shows.
TEST_F(Operations, WhatTheUserTypesReplacesTheLogicsText) {
    const Control box = Control::接收数据文本框;
    ops.setText(box, "\x81");
    window->controlAs<QLineEdit>(box)->setText("9600");
    EXPECT_EQ(ops.getText(box), "9600");
    EXPECT_EQ(ops.getText(Control::超时时间编辑框), "");
}

// The boxes have no length limit: a reply or a pasted text far longer than
// a Win32 edit box's default 30,000 characters arrives whole.
TEST_F(Operations, ATextOf40000CharactersArrivesWhole) {
    Text long40000;
    for (int i = 0; long40000.size() < 40000; ++i) {
        long40000 += std::to_string(i % 10);
    }
    for (const ControlLayout& layout : mainWindowControls()) {
        if (layout.kind != ControlKind::editBox) {
            continue;
        }
        SCOPED_TRACE(std::string(controlName(layout.control)));
        ops.setText(layout.control, long40000);
        EXPECT_EQ(window->controlAs<QLineEdit>(layout.control)->text().size(), 40000);
        EXPECT_EQ(ops.getText(layout.control), long40000);
    }
    auto* send = window->controlAs<QLineEdit>(Control::发送数据文本框);
    send->clear();
    send->insert(QString::fromStdString(long40000 + "x"));  // as a paste puts it in
    EXPECT_EQ(ops.getText(Control::发送数据文本框), long40000 + "x");
}

TEST_F(Operations, TheLogicsTextIsShownConverted) {
    ops.setText(Control::版本号编辑框, Text(literal::captionConnect));
    EXPECT_EQ(window->controlAs<QLineEdit>(Control::版本号编辑框)->text(),
              qs(literal::captionConnect));
    ops.setCaption(Control::连接按钮, Text(literal::captionDisconnect));
    EXPECT_EQ(window->controlAs<QPushButton>(Control::连接按钮)->text(),
              qs(literal::captionDisconnect));
}

TEST_F(Operations, SetEnabledGreysTheButton) {
    ops.setEnabled(Control::设置按钮, false);
    EXPECT_FALSE(window->control(Control::设置按钮)->isEnabled());
    ops.setEnabled(Control::设置按钮, true);
    EXPECT_TRUE(window->control(Control::设置按钮)->isEnabled());
}

TEST_F(Operations, MessageBoxShowsTheTextExactlyWithOneOkButton) {
    window->showCentred();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = true;
        EXPECT_EQ(box->windowTitle(), qs(literal::messageCaption));
        QString expected = qs(literal::messageOpenFailed);
        expected.replace("\r\n", "\n");
        EXPECT_EQ(box->text(), expected);
        EXPECT_TRUE(box->text().contains("！                               \n\n1."));
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->parentWidget(), nullptr);
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        box->buttons().first()->click();
    });
    ops.showMessage(Text(literal::messageOpenFailed));
    EXPECT_TRUE(seen);
}

// Every call after the window has gone is counted, as one the logic must not
// make, and leaves the widgets as they were.
TEST_F(Operations, AfterTheWindowIsGoneTheWidgetsAreLeftAloneAndEveryCallCounted) {
    ops.detach();
    ops.setText(Control::超时时间编辑框, "5");
    ops.setCaption(Control::连接按钮, "x");
    ops.setEnabled(Control::连接按钮, false);
    ops.selectItem(Control::COM1波特率组合框, 3);
    ops.clearItems(Control::串口号组合框);
    EXPECT_EQ(ops.addItem(Control::串口号组合框, "COM1", 1), -1);
    ops.showMessage("not shown");
    EXPECT_EQ(ops.getText(Control::超时时间编辑框), "");
    EXPECT_EQ(ops.selectedIndex(Control::串口号组合框), -1);
    EXPECT_EQ(ops.itemText(Control::COM1波特率组合框, 0), "");
    EXPECT_EQ(ops.itemValue(Control::COM1波特率组合框, 0), -1);
    EXPECT_EQ(ops.callsAfterDestruction(), 11);
    EXPECT_TRUE(window->control(Control::连接按钮)->isEnabled());
    EXPECT_EQ(window->controlAs<QLineEdit>(Control::超时时间编辑框)->text(), "");
    EXPECT_EQ(window->controlAs<QComboBox>(Control::COM1波特率组合框)->currentIndex(), -1);
    EXPECT_EQ(window->controlAs<QComboBox>(Control::串口号组合框)->count(), 9);
}

class Closing : public ::testing::Test, protected WindowFixture {
protected:
    Closing() {
        window->controlsGone = [this] {
            log.push_back("gone");
            ops.detach();
        };
        window->finished = [this] { log.push_back("finished"); };
    }
    std::vector<std::string> log;
};

TEST_F(Closing, FarewellWhileTheControlsExistThenGoneThenFinished) {
    window->showCentred();
    onEvent = [&](WindowEvent event, std::optional<Control>) {
        if (event != WindowEvent::aboutToBeDestroyed) {
            return;
        }
        log.push_back(ops.windowExists() ? "farewell, controls there" : "farewell, too late");
    };
    window->close();
    window->close();
    EXPECT_EQ(log, (std::vector<std::string>{"farewell, controls there", "gone", "finished"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(count(WindowEvent::aboutToBeDestroyed, std::nullopt), 1);
}

TEST_F(Closing, ClosedInsideAHandlerFinishesOnlyOnceTheHandlerReturns) {
    window->showCentred();
    onEvent = [&](WindowEvent event, std::optional<Control> control) {
        if (event != WindowEvent::clicked || control != Control::读取按钮) {
            return;
        }
        window->close();  // as if the user closed it during the handler's wait
        log.push_back(ops.windowExists() ? "still there" : "handler sees no window");
        ops.setText(Control::接收数据文本框, "late");
    };
    QTest::mouseClick(window->control(Control::读取按钮), Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"gone", "handler sees no window", "finished"}));
    EXPECT_EQ(count(WindowEvent::textChanged, Control::接收数据文本框), 0);
}

}  // namespace
}  // namespace dm::qt::test
