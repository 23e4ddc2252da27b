/*
 * Turns entries of the layout table into Win32 child windows. createControl picks class and
 * styles, creates the window, fills a combo box's list, then leaves position, font and list height
 * to placeControl and finally installs the subclasses its kind needs. placeControl also works
 * alone on an existing control, for instance at another DPI. Fonts come from the shared FontSet,
 * which must outlive the controls using them.
 */
#include "control_factory.hpp"

#include <algorithm>
#include <string>

#include "black_disabled_edit.hpp"
#include "dpi_scaling.hpp"
#include "dropped_list_height.hpp"
#include "edit_filter.hpp"
#include "group_frame.hpp"
#include "plain_push_button.hpp"
#include "wide_text.hpp"

namespace dm::win32 {
namespace {

constexpr int firstControlId = 1000;

struct WindowStyle {
    const wchar_t* className;
    DWORD style;
    DWORD extendedStyle;
};

DWORD editStyle(const ControlLayout& layout) {
    // ES_AUTOHSCROLL lets typing go on past the right edge; without it, input stops at the box's
    // width.
    DWORD style = WS_TABSTOP | ES_AUTOHSCROLL | (layout.centred ? ES_CENTER : ES_LEFT);
    if (layout.border == EditBorder::thin) {
        style |= WS_BORDER;
    }
    return style;
}

WindowStyle styleOf(const ControlLayout& layout) {
    switch (layout.kind) {
        case ControlKind::label:
            // SS_CENTERIMAGE centres a single line vertically; SS_NOPREFIX
            // draws "&" as itself.
            return {L"STATIC", SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, 0};
        case ControlKind::editBox:
            // The thin border is an ordinary style, set in editStyle, while the sunken one exists
            // only as an extended style.
            return {L"EDIT", editStyle(layout),
                    layout.border == EditBorder::sunken3d ? DWORD{WS_EX_CLIENTEDGE} : DWORD{0}};
        case ControlKind::comboBox:
            return {L"COMBOBOX", WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS, 0};
        case ControlKind::button:
            return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, 0};
        case ControlKind::checkBox:
            return {L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFT | BS_VCENTER, 0};
        case ControlKind::groupFrame:
            // WS_EX_CONTROLPARENT lets dialog-style Tab navigation step into controls inside the
            // frame, and WS_CLIPCHILDREN keeps the frame's own painting off them.
            return {groupFrameClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    }
    return {L"STATIC", 0, 0};
}

void fillList(HWND combo, const ControlLayout& layout) {
    for (const ListEntry& entry : layout.entries) {
        const auto index = SendMessageW(combo, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(gbkToWide(entry.text).c_str()));
        // Attached at the index CB_ADDSTRING returned, so text and value stay paired wherever the
        // entry landed.
        SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), entry.value);
    }
    // An initial selection of -1 leaves the box with nothing selected.
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(layout.initialSelection), 0);
}

// The toolkit's combo box height is box and dropped list together.
int heightOf(const ControlLayout& layout, const WindowLayout& window, int dpi) {
    // With a box of 20, a drop height of 200 and 144 DPI, a combo box gets max(30, 300) = 300, any
    // other kind 30.
    const int height = scaledForDpi(layout.geometry.height, dpi);
    return layout.kind == ControlKind::comboBox
               ? std::max(height, scaledForDpi(window.comboDropHeight, dpi))
               : height;
}

}  // namespace

int controlId(Control control) { return firstControlId + static_cast<int>(indexOf(control)); }

// Casts the offset straight back, so the round trip with controlId holds only while indexOf gives
// the enumerator's own value. Identifier 1003 gives the control at position 3; one outside the
// range gives none.
std::optional<Control> controlOfId(int id) {
    if (id < firstControlId || id >= firstControlId + static_cast<int>(controlCount)) {
        return std::nullopt;
    }
    return static_cast<Control>(id - firstControlId);
}

// WM_SETFONT does not hand a font over to the control, so deleting it falls to the set.
FontSet::~FontSet() {
    for (const auto& [height, font] : fonts_) {
        DeleteObject(font);
    }
}

HFONT FontSet::ofPixelHeight(int characterHeight) {
    auto found = fonts_.find(characterHeight);
    if (found != fonts_.end()) {
        return found->second;
    }
    // A negative height asks for that character height (the em), not the
    // cell height.
    HFONT font =
        CreateFontW(-characterHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                    DEFAULT_PITCH | FF_DONTCARE, gbkToWide(face_).c_str());
    // A null from a failed creation is stored too and not retried; WM_SETFONT then falls back to
    // the system font.
    fonts_.emplace(characterHeight, font);
    return font;
}

HWND createControl(const ControlLayout& layout, const WindowLayout& window, HWND parent,
                   HINSTANCE instance, FontSet& fonts, int dpi) {
    const WindowStyle kind = styleOf(layout);
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | kind.style;
    style |= layout.visible ? WS_VISIBLE : 0;
    style |= layout.enabled ? 0 : WS_DISABLED;
    const Rect area = scaledForDpi(layout.geometry, dpi);
    // For a child window the menu argument carries the control identifier, which comes back in
    // WM_COMMAND.
    HWND control =
        CreateWindowExW(kind.extendedStyle, kind.className, gbkToWide(layout.text).c_str(), style,
                        area.x, area.y, area.width, heightOf(layout, window, dpi), parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(layout.control))),
                        instance, nullptr);
    if (control == nullptr) {
        return nullptr;
    }
    if (layout.kind == ControlKind::comboBox) {
        fillList(control, layout);
    }
    placeControl(control, layout, window, fonts, dpi);
    if (layout.kind == ControlKind::checkBox) {
        SendMessageW(control, BM_SETCHECK, layout.checked ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    if (layout.kind == ControlKind::button) {
        installPlainPushButton(control);
    }
    if (layout.kind == ControlKind::editBox) {
        SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // 0: as long as the box can hold
        // Goes in before the painting subclass, which then sits outside it and passes on what it
        // does not paint. The filter keeps the previous procedure in the box's user data, so
        // nothing else may use that slot.
        if (layout.digitFilter) {
            installDigitFilter(control);
        }
        // Decided once, from the state in the table: a box that starts enabled does not get this
        // painting when disabled later.
        if (!layout.enabled) {
            installBlackDisabledText(control, layout.border == EditBorder::thin);
        }
    }
    return control;
}

void placeControl(HWND control, const ControlLayout& layout, const WindowLayout& window,
                  FontSet& fonts, int dpi) {
    const Rect area = scaledForDpi(layout.geometry, dpi);
    SetWindowPos(control, nullptr, area.x, area.y, area.width, heightOf(layout, window, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    const HFONT font = fonts.ofPixelHeight(fontHeightForDpi(layout.fontPixelHeight, dpi));
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (layout.kind == ControlKind::comboBox) {
        // After the font, which sets the default entry height.
        const auto entryHeight = SendMessageW(control, CB_GETITEMHEIGHT, 0, 0);
        // Setting the font has just reset the entry height, so the extra does not pile up over
        // repeated calls: 16 plus 4 gives 20 each time.
        if (entryHeight > 0) {
            SendMessageW(control, CB_SETITEMHEIGHT, 0,
                         entryHeight + scaledForDpi(window.comboEntryExtraHeight, dpi));
        }
        // Last, since it reads back the final entry height to work out how many entries fit.
        fitDroppedList(control, scaledForDpi(window.comboDropHeight, dpi));
    }
}

COLORREF toColorRef(Colour colour) {
    // A COLORREF keeps red in the lowest byte: 0xFF8000 becomes 0x0080FF.
    return RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
}

}  // namespace dm::win32
