/*
 * Scales 96 DPI layout lengths in 64-bit integers, so the products cannot overflow.
 */
#include "dpi_scaling.hpp"

#include <cstdint>

namespace dm::win32 {

int scaledForDpi(int length, int dpi) {
    const std::int64_t product = std::int64_t{length} * dpi;
    // At 144 DPI, 5 gives (720 + 48) / 96 = 8, and -5 gives -8.
    const std::int64_t magnitude = (product < 0 ? -product : product) + layoutDpi / 2;
    const auto rounded = static_cast<int>(magnitude / layoutDpi);
    return product < 0 ? -rounded : rounded;
}

Rect scaledForDpi(const Rect& area, int dpi) {
    return Rect{scaledForDpi(area.x, dpi), scaledForDpi(area.y, dpi), scaledForDpi(area.width, dpi),
                scaledForDpi(area.height, dpi)};
}

int fontHeightForDpi(int characterHeight, int dpi) {
    // 13 at 144 DPI: 1872 / 96 = 19.
    return static_cast<int>(std::int64_t{characterHeight} * dpi / layoutDpi);
}

}  // namespace dm::win32
