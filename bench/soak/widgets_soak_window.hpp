#pragma once

#include <QTimer>

#include "qt_main_window.hpp"
#include "soak_cycles.hpp"

namespace dm::soak {

// The shipped widgets window, driven through its widgets' own signals: a
// combo box's confirmed choice, an edit's text, a button's click. A message
// box, which would wait for a user, is closed at once and counted.
class WidgetsSoakWindow final : public SoakWindow {
public:
    explicit WidgetsSoakWindow(qt::QtMainWindow& window);

    bool connect(std::int32_t comNumber);

    void show(const Values& values) override;
    Values shown() const override;
    void click(Control button) override;
    bool healthy() const override;

private:
    void choose(Control box, int index);

    qt::QtMainWindow& window_;
    QTimer messageWatch_;
    int messages_ = 0;
};

}  // namespace dm::soak
