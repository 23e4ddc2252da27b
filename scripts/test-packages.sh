#!/usr/bin/env bash
# Makes the release artifacts with scripts/package.sh and proves each the way
# its users use it:
# - reproducible: a second run from scratch in another build folder gives the
#   same bytes (the .deb, the zip, the installer, dualmaster.exe);
# - the icon: the exe carries an icon group with 16, 32, 48 and 256 px;
# - the .deb: lintian (no error), desktop-file-validate, appstreamcli; then
#   installed with apt-get: the window starts offscreen and shows (with its
#   icon) on a virtual X display, dualmaster-instrument --help runs, and
#   removing the package removes every file it installed;
# - the installer, under the Wine prefix of the Windows tests: /S installs the
#   exe, the shortcut and the uninstall key; the installed exe runs the
#   end-to-end session against the virtual instrument; the uninstaller's /S
#   removes them all again;
# - the zip: its exe is the build's, byte for byte, and runs the same session.
# Ends with a summary; non-zero on any failure.
#   DM_SKIP_REPRODUCIBLE=1 skips the second, full build.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
work=$root/build/package-tests
rm -rf "$work"
mkdir -p "$work"

declare -a summary=()
failures=0
record() {  # record <name> <status>
    summary+=("$(printf '%-40s %s' "$1" "$2")")
    [[ $2 == PASS* ]] || failures=$((failures + 1))
}
check() {  # check <name> <command...>: PASS when the command succeeds
    local name=$1
    shift
    if "$@"; then record "$name" "PASS"; else record "$name" "FAIL"; fi
}
finish() {
    echo
    echo "== Packages summary"
    printf '  %s\n' "${summary[@]}"
    echo "packages: $(( ${#summary[@]} - failures )) passed, $failures failed"
    if (( failures > 0 )); then
        echo "FAILED: $failures of ${#summary[@]}"
        exit 1
    fi
    echo "ALL PASSED: ${#summary[@]}"
    exit 0
}

# --- The artifacts ----------------------------------------------------------
start=$SECONDS
if ! scripts/package.sh; then
    record "scripts/package.sh" "FAIL"
    finish
fi
record "scripts/package.sh" "PASS ($((SECONDS - start)) s)"
version=$(sed -n 's/^project(dualmaster VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$root/dist/dualmaster_${version}_amd64.deb
zip=$root/dist/dualmaster-${version}-win64.zip
setup=$root/dist/dualmaster-${version}-win64-setup.exe
build_exe=$root/build/mingw-release/frontends/win32/dualmaster.exe
# dualmaster-cli ships too wherever it is built.
declare -A built_exe=([dualmaster.exe]=$build_exe)
cli_exe=$(find "$root/build/mingw-release" -type f -name dualmaster-cli.exe -print -quit)
[[ -n $cli_exe ]] && built_exe[dualmaster-cli.exe]=$cli_exe
shipped_exes=("${!built_exe[@]}")
deb_programs=(dualmaster dualmaster-instrument)
[[ -n $(find "$root/build/release" -type f -name dualmaster-cli -print -quit) ]] &&
    deb_programs+=(dualmaster-cli)

all_present() { for f in "$deb" "$zip" "$setup" "$root/dist/SHA256SUMS"; do [[ -f $f ]] || return 1; done; }
checksums_match() { (cd "$root/dist" && sha256sum --quiet -c SHA256SUMS); }
check "artifacts and SHA256SUMS in dist/" all_present
check "SHA256SUMS matches" checksums_match
all_present || finish

# --- Reproducible -----------------------------------------------------------
if [[ ${DM_SKIP_REPRODUCIBLE:-0} != 1 ]]; then
    echo "== Second packaging run from scratch (build/reproduce)"
    rm -rf "$root/build/reproduce"
    start=$SECONDS
    if DM_BUILD_ROOT=$root/build/reproduce DM_DIST=$root/build/reproduce/dist \
        scripts/package.sh >"$work/reproduce.log" 2>&1; then
        record "second run ($((SECONDS - start)) s)" "PASS"
        for f in "$deb" "$zip" "$setup" "$build_exe"; do
            other=$root/build/reproduce/dist/$(basename "$f")
            [[ $f == "$build_exe" ]] &&
                other=$root/build/reproduce/mingw-release/frontends/win32/dualmaster.exe
            check "same bytes: $(basename "$f")" cmp "$f" "$other"
        done
    else
        tail -n 30 "$work/reproduce.log"
        record "second run" "FAIL"
    fi
fi

# --- The icon in the exe ----------------------------------------------------
icon_sizes() {  # the sizes in the exe's icon group, one a line (0 in the group means 256)
    wrestool -x --raw --type=group_icon "$1" | python3 -c '
import struct, sys
group = sys.stdin.buffer.read()
count = struct.unpack_from("<H", group, 4)[0]
for entry in range(count):
    print(group[6 + 14 * entry] or 256)'
}
exe_icon_ok() {
    local sizes size
    sizes=$(icon_sizes "$build_exe")
    echo "exe icon sizes: $(echo $sizes)"
    for size in 16 32 48 256; do grep -qx "$size" <<<"$sizes" || return 1; done
}
check "exe icon group 16/32/48/256 px" exe_icon_ok

# --- The Debian package -----------------------------------------------------
echo "== The Debian package"
lintian_clean() {
    lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' |
        tee "$work/lintian.txt"
    return "${PIPESTATUS[0]}"
}
check "lintian: no error" lintian_clean
dpkg-deb -x "$deb" "$work/deb"
check "desktop-file-validate" desktop-file-validate "$work"/deb/usr/share/applications/*.desktop
check "appstreamcli validate" appstreamcli validate --no-net "$work"/deb/usr/share/metainfo/*.xml
# A page for each program, which man renders without a warning.
man_pages() {
    local program page warnings
    for program in "${deb_programs[@]}"; do
        page=$work/deb/usr/share/man/man1/$program.1.gz
        [[ -f $page ]] || { echo "no man page for $program"; return 1; }
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || { echo "$warnings"; return 1; }
    done
}
check "man pages" man_pages

apt_get() { apt-get -o DPkg::Lock::Timeout=900 -y -qq "$@" >/dev/null; }
dpkg -s dualmaster >/dev/null 2>&1 && apt_get remove dualmaster
if apt_get install "$deb"; then
    record "apt-get install ./$(basename "$deb")" "PASS"
    echo "installed size: $(dpkg-query -W -f='${Installed-Size}' dualmaster) KiB"
    dpkg -L dualmaster >"$work/deb-files.txt"

    runtime=$(mktemp -d "$work/runtime.XXXXXX")
    chmod 700 "$runtime"
    # Up after 3 s (the time limit ends it) and not a word on the way, but
    # the offscreen platform's note that it has no window manager's hints.
    stays_up_offscreen() {
        XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen timeout 3 /usr/bin/dualmaster \
            >"$work/offscreen.out" 2>&1
        local rc=$?
        grep -v '^This plugin does not support propagateSizeHints()$' "$work/offscreen.out"
        [[ $rc -eq 124 ]] && ! grep -qv '^This plugin does not support propagateSizeHints()$' \
            "$work/offscreen.out"
    }
    check "dualmaster runs offscreen" stays_up_offscreen
    # On a virtual X display: the window is mapped, 590 x 436, with its
    # caption and an icon.
    window_shows() {
        XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1024x768x24" \
            bash -c 'caption="两主一从设置软件-V1.00"
                /usr/bin/dualmaster & pid=$!
                for _ in $(seq 100); do xwininfo -name "$caption" >/dev/null 2>&1 && break; sleep 0.1; done
                info=$(xwininfo -name "$caption" 2>&1)
                id=$(awk "/Window id:/{print \$4}" <<<"$info")
                icons=$( [[ -n $id ]] && xprop -id "$id" _NET_WM_ICON | grep -c "Icon (")
                kill $pid; wait $pid 2>/dev/null
                echo "$info" | grep -E "Window id|Width|Height|Map State"
                echo "window icons: ${icons:-0}"
                grep -q "Map State: IsViewable" <<<"$info" && grep -q "Width: 590" <<<"$info" &&
                    grep -q "Height: 436" <<<"$info" && (( ${icons:-0} > 0 ))'
    }
    check "dualmaster shows its window and icon" window_shows
    instrument_help() { /usr/bin/dualmaster-instrument --help | grep -q '^Usage: dualmaster-instrument'; }
    check "dualmaster-instrument --help" instrument_help
    programs_in_path() { for p in "${deb_programs[@]}"; do [[ -x /usr/bin/$p ]] || return 1; done; }
    check "programs in /usr/bin: ${deb_programs[*]}" programs_in_path

    removes_everything() {
        apt_get remove dualmaster || return 1
        local left=0 path
        while IFS= read -r path; do
            [[ -e $path && ! -d $path ]] && { echo "left behind: $path"; left=1; }
        done <"$work/deb-files.txt"
        [[ ! -e /usr/share/doc/dualmaster ]] || { echo "left behind: /usr/share/doc/dualmaster"; left=1; }
        return "$left"
    }
    check "dpkg -r leaves no file behind" removes_everything
else
    record "apt-get install ./$(basename "$deb")" "FAIL"
fi

# --- The installer and the zip under Wine -----------------------------------
echo "== The Windows installer and zip under Wine"
source scripts/lib/wine.sh
wine_prepare_prefix
driver=$root/build/mingw/tests/win32/dualmaster_e2e_driver.exe
if [[ ! -f $driver ]]; then
    echo "== Building the end-to-end driver (mingw preset)"
    cmake --preset mingw >/dev/null && cmake --build --preset mingw --target dualmaster_e2e_driver >/dev/null
fi
instrument=$root/build/release/tools/virtual_instrument/dualmaster-instrument
instrument_com=5
instrument_pid=
cleanup() {
    [[ -n $instrument_pid ]] && kill "$instrument_pid" 2>/dev/null
    wine_stop
}
trap cleanup EXIT
[[ -f $driver ]] || { record "e2e driver" "FAIL (not built: $driver)"; finish; }

# One session of the e2e driver on <exe>, against a fresh instrument (the
# driver expects its first values) mapped as COM5, then the instrument's log.
sessions=0
session_runs() {  # session_runs <exe>
    local exe=$1 pty
    sessions=$((sessions + 1))
    local out=$work/instrument-$sessions.out log=$work/instrument-$sessions.log
    [[ -n $instrument_pid ]] && kill "$instrument_pid" 2>/dev/null
    "$instrument" --no-link --setting-window 0 >"$out" 2>"$log" </dev/null &
    instrument_pid=$!
    pty=$(await_pty "$out" 'pty: ') || { echo "the instrument did not start"; return 1; }
    wine_stop
    map_com_port "$instrument_com" "$pty"
    wine_stop
    wine_start
    timeout --kill-after=10 180 wine "$driver" "$(winepath -w "$exe" 2>/dev/null)" "$instrument_com" \
        >"$work/session-$sessions.log" 2>&1 || { tail -n 20 "$work/session-$sessions.log"; return 1; }
    e2e_log_complete "$log"
}
wine_start

drive_c=$WINEPREFIX/drive_c
install_dir="$drive_c/Program Files/dualmaster"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/两主一从设置软件.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\dualmaster'
# Left over from an earlier run that failed half-way.
[[ -f $install_dir/uninstall.exe ]] && wine "$install_dir/uninstall.exe" /S >/dev/null 2>&1
reg_value() {  # the data of one value of the uninstall key
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

# With the command-line program, its PATH choice as well.
setup_options=(/S)
[[ -n $cli_exe ]] && setup_options+=(/AddToPath)
path_key='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
path_has_install_dir() {
    wine reg query "$path_key" /v Path 2>/dev/null | tr -d '\r' | grep -qiF 'C:\Program Files\dualmaster'
}
installs_silently() { timeout 120 wine "$setup" "${setup_options[@]}" >"$work/setup.log" 2>&1; }
check "installer ${setup_options[*]}" installs_silently
[[ -n $cli_exe ]] && check "installed: the folder on the PATH" path_has_install_dir
installed_files() {
    local exe
    for exe in "${shipped_exes[@]}"; do
        cmp "$install_dir/$exe" "${built_exe[$exe]}" || return 1
    done
    [[ -f $install_dir/说明.txt && -f $install_dir/LICENSE.txt && -f $install_dir/uninstall.exe ]]
}
check "installed: ${shipped_exes[*]} in Program Files" installed_files
check "installed: Start-menu shortcut" test -f "$shortcut"
display_name() {  # display_name <key>: read from an export, which keeps the Chinese intact
    wine reg export "$1" 'C:\uninstall-key.reg' /y >/dev/null 2>&1 || return 1
    iconv -f UTF-16 -t UTF-8 "$drive_c/uninstall-key.reg" | tr -d '\r' |
        sed -n 's/^"DisplayName"="\(.*\)"$/\1/p'
    rm -f "$drive_c/uninstall-key.reg"
}
uninstall_entry() {
    local name
    name=$(display_name "$uninstall_key")
    echo "uninstall key: DisplayName=$name DisplayVersion=$(reg_value DisplayVersion)" \
        "Publisher=$(reg_value Publisher) EstimatedSize=$(reg_value EstimatedSize)"
    [[ $name == 两主一从设置软件 && $(reg_value DisplayVersion) == "$version" &&
        -n $(reg_value Publisher) && -n $(reg_value EstimatedSize) ]]
}
check "installed: uninstall key, version $version" uninstall_entry
check "installed exe: e2e session" session_runs "$install_dir/dualmaster.exe"

uninstalls_silently() {
    wine "$install_dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || return 1
    # The uninstaller runs on from a copy of itself: wait for its work.
    for _ in $(seq 100); do
        [[ ! -e $install_dir ]] && ! wine_reg query "$uninstall_key" && break
        sleep 0.2
    done
    local gone=0
    [[ -e $install_dir ]] && { echo "left behind: $(ls "$install_dir")"; gone=1; }
    [[ -e $shortcut ]] && { echo "left behind: the shortcut"; gone=1; }
    wine_reg query "$uninstall_key" && { echo "left behind: the uninstall key"; gone=1; }
    return "$gone"
}
check "uninstaller /S removes files, shortcut, key" uninstalls_silently
path_without_install_dir() { ! path_has_install_dir; }
[[ -n $cli_exe ]] && check "uninstalled: the folder off the PATH" path_without_install_dir

# Per-user: into the user's programs folder, the key under HKCU, and gone again.
wine_user=$(id -un)   # Wine names the profile folder after the Unix user
per_user_round_trip() {
    local dir="$drive_c/users/$wine_user/AppData/Local/Programs/dualmaster"
    local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\dualmaster'
    local link="$drive_c/users/$wine_user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/两主一从设置软件.lnk"
    timeout 120 wine "$setup" /S /CurrentUser >"$work/setup-user.log" 2>&1 || return 1
    [[ -f $dir/dualmaster.exe && -f $link ]] && wine_reg query "$key" || return 1
    wine "$dir/uninstall.exe" /CurrentUser /S >"$work/uninstall-user.log" 2>&1 || return 1
    for _ in $(seq 100); do
        [[ ! -e $dir ]] && ! wine_reg query "$key" && break
        sleep 0.2
    done
    [[ ! -e $dir && ! -e $link ]] && ! wine_reg query "$key"
}
check "installer /S /CurrentUser and back" per_user_round_trip

zip_contents() {
    rm -rf "$work/zip" && unzip -q "$zip" -d "$work/zip" || return 1
    local top=$work/zip/dualmaster-${version}-win64 exe
    for exe in "${shipped_exes[@]}"; do
        cmp "$top/$exe" "${built_exe[$exe]}" || return 1
    done
    grep -qF '上电前5秒，指示灯全亮期间，才能连接成功！' "$top/说明.txt" && cmp -s "$top/LICENSE.txt" \
        <(sed 's/$/\r/' LICENSE)
}
check "zip: the build's exe, 说明.txt, LICENSE.txt" zip_contents
check "zip's exe: e2e session" session_runs "$work/zip/dualmaster-${version}-win64/dualmaster.exe"

echo "== Artifact sizes"
(cd "$root/dist" && ls -l -- *.deb *.zip *.exe | awk '{printf "  %-40s %8d bytes\n", $NF, $5}')
finish
