#pragma once

#include <functional>
#include <optional>

#include "window/control_model.hpp"
#include "window/program_main.hpp"
#include "window/window_operations.hpp"

namespace dm::web {

class WebEventPump;

// The window as the engine holds it: the controls' state in the core's
// ControlModel, each change drawn by the page, the page's user events turned
// into the window's events. Message boxes are page-modal: the page covers
// the window until its button is pressed, while bytes go on being handled.
class WebWindow final : public WindowOperations {
public:
    explicit WebWindow(WebEventPump& pump);

    // Draws the window from the layout table, then raises `created`.
    void load(WindowEventSink events);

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
    bool windowExists() const override { return exists_; }

    // The page's user events.
    void userEdited(Control box, const Text& text);
    void userClicked(Control control);
    void userDropping(Control box);
    void userChose(Control box, std::int32_t index);
    void userToggled(Control checkBox, bool checked);
    void messageAnswered() { answered_ = true; }
    void pageClosing();

private:
    void raise(WindowEvent event, std::optional<Control> control);
    void drawItems(Control box);

    WebEventPump& pump_;
    ControlModel model_;
    WindowEventSink events_;
    bool exists_ = false;
    bool answered_ = false;
    int messagesShown_ = 0;
};

}  // namespace dm::web
