#!/usr/bin/env bash
# The project's lint, as the test command runs it:
#   - clang-format (.clang-format) as a check over every C and C++ file the
#     repository holds;
#   - clang-tidy (.clang-tidy, every warning an error) over the C++ sources
#     that changed against the merge base with main (on main itself, against
#     the last commit). Tidy over the whole tree takes about 15 minutes on two
#     cores, half the test command's budget; --all runs it anyway.
# Tidy reads the default preset's compile database, so it sees the Linux
# build's sources (the core, the Qt front end, the CLI, the tools, the
# tests); the Win32 sources are built by mingw only and are not tidied.
#
#   scripts/lint.sh               both checks
#   scripts/lint.sh --format      the format check only (no build needed)
#   scripts/lint.sh --tidy        the tidy check only
#   scripts/lint.sh --fix         formats every file in place, then stops
#   scripts/lint.sh --all         tidy over every source of the compile database
#   scripts/lint.sh --base REV    tidy over the sources changed since REV
set -euo pipefail
cd "$(dirname "$0")/.."

mode=check
tidy_scope=changed
base=
while (($#)); do
    case $1 in
        --format) mode=format ;;
        --tidy) mode=tidy ;;
        --fix) mode=fix ;;
        --all) tidy_scope=all ;;
        --base) base=$2; shift ;;
        *) echo "lint: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done

mapfile -t sources < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.c')

if [[ $mode == fix ]]; then
    clang-format -i "${sources[@]}"
    exit 0
fi

if [[ $mode != tidy ]]; then
    echo "== clang-format: ${#sources[@]} files"
    clang-format --dry-run --Werror "${sources[@]}"
    [[ $mode == format ]] && exit 0
fi

database=build/default/compile_commands.json
if [[ ! -f $database ]]; then
    echo "lint: no $database: run 'cmake --preset default' first" >&2
    exit 1
fi
# A unity build's database names the unity sources, which include the real
# ones: tidy reads each real source alone, with its unity source's command.
tidy_database=build/default/tidy
mkdir -p "$tidy_database"
python3 - "$database" "$tidy_database/compile_commands.json" <<'EOF_PY'
import json, re, sys
entries = []
for entry in json.load(open(sys.argv[1])):
    unity = entry["file"]
    if "/Unity/unity_" not in unity:
        entries.append(entry)
        continue
    with open(unity, encoding="utf-8") as text:
        for source in re.findall(r'^#include "([^"]+)"$', text.read(), re.MULTILINE):
            entries.append(dict(entry, file=source, command=entry["command"].replace(unity, source)))
with open(sys.argv[2], "w", encoding="utf-8") as out:
    json.dump(entries, out, indent=1)
EOF_PY
mapfile -t compiled < <(python3 -c '
import json, os, sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(entry["file"]))' "$tidy_database/compile_commands.json" | sort -u)

if [[ $tidy_scope == all ]]; then
    files=("${compiled[@]}")
    echo "== clang-tidy: every source of the compile database"
else
    if [[ -z $base ]]; then
        base=$(git merge-base HEAD main 2>/dev/null || true)
        [[ -z $base || $base == "$(git rev-parse HEAD)" ]] && base=HEAD~1
        # A history of one commit: everything is new.
        git rev-parse --verify -q "$base" >/dev/null ||
            base=$(git hash-object -t tree /dev/null)
    fi
    mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' | sort -u)
    mapfile -t files < <(comm -12 <(printf '%s\n' "${changed[@]}") <(printf '%s\n' "${compiled[@]}"))
    echo "== clang-tidy: the ${#files[@]} sources changed since $(git rev-parse --short "$base")" \
         "(of ${#changed[@]} changed; the rest are not in the Linux build)"
fi
((${#files[@]} == 0)) && exit 0

jobs=$(nproc)
((jobs > 6)) && jobs=6
# Each file's findings together; clang-tidy's count of the warnings it
# suppressed in system headers left out.
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 1 bash -c '
    output=$(clang-tidy -p build/default/tidy --quiet --warnings-as-errors="*" "$1" 2>&1)
    status=$?
    grep -vE "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$" <<<"$output" || true
    exit $((status == 0 ? 0 : 1))' tidy
echo "lint: clean"
