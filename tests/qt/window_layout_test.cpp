// The widget tree against the layout table.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTest>

#include "qt_test_support.hpp"
#include "support/literals.hpp"

namespace dm::qt::test {
namespace {

// Holds the built window against the layout table: first the properties of each widget, then
// single promises about fonts, visibility and the window frame, and last what is really painted or
// clipped. The window is built but not yet shown when a test begins. Tests that depend on
// visibility, the frame or the screen position therefore call showCentred() first, and wait for
// exposure where the desktop has a part in the result.
class WindowLayout : public ::testing::Test, protected WindowFixture {};

TEST_F(WindowLayout, EveryControlHasItsParentGeometryStateAndFont) {
    for (const ControlLayout& layout : mainWindowControls()) {
        SCOPED_TRACE(std::string(controlName(layout.control)));
        QWidget* widget = window->control(layout.control);
        ASSERT_NE(widget, nullptr);
        // A control without a parent in the table lies directly in the window. The parent matters
        // for the geometry below, which is relative to it.
        QWidget* parent = layout.parent ? window->control(*layout.parent) : window.get();
        EXPECT_EQ(widget->parentWidget(), parent);
        const Rect& g = layout.geometry;
        EXPECT_EQ(widget->geometry(), QRect(g.x, g.y, g.width, g.height));
        // isHidden() is the widget's own flag. isVisible() would be false for every control here,
        // since the window has not been shown.
        EXPECT_EQ(widget->isHidden(), !layout.visible);
        EXPECT_EQ(widget->isEnabled(), layout.enabled);
        // pixelSize() is -1 for a font that was set in points, so this also proves that the size
        // does not depend on the screen's resolution.
        EXPECT_EQ(widget->font().pixelSize(), layout.fontPixelHeight);
        // Only the first family has to be the layout's; others may follow it. value(0) gives an
        // empty string, not a crash, if there is none.
        EXPECT_EQ(widget->font().families().value(0), qs(mainWindowLayout().fontFace));
        EXPECT_FALSE(widget->font().bold() || widget->font().italic() ||
                     widget->font().underline() || widget->font().strikeOut());
        const bool takesFocus = widget->focusPolicy() != Qt::NoFocus;
        // Labels and frames must stay out of the Tab order; all other kinds take part, and
        // disabled boxes keep their policy as well.
        const bool shouldTakeFocus =
            layout.kind != ControlKind::label && layout.kind != ControlKind::groupFrame;
        EXPECT_EQ(takesFocus, shouldTakeFocus);
    }
}

TEST_F(WindowLayout, TextsListsAndStylesFollowTheTable) {
    for (const ControlLayout& layout : mainWindowControls()) {
        SCOPED_TRACE(std::string(controlName(layout.control)));
        QWidget* widget = window->control(layout.control);
        // The table packs a colour as 0xRRGGBB: 0xFF0000 becomes (255, 0, 0).
        const QColor textColour((layout.textColour >> 16) & 0xFF, (layout.textColour >> 8) & 0xFF,
                                layout.textColour & 0xFF);
        // Each case first checks the widget's class. A failed ASSERT leaves the whole test, so the
        // controls after it are not looked at.
        switch (layout.kind) {
            case ControlKind::label: {
                auto* label = qobject_cast<QLabel*>(widget);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), qs(layout.text));
                // Plain text keeps Qt from guessing at markup, so the table's text appears
                // character by character.
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
                EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
                EXPECT_EQ(label->palette().color(QPalette::WindowText), textColour);
                break;
            }
            case ControlKind::editBox: {
                auto* edit = qobject_cast<QLineEdit*>(widget);
                ASSERT_NE(edit, nullptr);
                EXPECT_EQ(edit->text(), qs(layout.text));
                // The mask removes the vertical part of the alignment, which the table does not
                // describe.
                EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask,
                          layout.centred ? Qt::AlignHCenter : Qt::AlignLeft);
                EXPECT_FALSE(edit->isReadOnly());
                EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
                EXPECT_EQ(edit->palette().color(QPalette::Active, QPalette::Base),
                          QColor(Qt::white));
                // Without a named group this reads the palette's current one, which for a disabled
                // box is the disabled group; so that box must have black text too.
                EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::black));
                break;
            }
            case ControlKind::comboBox: {
                auto* combo = qobject_cast<QComboBox*>(widget);
                ASSERT_NE(combo, nullptr);
                EXPECT_FALSE(combo->isEditable());
                // Has to be an ASSERT: the loop indexes the table's entries by the widget's count
                // and would run past their end if the list were longer.
                ASSERT_EQ(combo->count(), static_cast<int>(layout.entries.size()));
                for (int i = 0; i < combo->count(); ++i) {
                    EXPECT_EQ(combo->itemText(i), qs(layout.entries[i].text));
                    // Text and value are also read back through `ops`, the way the program reads
                    // them, and not from the widget alone.
                    EXPECT_EQ(ops.itemValue(layout.control, i), layout.entries[i].value);
                    EXPECT_EQ(ops.itemText(layout.control, i), layout.entries[i].text);
                }
                EXPECT_EQ(combo->currentIndex(), layout.initialSelection);
                EXPECT_EQ(combo->palette().color(QPalette::Base), QColor(Qt::white));
                break;
            }
            case ControlKind::button: {
                auto* button = qobject_cast<QPushButton*>(widget);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), qs(layout.text));
                EXPECT_FALSE(button->isDefault() || button->autoDefault());
                break;
            }
            case ControlKind::checkBox: {
                auto* check = qobject_cast<QCheckBox*>(widget);
                ASSERT_NE(check, nullptr);
                EXPECT_EQ(check->text(), qs(layout.text));
                EXPECT_EQ(check->isChecked(), layout.checked);
                EXPECT_EQ(check->palette().color(QPalette::WindowText), textColour);
                break;
            }
            case ControlKind::groupFrame:
                // A frame that filled its background would cover the window's face, which has to
                // show through it.
                EXPECT_FALSE(widget->autoFillBackground());
                break;
        }
    }
}

// Written as plain numbers and not taken from the table, so that a wrong entry in the table itself
// is noticed as well.
TEST_F(WindowLayout, HintIsPureRedAtThirteenPixels) {
    QWidget* hint = window->control(Control::连接提示);
    EXPECT_EQ(hint->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(hint->font().pixelSize(), 13);
    EXPECT_EQ(window->control(Control::回车换行选择框)->font().pixelSize(), 13);
    EXPECT_EQ(window->control(Control::发送按钮)->font().pixelSize(), 15);
}

// The window is shown first, because before that isVisible() is false for everything and the loop
// would prove nothing. The two visible controls at the end guard against the same mistake.
TEST_F(WindowLayout, HiddenControlsExistButAreNeverSeen) {
    window->showCentred();
    for (Control hidden : {Control::COM4波特率标签, Control::COM4波特率组合框,
                           Control::COM4校验位标签, Control::COM4校验位组合框, Control::外形框7,
                           Control::发送按钮, Control::发送数据文本框, Control::接收数据文本框}) {
        SCOPED_TRACE(std::string(controlName(hidden)));
        EXPECT_FALSE(window->control(hidden)->isVisible());
    }
    EXPECT_TRUE(window->control(Control::COM3校验位组合框)->isVisible());
    EXPECT_TRUE(window->control(Control::连接按钮)->isVisible());
}

TEST_F(WindowLayout, TheTextsRenderInACjkFont) {
    const QFontMetrics metrics(window->control(Control::连接提示)->font());
    // The fullwidth colon is included because a font can have ideographs and still lack the
    // punctuation that goes with them.
    for (char32_t c : {U'连', U'接', U'仪', U'：'}) EXPECT_TRUE(metrics.inFontUcs4(c));
}

TEST_F(WindowLayout, WindowIsFixedCentredWithMinimiseButNoMaximise) {
    EXPECT_EQ(window->windowTitle(), qs(literal::windowCaption));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);
    window->showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // This is the outer size, title bar and borders included, which is settled only once the
    // window is on screen; hence the wait before it.
    EXPECT_EQ(window->frameGeometry().size(), QSize(590, 436));
    // Equal limits are what makes the window fixed: the user has no size to drag it to.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // The available area leaves out panels and task bars, so the window is centred in what
    // remains.
    const QRect screen = window->screen()->availableGeometry();
    // QRect::center() rounds to whole pixels: 590 pixels from x = 0 have their centre at 294, not
    // 294.5. One pixel of difference is therefore allowed.
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - screen.center().y()), 1);
}

TEST_F(WindowLayout, FramesDrawABlackOutlineAndLetTheFaceShowThrough) {
    window->showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage image = window->grab().toImage();
    const QColor face = window->palette().color(QPalette::Window);
    for (Control frame : {Control::外形框1, Control::外形框2}) {
        SCOPED_TRACE(std::string(controlName(frame)));
        // geometry() is relative to the parent, so this rectangle fits the window's picture only
        // for a frame that lies directly in the window.
        const QRect r = window->control(frame)->geometry();
        EXPECT_EQ(image.pixelColor(r.topLeft()), QColor(Qt::black));
        // QRect's right and bottom are inclusive, so this is the last pixel of the frame itself
        // and not the one beyond it.
        EXPECT_EQ(image.pixelColor(r.bottomRight()), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(r.center().x(), r.top()), QColor(Qt::black));
        // Just inside the outline, where no control lies.
        EXPECT_EQ(image.pixelColor(r.left() + 3, r.top() + 3), face);
    }
}

TEST_F(WindowLayout, FramesClipTheirControls) {
    window->showCentred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget* frame = window->control(Control::外形框2);
    QWidget* button = window->control(Control::连接按钮);
    // Pushed half out of its frame, the button is seen only inside it.
    button->move(frame->width() - button->width() / 2, button->y());
    // visibleRegion() is in the button's own coordinates; moving it by the button's position makes
    // it comparable with the frame's rectangle.
    const QRect seen = button->visibleRegion().boundingRect().translated(button->pos());
    EXPECT_TRUE(frame->rect().contains(seen));
    EXPECT_EQ(seen.width(), button->width() - button->width() / 2);
}

TEST_F(WindowLayout, ListEntriesAreOnePixelTallerThanTheDefault) {
    auto* combo = window->controlAs<QComboBox>(Control::COM1波特率组合框);
    QStyleOptionViewItem option;
    option.initFrom(combo->view());
    // The delegates get the same option and index, with the box's own font, so the one pixel of
    // difference can only come from the delegate.
    option.font = combo->font();
    const QModelIndex index = combo->model()->index(0, 0);
    QStyledItemDelegate plain;
    EXPECT_EQ(combo->itemDelegate()->sizeHint(option, index).height(),
              plain.sizeHint(option, index).height() + 1);
}

}  // namespace
}  // namespace dm::qt::test
