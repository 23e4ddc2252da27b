#include "edit_box.hpp"

#include <QPainter>

#include "edit_border.hpp"

namespace dm::qt {

EditBox::EditBox(EditBorder border, QWidget* parent) : QLineEdit(parent), border_(border) {
    setFrame(false);
    const int width = borderWidth(border);
    setTextMargins(width, width, width, width);
}

void EditBox::paintEvent(QPaintEvent* event) {
    {
        // The field in the base colour of the box's state, so that a
        // disabled box stays white too.
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
    }
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    drawBorder(painter, rect(), border_, palette());
}

}  // namespace dm::qt
