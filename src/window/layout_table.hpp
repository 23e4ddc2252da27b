#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "support/text.hpp"
#include "window/controls.hpp"

namespace dm {

// The main window as toolkit-neutral data. Every front end builds its window
// from this table, and the in-memory window takes its initial state from it.

enum class ControlKind { label, editBox, comboBox, button, checkBox, groupFrame };

enum class EditBorder { none, thin, sunken3d };

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ListEntry {
    TextView text;  // GBK
    std::int32_t value = 0;
};

// 0xRRGGBB
using Colour = std::uint32_t;
inline constexpr Colour black = 0x000000;
inline constexpr Colour pureRed = 0xFF0000;

struct ControlLayout {
    Control control{};
    ControlKind kind{};
    std::optional<Control> parent;  // group frame it lies in; coordinates count from it
    Rect geometry;
    TextView text;  // GBK: label text, caption, check box text, initial edit text
    std::span<const ListEntry> entries;
    std::int32_t initialSelection = -1;
    bool visible = true;  // its own state; a control in a hidden frame is never seen
    bool enabled = true;
    bool checked = false;
    int fontPixelHeight = 16;
    Colour textColour = black;
    // Edit boxes only.
    EditBorder border = EditBorder::none;
    bool centred = false;
    bool digitFilter = false;  // typed printable characters other than 0-9 and '-' are dropped
};

struct WindowLayout {
    TextView caption;   // GBK
    TextView fontFace;  // GBK
    int outerWidth = 0;
    int outerHeight = 0;
    // Combo boxes: box and dropped list together, and the extra pixel that
    // each list entry gets over the toolkit's default height.
    int comboDropHeight = 0;
    int comboEntryExtraHeight = 0;
};

const WindowLayout& mainWindowLayout();
std::span<const ControlLayout> mainWindowControls();
const ControlLayout& layoutOf(Control control);

}  // namespace dm
