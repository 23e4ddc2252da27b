/*
 * Builds the Win32 toolkit, runs programMain on it and returns its result.
 */
#include "win32_toolkit.hpp"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    dm::win32::Win32Toolkit toolkit(instance);
    return dm::programMain(toolkit);
}
