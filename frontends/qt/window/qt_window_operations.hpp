#pragma once

#include <QPointer>
#include <QString>
#include <array>
#include <atomic>
#include <functional>

#include "qt_main_window.hpp"
#include "window/window_operations.hpp"

class QComboBox;
class QLineEdit;

namespace dm::qt {

// The window operations over the Qt widgets. Texts are GBK on the logic's
// side and converted only here. Before the window is attached and after it
// has been detached every operation does nothing (and reads give "", -1).
class QtWindowOperations final : public WindowOperations {
public:
    // The window exists from here on.
    void attach(QtMainWindow* window);
    // The window is being destroyed: the logic sees no window any more.
    void detach();

    void setText(Control box, const Text& text) override;
    Text getText(Control box) const override;
    void setCaption(Control button, const Text& caption) override;
    void setEnabled(Control control, bool enabled) override;
    void selectItem(Control box, std::int32_t index) override;
    std::int32_t selectedIndex(Control box) const override;
    Text itemText(Control box, std::int32_t index) const override;
    std::int32_t itemValue(Control box, std::int32_t index) const override;
    void clearItems(Control box) override;
    std::int32_t addItem(Control box, const Text& text, std::int32_t value) override;
    void showMessage(const Text& text) override;
    bool windowExists() const override { return exists_.load(); }

    // Operations other than windowExists called after the window was
    // destroyed: the logic must make none (they do nothing).
    int callsAfterDestruction() const { return callsAfterDestruction_; }

    // The tooltip of a port list entry, from its COM number: where the
    // number leads on this system (COM103 is /dev/ttyUSB3).
    std::function<QString(std::int32_t comNumber)> portToolTip;

private:
    // The last text the logic set in a box, and the form the box shows of it.
    // getText gives back the logic's bytes while the box still shows exactly
    // that form, so that texts which do not survive GBK -> UTF-8 -> GBK (a
    // reply cut in the middle of a character) still read back byte for byte.
    struct SetText {
        Text gbk;
        QString shown;
        bool valid = false;
    };

    // The window, or none once it is gone (counting the call).
    QtMainWindow* usable() const;
    QLineEdit* edit(Control box) const;
    QComboBox* combo(Control box) const;

    QPointer<QtMainWindow> window_;
    std::atomic<bool> exists_{false};
    bool gone_ = false;
    mutable int callsAfterDestruction_ = 0;
    std::array<SetText, controlCount> lastSet_{};
};

}  // namespace dm::qt
