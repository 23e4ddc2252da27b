// The main window's class carries the application icon from the resource
// script, large (Alt+Tab, the taskbar) and small (the title bar). This test
// program links dualmaster.rc as the exe does.
#include <gtest/gtest.h>

#include <optional>

#include "resource_ids.h"
#include "win32_window.hpp"

namespace dm::win32 {
namespace {

TEST(Win32WindowIcon, TheWindowClassHasTheApplicationIconLargeAndSmall) {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    ASSERT_NE(FindResourceW(module, MAKEINTRESOURCEW(DM_APP_ICON), MAKEINTRESOURCEW(14)), nullptr)
        << "this program lacks the icon resource it tests";
    Win32Window window{module};
    ASSERT_TRUE(window.create([](WindowEvent, std::optional<Control>) {}));

    EXPECT_NE(GetClassLongPtrW(window.handle(), GCLP_HICON), 0);
    EXPECT_NE(GetClassLongPtrW(window.handle(), GCLP_HICONSM), 0);
    window.destroy();
}

}  // namespace
}  // namespace dm::win32
