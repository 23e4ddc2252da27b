#pragma once

#include <QLineEdit>

#include "window/layout_table.hpp"

namespace dm::qt {

// A single-line edit box with one of the layout's borders around its field,
// in place of the style's own frame. No Q_OBJECT: it adds no signals, and moc
// cannot read the control list that layout_table.hpp includes.
class EditBox final : public QLineEdit {
public:
    EditBox(EditBorder border, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditBorder border_;
};

}  // namespace dm::qt
