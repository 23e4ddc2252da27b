#!/usr/bin/env bash
# CTest's emulator for the Windows test programs (CMAKE_CROSSCOMPILING_EMULATOR
# of the mingw build): runs one under the project's private, headless Wine
# (scripts/lib/wine.sh), making the prefix on first use. Several may start at
# once: the prefix is made under a lock.
set -uo pipefail   # not -e: the Wine helpers of wine.sh may fail harmlessly
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
pushd "$root" >/dev/null
# shellcheck source=scripts/lib/wine.sh
source scripts/lib/wine.sh
popd >/dev/null
mkdir -p "$(dirname "$WINEPREFIX")"
# What the programs print is read (test lists): the prefix's notes go to stderr.
flock "$WINEPREFIX.lock" bash -c "cd '$root' && source scripts/lib/wine.sh && wine_prepare_prefix" >&2
exec wine "$@"
