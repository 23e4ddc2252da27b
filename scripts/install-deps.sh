#!/usr/bin/env bash
# Installs the Debian packages that the named parts of the project need.
# Idempotent: packages already present are not touched. Works as root or
# through sudo.
#   scripts/install-deps.sh build qt gui windows package
# database: a PostgreSQL server, which the record tests start in a folder of
# their own (nothing is set up system-wide).
set -euo pipefail

declare -A groups=(
  [build]="cmake ninja-build g++ pkg-config python3 ccache mold libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev librsvg2-bin icoutils bash-completion zsh libsqlite3-dev libpq-dev"
  [qt]="qt6-base-dev qt6-serialport-dev libgl-dev"
  [gui]="xvfb xauth fonts-wqy-microhei imagemagick"
  [windows]="g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 python3"
  [package]="nsis osslsigncode gnupg openssl dbus dpkg-dev dpkg-repack file lintian desktop-file-utils appstream man-db locales unzip xvfb xauth x11-utils weston qt6-wayland python3"
  [lint]="clang-format clang-tidy"
  [fuzz]="clang-14 libclang-rt-14-dev libfuzzer-14-dev"
  [profile]="heaptrack valgrind"
  [load]="stress-ng"
  [web]="emscripten nodejs chromium"
  [database]="postgresql"
)

wanted=()
for group in "$@"; do
  [[ -n "${groups[$group]:-}" ]] || { echo "install-deps: unknown group '$group'" >&2; exit 2; }
  # shellcheck disable=SC2206
  wanted+=(${groups[$group]})
done

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo for: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Another install may hold dpkg's lock (parallel builds on one machine): wait for it.
lock_wait=(-o DPkg::Lock::Timeout=900)
"${as_root[@]}" apt-get "${lock_wait[@]}" update -qq
"${as_root[@]}" apt-get "${lock_wait[@]}" install -y -qq "${missing[@]}" >/dev/null
