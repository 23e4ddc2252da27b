// How the boxes are drawn: black on white, the two edit borders, and where the
// dropped list opens. Read from the pixels the widgets paint.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "qt_test_support.hpp"

namespace dm::qt::test {
namespace {

class WindowLook : public ::testing::Test, protected WindowFixture {
protected:
    void SetUp() override {
        window->showCentred();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    static QImage picture(QWidget* widget) {
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The darkest pixel of an area, by lightness.
    static int darkest(const QImage& image, const QRect& area) {
        int least = 255;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                least = std::min(least, image.pixelColor(x, y).lightness());
            }
        }
        return least;
    }
    static bool allWhite(const QImage& image, const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                if (image.pixelColor(x, y) != QColor(Qt::white)) {
                    return false;
                }
            }
        }
        return true;
    }
};

std::vector<Control> boxesOf(ControlKind kind) {
    std::vector<Control> boxes;
    for (const ControlLayout& layout : mainWindowControls()) {
        if (layout.kind == kind) {
            boxes.push_back(layout.control);
        }
    }
    return boxes;
}

// Inside the border and clear of where a text or the arrow would be drawn.
QRect fieldOf(QWidget* box) { return QRect(4, 4, box->width() / 2 - 8, box->height() - 8); }

TEST_F(WindowLook, EditBoxesAreWhiteAlsoTheDisabledVersionBox) {
    for (Control box : boxesOf(ControlKind::editBox)) {
        SCOPED_TRACE(std::string(controlName(box)));
        QWidget* edit = window->control(box);
        EXPECT_TRUE(allWhite(picture(edit), fieldOf(edit)));
    }
    EXPECT_FALSE(window->control(Control::版本号编辑框)->isEnabled());
}

TEST_F(WindowLook, ComboBoxesAreWhiteWithoutTheStylesGradient) {
    for (Control box : boxesOf(ControlKind::comboBox)) {
        SCOPED_TRACE(std::string(controlName(box)));
        ops.selectItem(box, -1);
        QWidget* combo = window->control(box);
        combo->clearFocus();  // a focused box shows its entry selected
        EXPECT_TRUE(allWhite(picture(combo), fieldOf(combo)));
    }
}

// Anti-aliased glyphs still reach black in their stems; the grey of a
// disabled text does not.
TEST_F(WindowLook, TextsAreBlackAlsoInTheDisabledVersionBox) {
    ops.setText(Control::版本号编辑框, "V1.00");
    ops.setText(Control::超时时间编辑框, "1000");
    ops.selectItem(Control::COM1波特率组合框, 3);
    for (Control box :
         {Control::版本号编辑框, Control::超时时间编辑框, Control::COM1波特率组合框}) {
        SCOPED_TRACE(std::string(controlName(box)));
        QWidget* widget = window->control(box);
        const QRect inner(3, 3, widget->width() * 2 / 3, widget->height() - 6);
        EXPECT_LE(darkest(picture(widget), inner), 40);
    }
}

TEST_F(WindowLook, TheVersionBoxTakesNoTypingOrSelection) {
    auto* version = window->controlAs<QLineEdit>(Control::版本号编辑框);
    ops.setText(Control::版本号编辑框, "V1.00");
    QTest::mouseDClick(version, Qt::LeftButton);
    QTest::keyClicks(version, "12");
    EXPECT_FALSE(version->hasSelectedText());
    EXPECT_EQ(ops.getText(Control::版本号编辑框), "V1.00");
}

// The sunken 3-D edge: two lines, dark above and left, light below and
// right; the thin border: one black line. Both around the white field.
TEST_F(WindowLook, EditBoxesDrawTheBorderTheLayoutNames) {
    for (Control box : boxesOf(ControlKind::editBox)) {
        SCOPED_TRACE(std::string(controlName(box)));
        QWidget* edit = window->control(box);
        const QImage image = picture(edit);
        const QPalette& colours = edit->palette();
        const int right = edit->width() - 1;
        const int bottom = edit->height() - 1;
        const int middle = edit->height() / 2;
        if (layoutOf(box).border == EditBorder::sunken3d) {
            EXPECT_EQ(image.pixelColor(0, 0).name(), colours.color(QPalette::Dark).name());
            EXPECT_EQ(image.pixelColor(0, middle).name(), colours.color(QPalette::Dark).name());
            EXPECT_EQ(image.pixelColor(1, 1).name(), colours.color(QPalette::Shadow).name());
            EXPECT_EQ(image.pixelColor(right, bottom).name(),
                      colours.color(QPalette::Light).name());
            EXPECT_EQ(image.pixelColor(right - 1, middle).name(),
                      colours.color(QPalette::Midlight).name());
            EXPECT_EQ(image.pixelColor(2, middle).name(), QColor(Qt::white).name());
        } else {
            for (const QPoint edge :
                 {QPoint(0, 0), QPoint(0, middle), QPoint(right, bottom), QPoint(right, middle)}) {
                EXPECT_EQ(image.pixelColor(edge).name(), QColor(Qt::black).name());
            }
            EXPECT_EQ(image.pixelColor(1, middle).name(), QColor(Qt::white).name());
            EXPECT_EQ(image.pixelColor(right - 1, 1).name(), QColor(Qt::white).name());
        }
    }
}

// Like the Win32 list: below the box, as wide as the box, box and list
// together no taller than the layout gives.
TEST_F(WindowLook, TheDroppedListOpensBelowTheBox) {
    const int dropHeight = mainWindowLayout().comboDropHeight;
    for (Control box :
         {Control::COM1波特率组合框, Control::COM3校验位组合框, Control::串口号组合框}) {
        SCOPED_TRACE(std::string(controlName(box)));
        auto* combo = window->controlAs<QComboBox>(box);
        ops.selectItem(box, 1);
        combo->showPopup();
        QWidget* popup = combo->view()->window();
        ASSERT_TRUE(popup->isVisible());
        const QPoint belowTheBox = combo->mapToGlobal(QPoint(0, combo->height()));
        EXPECT_EQ(popup->geometry().topLeft(), belowTheBox);
        EXPECT_EQ(popup->width(), combo->width());
        EXPECT_LE(combo->height() + popup->height(), dropHeight);
        combo->hidePopup();
    }
}

}  // namespace
}  // namespace dm::qt::test
