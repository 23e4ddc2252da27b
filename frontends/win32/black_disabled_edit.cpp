#include "black_disabled_edit.hpp"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "wide_text.hpp"

namespace dm::win32 {
namespace {

constexpr UINT_PTR subclassId = 1;

// The text as a single-line edit box shows it: line ends and other control
// characters take no place and draw nothing (DrawText would draw each as a
// box). A reply set into the box keeps its CR LF; only the picture drops it.
std::wstring shownText(std::wstring text) {
    const auto isControl = [](wchar_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); };
    text.erase(std::remove_if(text.begin(), text.end(), isControl), text.end());
    return text;
}

// A text wider than its box shows from its start, as the edit box shows it.
UINT alignmentOf(HWND edit, HDC context, const std::wstring& text, const RECT& format) {
    SIZE extent{};
    GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &extent);
    if (extent.cx > format.right - format.left) {
        return DT_LEFT;
    }
    const auto style = GetWindowLongW(edit, GWL_STYLE);
    if (style & ES_CENTER) {
        return DT_CENTER;
    }
    return (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
}

// An edit box with a thin border draws that border itself, inside its client
// area (it has no non-client border); so must its replacement painting.
void paintThinBorder(HDC context, const RECT& client) {
    const HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    const int across = GetSystemMetrics(SM_CXBORDER);
    const int down = GetSystemMetrics(SM_CYBORDER);
    const RECT sides[] = {
        {client.left, client.top, client.right, client.top + down},
        {client.left, client.bottom - down, client.right, client.bottom},
        {client.left, client.top, client.left + across, client.bottom},
        {client.right - across, client.top, client.right, client.bottom},
    };
    for (const RECT& side : sides) {
        FillRect(context, &side, frame);
    }
}

void paintText(HWND edit, HDC context, bool thinBorder) {
    RECT client;
    GetClientRect(edit, &client);
    // The parent sets the text and background colours and gives the brush.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(edit), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(context),
                                                       reinterpret_cast<LPARAM>(edit)));
    FillRect(context, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_WINDOW));
    if (thinBorder) {
        paintThinBorder(context, client);
    }
    const HGDIOBJ oldFont =
        SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    RECT format;
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    const std::wstring text = shownText(windowTextOf(edit));
    SetBkMode(context, TRANSPARENT);
    DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &format,
              DT_SINGLELINE | DT_NOPREFIX | DT_TOP | alignmentOf(edit, context, text, format));
    SelectObject(context, oldFont);
}

LRESULT CALLBACK blackDisabledTextProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR thinBorder) {
    if (IsWindowEnabled(edit) == FALSE) {
        if (message == WM_PAINT) {
            PAINTSTRUCT paint;
            HDC context = BeginPaint(edit, &paint);
            paintText(edit, context, thinBorder != 0);
            EndPaint(edit, &paint);
            return 0;
        }
        if (message == WM_PRINTCLIENT) {
            paintText(edit, reinterpret_cast<HDC>(wParam), thinBorder != 0);
            return 0;
        }
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void installBlackDisabledText(HWND edit, bool thinBorder) {
    SetWindowSubclass(edit, &blackDisabledTextProcedure, subclassId, thinBorder ? 1 : 0);
}

}  // namespace dm::win32
