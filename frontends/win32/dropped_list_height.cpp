#include "dropped_list_height.hpp"

#include <commctrl.h>

#include <algorithm>

namespace dm::win32 {
namespace {

int heightOf(const RECT& area) { return area.bottom - area.top; }

}  // namespace

void fitDroppedList(HWND combo, int height) {
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof parts;
    const auto entryHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    if (!GetComboBoxInfo(combo, &parts) || parts.hwndList == nullptr || entryHeight <= 0) {
        return;
    }
    RECT box;
    RECT list;
    RECT listInside;
    GetWindowRect(combo, &box);
    GetWindowRect(parts.hwndList, &list);
    GetClientRect(parts.hwndList, &listInside);
    // The list's border, around its entries.
    const int listBorder = heightOf(list) - heightOf(listInside);
    const int entries = std::max(1, (height - heightOf(box) - listBorder) / entryHeight);
    // Version 5 has no such number and keeps the height the box was made
    // with, which it shows in whole entries too.
    SendMessageW(combo, CB_SETMINVISIBLE, static_cast<WPARAM>(entries), 0);
}

}  // namespace dm::win32
