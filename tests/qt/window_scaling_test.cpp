// The window under Qt's own high-DPI scaling (QT_SCALE_FACTOR, which CTest
// sets to 1, 1.5 and 2 for three runs of this program): the layout's
// geometry stays in logical pixels, and Qt draws it at factor times as many
// device pixels, fonts included.
#include <gtest/gtest.h>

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
