// What the user does: typing into the numeric boxes, the port list's drop-down
// and choice, and the buttons.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "digit_key_filter.hpp"
#include "qt_test_support.hpp"

namespace dm::qt::test {
namespace {

// Tests with a window that is on screen, driven by key, mouse and input-method events sent
// straight to the widget under test. What the window raises in answer is recorded, and count()
// reads that record; nothing here clears it, so the counts within a test add up. Where a test
// needs to act or look while an event is being delivered, it sets onEvent, and `ops` stands for
// the program's own hand on the controls.
class UserInput : public ::testing::Test, protected WindowFixture {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test clicks or opens a list
    // on a window that never appeared.
    void SetUp() override {
        window->showCentred();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QLineEdit* edit(Control box) { return window->controlAs<QLineEdit>(box); }
    QComboBox* combo(Control box) { return window->controlAs<QComboBox>(box); }
};

// The rule alone, without a window: a key's text is refused as a whole once it holds one printable
// character that is not 0-9 or minus. Control characters pass, or Backspace and Enter would never
// reach the box. The fullwidth ５ is refused although Unicode counts it as a digit.
TEST(DigitKeyFilterRule, DropsPrintableCharactersOtherThanDigitsAndMinus) {
    struct Case {
        QString typed;
        bool rejected;
    } cases[] = {{"0", false},
                 {"9", false},
                 {"-", false},
                 {"a", true},
                 {" ", true},
                 {"+", true},
                 {".", true},
                 {"５", true},
                 {"\b", false},
                 {"\r", false},
                 {"", false},
                 {"\x7f", false},
                 // Outside the BMP, a surrogate pair in UTF-16: an emoji and a
                 // CJK Extension B ideograph are printable, a tag character is
                 // a format character.
                 {"\U0001F600", true},
                 {"\U00020000", true},
                 {"1\U0001F6002", true},
                 {"\U000E0001", false}};
    // \U takes exactly eight hex digits, so "1\U0001F6002" is a 1, an emoji and a 2: the digits
    // around it do not save the text.
    for (const Case& c : cases) {
        EXPECT_EQ(DigitKeyFilter::rejects(c.typed), c.rejected) << c.typed.toStdString();
    }
}

TEST_F(UserInput, TypingALetterChangesNothingAndRaisesNothing) {
    for (Control box : {Control::超时时间编辑框, Control::轮询间隔编辑框}) {
        edit(box)->setFocus();
        QTest::keyClicks(edit(box), "a");
        EXPECT_EQ(edit(box)->text(), "");
        // The key is dropped before the box sees a change, so there is no event either, not one
        // with the old text.
        EXPECT_EQ(count(WindowEvent::textChanged, box), 0);
        QTest::keyClicks(edit(box), "-1x2");
        EXPECT_EQ(edit(box)->text(), "-12");
        // Four keys but three events: the minus, the 1 and the 2 each change the text, the x does
        // not. Backspace then makes the fourth.
        EXPECT_EQ(count(WindowEvent::textChanged, box), 3);
        QTest::keyClick(edit(box), Qt::Key_Backspace);
        EXPECT_EQ(edit(box)->text(), "-1");
        EXPECT_EQ(count(WindowEvent::textChanged, box), 4);
    }
}

// The filter sits on typing, not on the box's content. Whoever reads the box must therefore still
// expect text that is no number.
TEST_F(UserInput, PasteAndProgramTextAreNotFiltered) {
    QLineEdit* box = edit(Control::超时时间编辑框);
    box->setFocus();
    QApplication::clipboard()->setText("abc");
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), "abc");
    // The paste goes in as one change: three characters, one event.
    EXPECT_EQ(count(WindowEvent::textChanged, Control::超时时间编辑框), 1);
    ops.setText(Control::轮询间隔编辑框, "x1y");
    EXPECT_EQ(ops.getText(Control::轮询间隔编辑框), "x1y");
}

// An input method delivers its text as a commit string, not as key presses, so it needs filtering
// of its own. Here single characters are taken out and the rest kept: "1a2" leaves "12".
TEST_F(UserInput, CharactersFromAnInputMethodAreFilteredToo) {
    QLineEdit* box = edit(Control::轮询间隔编辑框);
    box->setFocus();
    QInputMethodEvent composed;
    composed.setCommitString("1a2");
    QApplication::sendEvent(box, &composed);
    EXPECT_EQ(box->text(), "12");
    // Whole code points are dropped or kept, never half a surrogate pair.
    QInputMethodEvent astral;
    // Added after the "12" already there: the 3, the minus, the tag character and the 4 stay, the
    // emoji and the ideograph go.
    astral.setCommitString("3\U0001F600\U00020000-\U000E00014");
    QApplication::sendEvent(box, &astral);
    EXPECT_EQ(box->text(), "123-\U000E00014");
}

TEST_F(UserInput, ATypedCharacterOutsideTheBmpIsDropped) {
    QLineEdit* box = edit(Control::超时时间编辑框);
    box->setFocus();
    // The text of this one key press is two UTF-16 units, which must be judged together as one
    // character.
    QKeyEvent emoji(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, "\U0001F600");
    QApplication::sendEvent(box, &emoji);
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(count(WindowEvent::textChanged, Control::超时时间编辑框), 0);
}

// This box is one of the hidden controls; the keys still arrive because QTest sends them to the
// widget itself.
TEST_F(UserInput, TheFreeTextBoxesHaveNoFilter) {
    QTest::keyClicks(edit(Control::发送数据文本框), "ab1");
    EXPECT_EQ(edit(Control::发送数据文本框)->text(), "ab1");
}

TEST_F(UserInput, DropDownRefreshesTheListBeforeItOpens) {
    QComboBox* ports = combo(Control::串口号组合框);
    // Stays at -1 if the handler never runs, which an empty list (0) could not be told from.
    int entriesWhenOpened = -1;
    onEvent = [&](WindowEvent event, std::optional<Control> control) {
        if (event != WindowEvent::listAboutToDropDown || control != Control::串口号组合框) {
            return;
        }
        // The event has to come before the list is on screen, so that the refill below decides
        // what the user sees open.
        EXPECT_FALSE(ports->view()->isVisible());
        ops.clearItems(Control::串口号组合框);
        ops.addItem(Control::串口号组合框, "COM7", 7);
        ops.addItem(Control::串口号组合框, "COM12", 12);
        ops.selectItem(Control::串口号组合框, 0);
        entriesWhenOpened = ports->count();
    };
    ports->showPopup();
    EXPECT_TRUE(ports->view()->isVisible());
    EXPECT_EQ(entriesWhenOpened, 2);
    // Asked of the view's model, since that is what the open list shows: the new entries, not
    // those from before the event.
    EXPECT_EQ(ports->view()->model()->rowCount(), 2);
    EXPECT_EQ(ports->view()->model()->index(1, 0).data().toString(), "COM12");
    // Left with Escape: no choice.
    QTest::keyClick(ports->view(), Qt::Key_Escape);
    EXPECT_FALSE(ports->view()->isVisible());
    EXPECT_EQ(count(WindowEvent::listAboutToDropDown, Control::串口号组合框), 1);
    // The handler's own selectItem does not count as a choice, and neither does leaving the list.
    EXPECT_EQ(count(WindowEvent::itemChosen, Control::串口号组合框), 0);
}

// As many whole entries as fit: one more would not.
TEST_F(UserInput, BoxAndDroppedListTogetherAreAtMost160PixelsTallWithWholeEntries) {
    QComboBox* bauds = combo(Control::COM1波特率组合框);
    ops.selectItem(Control::COM1波特率组合框, 8);  // the list scrolled to its end
    bauds->showPopup();
    QWidget* popup = bauds->view()->window();
    ASSERT_TRUE(popup->isVisible());
    const int entryHeight = bauds->view()->sizeHintForRow(0);
    // Both bounds together pin the height: with entries of 20 pixels, box and list must come to
    // between 141 and 160.
    EXPECT_LE(popup->height() + bauds->height(), 160);
    EXPECT_GT(popup->height() + bauds->height() + entryHeight, 160);
    EXPECT_EQ(bauds->view()->viewport()->height() % entryHeight, 0);
    EXPECT_TRUE(showsWholeEntriesOnly(*bauds->view()));
    bauds->hidePopup();
    // A short list is not stretched.
    QComboBox* parities = combo(Control::COM1校验位组合框);
    parities->showPopup();
    // Three entries give a list of exactly three rows, with no empty space below them.
    EXPECT_EQ(parities->view()->viewport()->height(), 3 * parities->view()->sizeHintForRow(0));
    parities->hidePopup();
}

TEST_F(UserInput, ItemChosenOnlyOnTheUsersConfirmedChoice) {
    QComboBox* ports = combo(Control::串口号组合框);
    std::vector<int> selectionAtEvent;
    onEvent = [&](WindowEvent event, std::optional<Control> control) {
        if (event == WindowEvent::itemChosen && control == Control::串口号组合框) {
            // Reads the selection during the event, so the test also proves that the new entry is
            // already selected when the handler runs.
            selectionAtEvent.push_back(ops.selectedIndex(Control::串口号组合框));
        }
    };
    // The program's selections raise nothing.
    ops.selectItem(Control::串口号组合框, 5);
    // Emptying and refilling changes the current entry too; a signal tied to every index change
    // would show up here.
    ops.clearItems(Control::串口号组合框);
    for (int n = 1; n <= 4; ++n) {
        ops.addItem(Control::串口号组合框, "COM" + std::to_string(n), n);
    }
    EXPECT_TRUE(selectionAtEvent.empty());

    // A click in the open list.
    ports->showPopup();
    QAbstractItemView* list = ports->view();
    // visualRect is in viewport coordinates, so the click goes to the viewport and not to the list
    // itself.
    const QRect third = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_FALSE(list->isVisible());
    ASSERT_EQ(selectionAtEvent, std::vector<int>{2});

    // The keyboard on the closed box.
    ports->setFocus();
    // Down moves from entry 2 to 3 without opening the list, and counts as a confirmed choice at
    // once.
    QTest::keyClick(ports, Qt::Key_Down);
    EXPECT_EQ(selectionAtEvent, (std::vector<int>{2, 3}));
    // Entry 3 is COM4, added with the value 4: index and value differ by one here, so a mix-up
    // would be noticed.
    EXPECT_EQ(ops.itemValue(Control::串口号组合框, ops.selectedIndex(Control::串口号组合框)), 4);
}

TEST_F(UserInput, ClicksAndTheSpaceBarRaiseClickedOnEnabledButtonsOnly) {
    auto* read = window->controlAs<QPushButton>(Control::读取按钮);
    QTest::mouseClick(read, Qt::LeftButton);
    read->setFocus();
    QTest::keyClick(read, Qt::Key_Space);
    EXPECT_EQ(count(WindowEvent::clicked, Control::读取按钮), 2);
    ops.setEnabled(Control::读取按钮, false);
    QTest::mouseClick(read, Qt::LeftButton);
    EXPECT_EQ(count(WindowEvent::clicked, Control::读取按钮), 2);
}

// A click comes from the mouse or the space bar only, and no button is the
// default: Enter neither clicks the focused button nor makes it the default.
TEST_F(UserInput, EnterClicksNoButtonAndNoneBecomesTheDefault) {
    // Starts in an edit box, where Enter would press a default button if the window had one.
    QLineEdit* poll = edit(Control::轮询间隔编辑框);
    poll->setFocus();
    QTest::keyClick(poll, Qt::Key_Return);
    QTest::keyClick(poll, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), window->control(Control::读取按钮));
    for (Control name : {Control::连接按钮, Control::读取按钮, Control::设置按钮}) {
        SCOPED_TRACE(std::string(controlName(name)));
        auto* button = window->controlAs<QPushButton>(name);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        // The keypad's Enter has a key code of its own, apart from Return, so both are tried.
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        // An autoDefault button can become the default merely by getting the focus, so both
        // properties are checked while it has it.
        EXPECT_FALSE(button->isDefault() || button->autoDefault());
    }
    // Counts clicks on whichever control, so that Enter in one place cannot press a button
    // elsewhere unseen.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const Event& e) { return e.first == WindowEvent::clicked; }),
              0);
}

}  // namespace
}  // namespace dm::qt::test
