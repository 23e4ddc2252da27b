#include "version_answer.hpp"
#include "win32_toolkit.hpp"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (dm::win32::answerVersionIfAsked()) {
        return 0;
    }
    dm::win32::Win32Toolkit toolkit(instance);
    return dm::programMain(toolkit);
}
