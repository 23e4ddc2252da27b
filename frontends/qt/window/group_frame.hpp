#pragma once

#include <QWidget>

namespace dm::qt {

// A group frame: a 1-pixel solid black outline around a transparent inside.
// Its controls are its children, so it clips them as the layout requires.
class GroupFrame final : public QWidget {
    Q_OBJECT
public:
    explicit GroupFrame(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace dm::qt
