#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "control_factory.hpp"
#include "win32_api.hpp"
#include "window/program_main.hpp"
#include "window/window_operations.hpp"
#include "window_focus.hpp"

namespace dm::win32 {

// The main window on Win32 controls, built from the layout table. Its
// controls' notifications become the window events of the logic:
// BN_CLICKED → clicked, EN_CHANGE → textChanged (one per setText, raised by
// setText itself), CBN_DROPDOWN → listAboutToDropDown, and the user's
// confirmed choice in a list → itemChosen. Lives on the window thread.
// Drawn at its monitor's DPI: the layout table scaled by dpi / 96 when it is
// created and again when it moves to a monitor of another DPI. The keyboard
// focus is kept on its controls (WindowFocus): on the port list at the
// start, back on the control that had it when a click's handler, the whole
// exchange, has returned, and after a message box.
class Win32Window final : public WindowOperations {
public:
    explicit Win32Window(HINSTANCE instance);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window and every control, raises `created` (which runs to
    // completion), then shows the window centred on the screen. false: the
    // window or a control could not be created; nothing is left behind.
    bool create(WindowEventSink events);
    // Destroys the window as closing it would.
    void destroy();

    // One message of the window thread's loop: the dialog keys (Tab moves the
    // focus, into the frames too), or else translated and dispatched.
    void dispatch(MSG& message);

    HWND handle() const { return window_; }
    int dpi() const { return dpi_; }
    HWND controlHandle(Control control) const { return controls_[indexOf(control)].handle; }

    // WindowOperations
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

private:
    struct ControlState {
        HWND handle = nullptr;
        // Edit boxes: the text the logic set last, given back byte for byte
        // until the user changes the box.
        Text textSet;
        bool changedByUser = false;
        int ownChangesToIgnore = 0;
        // Combo boxes: the entries' GBK texts and values, in list order.
        std::vector<std::pair<Text, std::int32_t>> entries;
        // The list's notifications of one user action, settled once they
        // are all in (see onListNotification).
        bool choiceConfirmed = false;
        bool choiceCancelled = false;
        bool choiceSettlePosted = false;
    };

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onCommand(int id, int notification);
    void onListNotification(Control box, int notification);
    void settleChoice(Control box);
    LRESULT colourOf(HDC context, HWND control);
    void raise(WindowEvent event, std::optional<Control> control = std::nullopt);
    HWND usableHandle(Control control) const;
    SIZE outerSizeAt(int dpi) const;
    void placeControlsAt(int dpi);
    void onDpiChanged(int dpi, const RECT& suggested);
    void centreOnScreen();
    void forgetControls();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    std::array<ControlState, controlCount> controls_{};
    FontSet fonts_;
    WindowFocus focus_;
    int dpi_ = 96;
    WindowEventSink events_;
    bool createdRaised_ = false;
    std::atomic<bool> exists_{false};
};

}  // namespace dm::win32
