#!/usr/bin/env bash
# The page's end-to-end tests: the web build's static folder in headless
# Chromium against the virtual instrument of the Linux build.
#   tests/web/run_page_tests.sh <web static folder> <dualmaster-instrument> [unittest args]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export DM_WEB_FOLDER=$1 DM_INSTRUMENT=$2
[[ -x $DM_INSTRUMENT ]] || {
  echo "run_page_tests: no virtual instrument at $DM_INSTRUMENT:" \
       "cmake --build --preset default --target dualmaster-instrument" >&2
  exit 1
}
command -v chromium >/dev/null || { echo "run_page_tests: scripts/install-deps.sh web" >&2; exit 1; }
shift 2
exec python3 "$here/page_test.py" "$@"
