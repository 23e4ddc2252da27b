#!/usr/bin/env bash
# Builds the Windows exes and their tests with mingw-w64 and runs them under
# CTest, each case under a private, headless Wine (tests/win32/CMakeLists.txt:
# the core suites, the Win32 platform and window tests, the window at 150 %
# and 200 %, one session of dualmaster.exe against the virtual instrument on a
# mapped COM port, and dualmaster-cli.exe case by case). The Linux virtual
# instrument that the lines need is built first.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
(( jobs > 6 )) && jobs=6

echo "== The virtual instrument (default preset), for the Windows tests' lines"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs" --target dualmaster-instrument >/dev/null

echo "== Windows build (mingw-w64) and tests under Wine"
cmake --workflow --preset mingw
