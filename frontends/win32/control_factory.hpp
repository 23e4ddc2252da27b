#pragma once

#include <map>
#include <optional>

#include "win32_api.hpp"
#include "window/controls.hpp"
#include "window/layout_table.hpp"

namespace dm::win32 {

// Control identifiers: the control's position in the layout, offset so that
// no identifier collides with IDOK/IDCANCEL.
int controlId(Control control);
std::optional<Control> controlOfId(int id);

// The fonts of the window, one per pixel height, created on first use and
// deleted with the set.
class FontSet {
public:
    explicit FontSet(TextView faceGbk) : face_(faceGbk) {}
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    HFONT ofPixelHeight(int characterHeight);

private:
    TextView face_;
    std::map<int, HFONT> fonts_;
};

// Creates one control of the layout table as a child of `parent`, with its
// styles, text, list entries, state, and its place and font at that DPI.
HWND createControl(const ControlLayout& layout, const WindowLayout& window, HWND parent,
                   HINSTANCE instance, FontSet& fonts, int dpi);

// Gives a control its place, size and font at that DPI: the layout table's,
// scaled (dpi_scaling.hpp).
void placeControl(HWND control, const ControlLayout& layout, const WindowLayout& window,
                  FontSet& fonts, int dpi);

// 0xRRGGBB as a Windows COLORREF.
COLORREF toColorRef(Colour colour);

}  // namespace dm::win32
