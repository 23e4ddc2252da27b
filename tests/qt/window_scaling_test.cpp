// The window under Qt's own high-DPI scaling (QT_SCALE_FACTOR, which CTest
// sets to 1, 1.5 and 2 for three runs of this program): the layout's
// geometry stays in logical pixels, and Qt draws it at factor times as many
// device pixels, fonts included.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QWindow>
#include <cmath>

#include "qt_test_support.hpp"

namespace dm::qt::test {
namespace {

double expectedFactor() {
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    return factor ? std::atof(factor) : 1.0;
}

// Device pixels of a logical length: Qt multiplies and rounds to nearest.
int scaled(int logical) { return static_cast<int>(std::lround(logical * expectedFactor())); }

QSize scaled(const QSize& logical) { return {scaled(logical.width()), scaled(logical.height())}; }

// Rows of an image that hold a pixel darker than the background.
int inkHeight(const QImage& image) {
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    return top < 0 ? 0 : bottom - top + 1;
}

class WindowScaling : public ::testing::Test, protected WindowFixture {
protected:
    void SetUp() override {
        window->showCentred();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

TEST_F(WindowScaling, QtScalesByTheFactorItWasGiven) {
    EXPECT_DOUBLE_EQ(window->devicePixelRatioF(), expectedFactor());
    EXPECT_DOUBLE_EQ(window->windowHandle()->devicePixelRatio(), expectedFactor());
}

// The outer size stays the layout's in logical pixels; the client area that
// the frame leaves is drawn at factor times its device pixels.
TEST_F(WindowScaling, TheClientAreaIsTheLayoutsTimesTheFactor) {
    const WindowLayout& layout = mainWindowLayout();
    EXPECT_EQ(window->frameGeometry().size(), QSize(layout.outerWidth, layout.outerHeight));
    const QPixmap client = window->grab();
    EXPECT_EQ(client.size(), scaled(window->size()));
    EXPECT_EQ(client.deviceIndependentSize().toSize(), window->size());
}

TEST_F(WindowScaling, EveryControlsRectangleScalesWithIt) {
    for (const ControlLayout& layout : mainWindowControls()) {
        SCOPED_TRACE(std::string(controlName(layout.control)));
        QWidget* widget = window->control(layout.control);
        const Rect& g = layout.geometry;
        EXPECT_EQ(widget->geometry(), QRect(g.x, g.y, g.width, g.height));
        EXPECT_EQ(widget->grab().size(), QSize(scaled(g.width), scaled(g.height)));
    }
}

// The frames' outlines where the scaled layout puts them, in the window's
// device pixels.
TEST_F(WindowScaling, TheFramesOutlinesLieAtTheScaledPositions) {
    const QImage image = window->grab().toImage();
    for (Control frame : {Control::外形框1, Control::外形框2}) {
        SCOPED_TRACE(std::string(controlName(frame)));
        const Rect& g = layoutOf(frame).geometry;
        const QPoint topLeft(scaled(g.x), scaled(g.y));
        const QPoint bottomRight(scaled(g.x + g.width) - 1, scaled(g.y + g.height) - 1);
        EXPECT_EQ(image.pixelColor(topLeft).name(), QColor(Qt::black).name());
        EXPECT_EQ(image.pixelColor(bottomRight).name(), QColor(Qt::black).name());
        EXPECT_NE(image.pixelColor(topLeft - QPoint(1, 1)).name(), QColor(Qt::black).name());
    }
}

// The widths of a frame line's runs from one side of a control inward: the
// outer line's and the inner one's, by their colours.
struct LineWidths {
    int outer = 0;
    int inner = 0;
};

LineWidths widthsFrom(const QImage& image, QPoint at, QPoint inward, const QColor& outer,
                      const QColor& inner) {
    LineWidths widths;
    const auto runOf = [&](const QColor& colour) {
        int run = 0;
        while (image.valid(at) && image.pixel(at) == colour.rgb() && run < 20) {
            at += inward;
            ++run;
        }
        return run;
    };
    widths.outer = runOf(outer);
    widths.inner = inner.isValid() ? runOf(inner) : 0;
    return widths;
}

// Every line of an outline or a border is equally wide on its four sides,
// and as wide as the scaled layout makes it, rounded to whole device pixels.
TEST_F(WindowScaling, EveryOutlineIsEquallyWideOnItsFourSides) {
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const ControlLayout& layout : mainWindowControls()) {
        const bool frame = layout.kind == ControlKind::groupFrame;
        const EditBorder border =
            layout.kind == ControlKind::comboBox ? EditBorder::sunken3d : layout.border;
        QWidget* widget = window->control(layout.control);
        if (!widget->isVisible() || (!frame && border == EditBorder::none)) {
            continue;
        }
        SCOPED_TRACE(std::string(controlName(layout.control)));
        const QPoint origin = widget->mapTo(window.get(), QPoint(0, 0));
        const QRect device(scaled(origin.x()), scaled(origin.y()), scaled(widget->width()),
                           scaled(widget->height()));
        const QPoint middle = device.center();
        const QPalette& colours = widget->palette();
        const bool sunken = border == EditBorder::sunken3d;
        const QColor black(Qt::black);
        const QColor topLeft = sunken ? colours.color(QPalette::Dark) : black;
        const QColor topLeftInner = sunken ? colours.color(QPalette::Shadow) : QColor();
        const QColor bottomRight = sunken ? colours.color(QPalette::Light) : black;
        const QColor bottomRightInner = sunken ? colours.color(QPalette::Midlight) : QColor();
        const LineWidths sides[] = {
            widthsFrom(image, {middle.x(), device.top()}, {0, 1}, topLeft, topLeftInner),
            widthsFrom(image, {device.left(), middle.y()}, {1, 0}, topLeft, topLeftInner),
            widthsFrom(image, {middle.x(), device.bottom()}, {0, -1}, bottomRight,
                       bottomRightInner),
            widthsFrom(image, {device.right(), middle.y()}, {-1, 0}, bottomRight,
                       bottomRightInner)};
        const char* const sideNames[] = {"top", "left", "bottom", "right"};
        for (int side = 0; side < 4; ++side) {
            EXPECT_EQ(sides[side].outer, scaled(1)) << sideNames[side];
            EXPECT_EQ(sides[side].inner, sunken ? scaled(2) - scaled(1) : 0) << sideNames[side];
        }
    }
}

// The lists drop to the layout's height and no further, and show whole
// entries only, in an outline as even as the window's, at every scale.
TEST_F(WindowScaling, DroppedListsShowWholeEntriesWithinTheLayoutsHeight) {
    const int dropHeight = mainWindowLayout().comboDropHeight;
    for (const Control box :
         {Control::COM1波特率组合框, Control::COM2校验位组合框, Control::串口号组合框}) {
        SCOPED_TRACE(std::string(controlName(box)));
        auto* combo = window->controlAs<QComboBox>(box);
        combo->setCurrentIndex(combo->count() - 1);  // scrolled to the end
        combo->showPopup();
        QWidget* popup = combo->view()->window();
        ASSERT_TRUE(popup->isVisible());
        const int entryHeight = combo->view()->sizeHintForRow(0);
        const int listHeight = combo->view()->viewport()->height();
        EXPECT_EQ(listHeight % entryHeight, 0);
        EXPECT_TRUE(showsWholeEntriesOnly(*combo->view()));
        const int shown = listHeight / entryHeight;
        EXPECT_LE(combo->height() + popup->height(), dropHeight);
        if (shown < combo->count()) {
            EXPECT_GT(combo->height() + popup->height() + entryHeight, dropHeight);
        }
        EXPECT_EQ(popup->windowHandle()->devicePixelRatio(), expectedFactor());
        // Its outline too is equally wide on the four sides.
        const QImage list = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint middle = list.rect().center();
        const QColor black(Qt::black);
        const QColor none;
        for (const LineWidths& side :
             {widthsFrom(list, {middle.x(), 0}, {0, 1}, black, none),
              widthsFrom(list, {0, middle.y()}, {1, 0}, black, none),
              widthsFrom(list, {middle.x(), list.height() - 1}, {0, -1}, black, none),
              widthsFrom(list, {list.width() - 1, middle.y()}, {-1, 0}, black, none)}) {
            EXPECT_EQ(side.outer, scaled(1));
        }
        combo->hidePopup();
    }
}

// A text drawn by the window against the same text drawn at factor 1 in the
// same font: its glyphs are factor times as tall.
TEST_F(WindowScaling, FontsScaleWithIt) {
    auto* hint = window->controlAs<QLabel>(Control::连接提示);
    QImage unscaled(hint->size(), QImage::Format_RGB32);
    unscaled.fill(Qt::white);
    {
        QPainter painter(&unscaled);
        painter.setFont(hint->font());
        painter.setPen(Qt::black);
        painter.drawText(unscaled.rect(), Qt::AlignLeft | Qt::AlignVCenter, hint->text());
    }
    QImage shown = hint->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The red text, read by its darkness against the face colour.
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            shown.setPixelColor(x, y, c.red() > 200 && c.green() < 120 ? Qt::black : Qt::white);
        }
    }
    const int atOne = inkHeight(unscaled);
    ASSERT_GT(atOne, 8);
    EXPECT_NEAR(inkHeight(shown), atOne * expectedFactor(), 2.0 * expectedFactor());
}

}  // namespace
}  // namespace dm::qt::test
