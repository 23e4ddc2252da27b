#!/usr/bin/env bash
# Installs what the tests need, builds every target and runs every test:
# the lint (scripts/lint.sh: clang-format's check, clang-tidy over the
# sources changed against main), the Linux suite, the threaded core again
# under ThreadSanitizer, the whole Linux suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzz targets for a short budget, the Windows build under Wine, and the
# release packages (made and installed).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build qt gui windows package lint database web
jobs=$(nproc)

echo "== Linux build"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"

echo "== Lint"
scripts/lint.sh

echo "== Linux tests"
ctest --preset default -j "$((jobs * 2))"

echo "== ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$((jobs * 2))"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$((jobs * 2))"

echo "== Fuzz targets (libFuzzer, ASan + UBSan), 20 s each, all at once"
scripts/install-deps.sh fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
fuzz/run-fuzzers.sh 20

echo "== Web page (WebAssembly under Node, the page in headless Chromium)"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
ctest --preset web

if [[ -x scripts/test-windows.sh ]]; then
  echo "== Windows build under Wine"
  scripts/test-windows.sh
fi

if [[ -x scripts/test-packages.sh ]]; then
  echo "== Release packages"
  scripts/test-packages.sh
fi
