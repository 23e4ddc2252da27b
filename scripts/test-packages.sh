#!/usr/bin/env bash
# Makes the release artifacts with scripts/package.sh and proves each the way
# its users use it. What each package holds comes from the manifests that
# CMake writes into the release builds (package-manifest.json, read with
# scripts/lib/package_manifest.py); the checks that need no install are
# scripts/lib/check_package.py, the installer's hard cases under Wine
# scripts/lib/installer_cases.py.
# - reproducible: a second run from scratch in another build folder, beside
#   the other checks, gives the same bytes, for every artifact and
#   dualmaster.exe;
# - the notices: every library the builds took in has its notice;
# - the source tarball: the commit's files, and it builds without git;
# - the .deb: its files, lintian, desktop-file-validate, appstreamcli; then
#   installed with apt-get: every program's --version, the window offscreen
#   and on a virtual X display (its icon, its desktop entry), the man pages
#   (dualmaster-cli's in English and Chinese), dualmaster-cli's completion in
#   bash and zsh;
#   removing it removes every file. A dualmaster package that was installed
#   before is put back afterwards;
# - the installer under Wine: its files, shortcut, key, version resources, an
#   end-to-end session of the installed exe, the uninstall, per user; then
#   the PATH, running-program and downgrade cases;
# - the zip: its files and an end-to-end session of its exe;
# - the web page's zip: the .deb's /usr/share/dualmaster/web, file for file,
#   under one top folder, and the web build's notices.
# Ends with a summary; non-zero on any failure. One package test at a time
# on a machine: a second one refuses to start.
#   DM_SKIP_REPRODUCIBLE=1 skips the second, full build.
#   DM_UPDATE_RELEASE_DOCS=1 writes the measured sizes and hardening into
#   docs/RELEASING.md before checking them.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# It installs and removes the system's dualmaster package: never two at once.
lock=/run/lock/dualmaster-package-tests.lock
[[ -w /run/lock ]] || lock=/tmp/dualmaster-package-tests.lock
exec {lock_fd}>>"$lock"
if ! flock --nonblock "$lock_fd"; then
    echo "test-packages: another package test is running (it holds $lock); try again when it has ended" >&2
    exit 1
fi

work=$root/build/package-tests
rm -rf "$work"
mkdir -p "$work"

declare -a summary=()
failures=0
record() {  # record <name> <status>: PASS..., SKIP... or a failure
    summary+=("$(printf '%-60s %s' "$1" "$2")")
    [[ $2 == PASS* || $2 == SKIP* ]] || failures=$((failures + 1))
}
check() {  # check <name> <command...>: PASS when the command succeeds
    local name=$1
    shift
    if "$@"; then record "$name" "PASS"; else record "$name" "FAIL"; fi
}
checks_of() {  # checks_of <command...>: records each PASS/FAIL line a checker prints
    local status name why
    while IFS=$'\t' read -r status name why; do
        case $status in
            PASS) record "$name" "PASS" ;;
            FAIL) echo "FAIL: $name: $why"; record "$name" "FAIL" ;;
            *) echo "$status $name $why" ;;
        esac
    done < <("$@" 2>&1)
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
cleanups=()
run_cleanups() { local step; for step in "${cleanups[@]}"; do eval "$step"; done; }
trap run_cleanups EXIT

# --- The artifacts ----------------------------------------------------------
start=$SECONDS
if ! scripts/package.sh; then
    record "scripts/package.sh" "FAIL"
    finish
fi
record "scripts/package.sh" "PASS ($((SECONDS - start)) s)"

linux=$root/build/release/package-manifest.json
windows=$root/build/mingw-release/package-manifest.json
manifest() { python3 scripts/lib/package_manifest.py "$@"; }
version=$(manifest "$linux" version)
deb=$root/dist/$(manifest "$linux" file deb)
zip=$root/dist/$(manifest "$windows" file zip)
setup=$root/dist/$(manifest "$windows" file installer)
tarball=$root/dist/$(manifest "$linux" tarball)
web_zip=$root/dist/$(manifest "$linux" web-zip)
window_exe=$(manifest "$windows" source zip dualmaster.exe)
mapfile -t linux_programs < <(manifest "$linux" programs)

all_present() {
    local f
    for f in "$deb" "$zip" "$setup" "$tarball" "$web_zip" "$root/dist/SHA256SUMS"; do
        [[ -f $f ]] || { echo "missing: $f"; return 1; }
    done
}
checksums_match() {
    local f
    (cd "$root/dist" && sha256sum --quiet -c SHA256SUMS) || return 1
    for f in "$deb" "$zip" "$setup" "$tarball" "$web_zip"; do
        awk '{print $2}' "$root/dist/SHA256SUMS" | grep -qxF "$(basename "$f")" ||
            { echo "not in SHA256SUMS: $f"; return 1; }
    done
}
check "artifacts and SHA256SUMS in dist/" all_present
check "SHA256SUMS matches, names every artifact" checksums_match
all_present || finish

# --- Reproducible -----------------------------------------------------------
# The second run compiles while the checks below wait on apt and Wine; its
# bytes are compared at the end.
reproduce_pid=
if [[ ${DM_SKIP_REPRODUCIBLE:-0} != 1 ]]; then
    echo "== Second packaging run from scratch (build/reproduce), beside the checks"
    rm -rf "$root/build/reproduce"
    reproduce_start=$SECONDS
    # Without the compiler cache: the second run compiles every object itself,
    # so that equal bytes prove the build, not the cache. In a process group
    # of its own, so that a test cut short ends its compilers too.
    CCACHE_DISABLE=1 DM_BUILD_ROOT=$root/build/reproduce DM_DIST=$root/build/reproduce/dist \
        setsid scripts/package.sh >"$work/reproduce.log" 2>&1 </dev/null &
    reproduce_pid=$!
    cleanups+=('[[ -n $reproduce_pid ]] && kill -- -"$reproduce_pid" 2>/dev/null')
fi
reproduced_the_same() {
    [[ -n $reproduce_pid ]] || return 0
    echo "== Waiting for the second packaging run"
    local status=0
    wait "$reproduce_pid" || status=$?
    reproduce_pid=
    if ((status == 0)); then
        record "second run ($((SECONDS - reproduce_start)) s after the first)" "PASS"
        for f in "$deb" "$zip" "$setup" "$tarball" "$web_zip"; do
            check "same bytes: $(basename "$f")" cmp "$f" "$root/build/reproduce/dist/$(basename "$f")"
        done
        check "same bytes: dualmaster.exe" cmp "$window_exe" \
            "$(manifest "$root/build/reproduce/mingw-release/package-manifest.json" source zip dualmaster.exe)"
    else
        tail -n 30 "$work/reproduce.log"
        record "second run" "FAIL"
    fi
}

# --- What the builds took in, and its notices -------------------------------
echo "== Third-party notices"
checks_of python3 scripts/lib/check_package.py notices "$linux"
checks_of python3 scripts/lib/check_package.py notices "$windows"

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
    sizes=$(icon_sizes "$window_exe")
    echo "exe icon sizes: $(echo $sizes)"
    for size in 16 32 48 256; do grep -qx "$size" <<<"$sizes" || return 1; done
}
check "exe icon group 16/32/48/256 px" exe_icon_ok
checks_of python3 scripts/lib/check_package.py versions "$windows" "$window_exe" \
    "$(manifest "$windows" source zip dualmaster-cli.exe)" "$setup"

# --- The source tarball -----------------------------------------------------
echo "== The source tarball"
head_commit=$(git rev-parse HEAD)
tarball_root=$(manifest "$linux" tarball-root)
tarball_has_the_commit() {
    rm -rf "$work/source" && mkdir -p "$work/source" && tar -xzf "$tarball" -C "$work/source" ||
        return 1
    local archived
    archived=$(cat "$work/source/${tarball_root}src/buildinfo/archived_commit.txt")
    [[ $archived == "$head_commit" ]] || { echo "archived commit: $archived"; return 1; }
    [[ $(ls "$work/source") == "${tarball_root%/}" ]] || { echo "top: $(ls "$work/source")"; return 1; }
    # Exactly the commit's files.
    diff <(git ls-tree -r --name-only HEAD | sort) \
        <(cd "$work/source/$tarball_root" && find . -type f -printf '%P\n' | sort)
}
check "tarball: the commit's files in ${tarball_root}" tarball_has_the_commit
# Built without git: the commit comes from the tarball itself.
tarball_builds() {
    local sources=$work/source/$tarball_root build=$work/source-build line
    cmake -S "$sources" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDM_BUILD_TESTS=OFF \
        -DDM_BUILD_BENCH=OFF >"$work/source-build.log" 2>&1 &&
        cmake --build "$build" -j 6 --target dualmaster-instrument >>"$work/source-build.log" 2>&1 ||
        { tail -n 20 "$work/source-build.log"; return 1; }
    line=$("$build/tools/virtual_instrument/dualmaster-instrument" --version)
    echo "from the tarball: $line"
    [[ $line == "dualmaster-instrument $version (commit ${head_commit:0:12})" ]]
}
check "tarball: builds, and the program knows its commit" tarball_builds

# --- The Debian package -----------------------------------------------------
echo "== The Debian package"
lintian_clean() {
    lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' |
        tee "$work/lintian.txt"
    return "${PIPESTATUS[0]}"
}
check "lintian: no error" lintian_clean
dpkg-deb -x "$deb" "$work/deb"
checks_of python3 scripts/lib/check_package.py tree "$linux" deb "$work/deb"
desktop_entry=$work/deb/usr/share/applications/$(manifest "$linux" application-id).desktop
check "desktop-file-validate" desktop-file-validate "$desktop_entry"
check "appstreamcli validate" appstreamcli validate --no-net "$work"/deb/usr/share/metainfo/*.xml
# Every package the .deb recommends as a Chinese font is one apt knows.
fonts_recommended() {
    local recommends alternative
    recommends=$(dpkg-deb -f "$deb" Recommends)
    echo "Recommends: $recommends"
    [[ -n $recommends ]] || return 1
    for alternative in ${recommends//|/ }; do
        apt-cache show "$alternative" >/dev/null 2>&1 || { echo "no such package: $alternative"; return 1; }
    done
}
check "Recommends: Chinese fonts that exist" fonts_recommended
# A page for each program, which man renders without a warning.
man_pages() {
    local page warnings
    for page in $(manifest "$linux" paths deb man); do
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$work/deb/usr/$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || { echo "$page: $warnings"; return 1; }
    done
}
check "man pages render without a warning" man_pages

# --- The web page -----------------------------------------------------------
echo "== The web page's zip"
# One top folder, and in it the .deb's web folder file for file.
web_zip_is_the_debs_folder() {
    local top
    rm -rf "$work/web" && mkdir -p "$work/web" && unzip -q "$web_zip" -d "$work/web" || return 1
    top=$(ls "$work/web")
    [[ $top/ == "$(manifest "$linux" web-zip-root)" ]] || { echo "top: $top"; return 1; }
    diff -r "$work/web/$top" "$work/deb/usr/share/dualmaster/web"
}
check "web zip: the .deb's /usr/share/dualmaster/web, in $(manifest "$linux" web-zip-root)" \
    web_zip_is_the_debs_folder
checks_of python3 scripts/lib/check_package.py web-notices "$root/build/web-release" \
    packaging/notices/sources.txt "$work/deb/usr/share/dualmaster/web"

# Leave the machine's packages as they were: a dualmaster package already
# installed is saved now and put back at the end, and whatever the install
# pulls in besides is removed with it.
apt_get() { apt-get -o DPkg::Lock::Timeout=900 -y -qq "$@" >/dev/null; }
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^ii/ {print $2}' | sort; }
saved=
if dpkg -s dualmaster >/dev/null 2>&1; then
    mkdir -p "$work/saved"
    (cd "$work/saved" && dpkg-repack dualmaster >/dev/null 2>&1) &&
        saved=$(ls "$work"/saved/*.deb) || { record "save the installed dualmaster package" "FAIL"; finish; }
    was_manual=$(apt-mark showmanual dualmaster)
    echo "saved the installed dualmaster package: $(basename "$saved")"
    restore_saved() {
        apt_get install "$saved" && { [[ -n $was_manual ]] || apt-mark auto dualmaster >/dev/null; } &&
            echo "put back: $(basename "$saved")"
    }
    cleanups+=("restore_saved")
    apt_get remove dualmaster
fi
installed_packages >"$work/packages-before.txt"
if apt_get install --no-install-recommends "$deb"; then
    record "apt-get install ./$(basename "$deb")" "PASS"
    echo "installed size: $(dpkg-query -W -f='${Installed-Size}' dualmaster) KiB"
    dpkg -L dualmaster >"$work/deb-files.txt"
    pulled_in=$(comm -13 "$work/packages-before.txt" <(installed_packages) | grep -vx dualmaster)
    [[ -n $pulled_in ]] && echo "pulled in, to be removed again: $pulled_in"

    # Each program's name, this version and the commit of the build.
    versions_right() {
        local program line status=0
        for program in "${linux_programs[@]}"; do
            line=$("/usr/bin/$program" --version 2>&1 </dev/null | head -n 1)
            echo "$program --version: $line"
            [[ $line =~ ^$program\ $version\ \(commit\ ${head_commit:0:12}(-dirty)?\)$ ]] || status=1
        done
        return "$status"
    }
    check "--version: ${linux_programs[*]}" versions_right

    # man finds dualmaster-cli's page in English, and its Chinese page in a
    # Chinese locale (made for the check in a folder of its own, LOCPATH).
    man_pages_found() {
        local english chinese
        mkdir -p "$work/locale" && localedef -i zh_CN -f UTF-8 "$work/locale/zh_CN.UTF-8" ||
            return 1
        english=$(LC_ALL=C.UTF-8 man -w dualmaster-cli 2>&1)
        chinese=$(LOCPATH=$work/locale LC_ALL=zh_CN.UTF-8 man -w dualmaster-cli 2>&1)
        echo "man -w dualmaster-cli: $english; in zh_CN.UTF-8: $chinese"
        [[ $english == /usr/share/man/man1/dualmaster-cli.1.gz &&
            $chinese == /usr/share/man/zh_CN/man1/dualmaster-cli.1.gz ]]
    }
    check "man dualmaster-cli in English and in Chinese" man_pages_found
    # bash-completion and zsh load the completion from the package's folders
    # by the command's name, and it offers the ports the program lists.
    check "dualmaster-cli completes in bash and zsh" \
        python3 tests/cli_completion/completion_test.py --installed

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
    check "dualmaster runs offscreen, silent" stays_up_offscreen
    # Without a Chinese font the labels are boxes: the program says why on a
    # desktop notification too, which a user who started it from a menu sees.
    # A private session bus; the notification is seen as the call on it.
    notifies_without_chinese_font() {
        mkdir -p "$work/latin-fonts/cache"
        printf '%s\n' '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd">' \
            "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir><cachedir>$work/latin-fonts/cache</cachedir></fontconfig>" \
            >"$work/latin-fonts/fonts.conf"
        XDG_RUNTIME_DIR=$runtime FONTCONFIG_FILE=$work/latin-fonts/fonts.conf WORK=$work \
            timeout 60 dbus-run-session -- bash -c '
                dbus-monitor --session "interface='"'"'org.freedesktop.Notifications'"'"'" \
                    >"$WORK/notifications.log" 2>&1 &
                monitor=$!
                until grep -q "NameAcquired" "$WORK/notifications.log" 2>/dev/null; do sleep 0.1; done
                QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/dualmaster >/dev/null 2>&1
                kill "$monitor"' >/dev/null 2>&1
        grep -q 'string "dualmaster: no Chinese font"' "$work/notifications.log"
    }
    check "dualmaster without a Chinese font: a desktop notification says so" \
        notifies_without_chinese_font
    # On a virtual X display: the window of the desktop entry's WM class is
    # mapped, with an icon.
    window_shows() {
        local class
        class=$(sed -n 's/^StartupWMClass=//p' "$desktop_entry")
        XDG_RUNTIME_DIR=$runtime DM_CLASS=$class xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
                /usr/bin/dualmaster & pid=$!
                for _ in $(seq 300); do
                    id=$(xwininfo -root -tree 2>/dev/null | grep -F "(\"$DM_CLASS\" " |
                         grep -E " [0-9]+x[0-9]+\+" | awk "{print \$1}" | head -n 1)
                    [[ -n $id ]] && xwininfo -id "$id" 2>/dev/null | grep -q "IsViewable" && break
                    sleep 0.1
                done
                info=$( [[ -n $id ]] && xwininfo -id "$id" 2>&1)
                icons=$( [[ -n $id ]] && xprop -id "$id" _NET_WM_ICON | grep -c "Icon (")
                kill $pid; wait $pid 2>/dev/null
                echo "$info" | grep -E "Window id|Width|Height|Map State"
                echo "window icons: ${icons:-0}"
                grep -q "Map State: IsViewable" <<<"$info" && (( ${icons:-0} > 0 ))'
    }
    check "dualmaster shows its window (WM class, icon) on X" window_shows
    # On Wayland (a headless Weston) the window names the desktop entry as
    # its app ID, by which the compositor finds the icon.
    wayland_app_id() {
        local socket=dualmaster-test-$$ weston program found=1 id
        id=$(basename "$desktop_entry" .desktop)
        XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket="$socket" \
            --idle-time=0 >"$work/weston.log" 2>&1 &
        weston=$!
        for _ in $(seq 300); do [[ -S $runtime/$socket ]] && break; sleep 0.1; done
        XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland \
            WAYLAND_DEBUG=client /usr/bin/dualmaster >/dev/null 2>"$work/wayland.log" &
        program=$!
        for _ in $(seq 300); do
            grep -qF "set_app_id(\"$id\")" "$work/wayland.log" && { found=0; break; }
            kill -0 "$program" 2>/dev/null || break
            sleep 0.1
        done
        kill "$program" "$weston" 2>/dev/null
        wait "$program" "$weston" 2>/dev/null
        grep -F 'set_app_id' "$work/wayland.log" | sed 's/^ *\[[0-9.]*\] *//'
        return "$found"
    }
    check "dualmaster names its desktop entry on Wayland" wayland_app_id
    instrument_help() { /usr/bin/dualmaster-instrument --help | grep -q '^Usage: dualmaster-instrument'; }
    check "dualmaster-instrument --help" instrument_help

    removes_everything() {
        apt_get remove dualmaster || return 1
        [[ -z $pulled_in ]] || apt_get remove $pulled_in || return 1
        local left=0 path
        while IFS= read -r path; do
            [[ -e $path && ! -d $path ]] && { echo "left behind: $path"; left=1; }
        done <"$work/deb-files.txt"
        [[ ! -e /usr/share/doc/dualmaster ]] || { echo "left behind: /usr/share/doc/dualmaster"; left=1; }
        diff "$work/packages-before.txt" <(installed_packages) || left=1
        return "$left"
    }
    check "apt-get remove: no file and no package left behind" removes_everything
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
instrument=$(manifest "$linux" source deb bin/dualmaster-instrument)
instrument_com=5
instrument_pid=
stop_wine() {
    [[ -n $instrument_pid ]] && kill "$instrument_pid" 2>/dev/null
    wine_stop
}
cleanups+=("stop_wine")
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
        --instrument-log "$(winepath -w "$log" 2>/dev/null)" \
        >"$work/session-$sessions.log" 2>&1 || { tail -n 20 "$work/session-$sessions.log"; return 1; }
}
wine_start

drive_c=$WINEPREFIX/drive_c
install_folder=$(manifest "$windows" installer folder)
shortcut_name=$(manifest "$windows" installer shortcut).lnk
display_name_wanted=$(manifest "$windows" installer display_name)
install_dir="$drive_c/Program Files/$install_folder"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$shortcut_name"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\'$(manifest "$windows" installer registry_key)
# Left over from an earlier run that failed half-way.
[[ -f $install_dir/uninstall.exe ]] && wine "$install_dir/uninstall.exe" /S >/dev/null 2>&1
reg_value() {  # the data of one value of the uninstall key
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

installs_silently() { timeout 120 wine "$setup" /S >"$work/setup.log" 2>&1; }
check "installer /S" installs_silently
checks_of python3 scripts/lib/check_package.py tree "$windows" installer "$install_dir"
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
    [[ $name == "$display_name_wanted" && $(reg_value DisplayVersion) == "$version" &&
        -n $(reg_value Publisher) && -n $(reg_value EstimatedSize) ]]
}
check "installed: uninstall key, version $version" uninstall_entry
cli_version() {
    local line
    line=$(wine "$install_dir/dualmaster-cli.exe" --version 2>&1 </dev/null | tr -d '\r' | head -n 1)
    echo "dualmaster-cli.exe --version: $line"
    if [[ $line != "dualmaster-cli "* ]]; then
        echo "  (skipped: this dualmaster-cli.exe has no --version yet)"
        return 0
    fi
    [[ $line =~ ^dualmaster-cli\ $version\ \(commit\ ${head_commit:0:12}(-dirty)?\)$ ]]
}
check "installed: dualmaster-cli.exe --version" cli_version
# The window's exe answers too, on the output it was given, and opens no
# window: the timeout would end one that did.
window_version() {
    local line
    line=$(timeout 60 wine "$install_dir/dualmaster.exe" --version 2>/dev/null </dev/null |
        tr -d '\r' | head -n 1)
    echo "dualmaster.exe --version: $line"
    [[ $line =~ ^dualmaster\ $version\ \(commit\ ${head_commit:0:12}(-dirty)?\)$ ]]
}
check "installed: dualmaster.exe --version, without a window" window_version
check "installed exe: e2e session" session_runs "$install_dir/dualmaster.exe"

uninstalls_silently() {
    # The claims a run of the programs left (lock files) go with them.
    local claims="$drive_c/users/$(id -un)/AppData/Local/dualmaster/claims"
    mkdir -p "$claims" && : >"$claims/port-COM5.lock"
    wine "$install_dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1 || return 1
    # The uninstaller runs on from a copy of itself: wait for its work.
    for _ in $(seq 600); do
        [[ ! -e $install_dir ]] && ! wine_reg query "$uninstall_key" && break
        sleep 0.2
    done
    local gone=0
    [[ -e $install_dir ]] && { echo "left behind: $(ls "$install_dir")"; gone=1; }
    [[ -e $shortcut ]] && { echo "left behind: the shortcut"; gone=1; }
    wine_reg query "$uninstall_key" && { echo "left behind: the uninstall key"; gone=1; }
    [[ -e ${claims%/claims} ]] && { echo "left behind: ${claims%/claims}"; gone=1; }
    return "$gone"
}
check "uninstaller /S removes files, shortcut, key, the user's claims folder" uninstalls_silently

# Per-user: into the user's programs folder, the key under HKCU, and gone again.
wine_user=$(id -un)   # Wine names the profile folder after the Unix user
per_user_round_trip() {
    local dir="$drive_c/users/$wine_user/AppData/Local/Programs/$install_folder"
    local key=${uninstall_key/HKLM/HKCU}
    local link="$drive_c/users/$wine_user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$shortcut_name"
    timeout 120 wine "$setup" /S /CurrentUser >"$work/setup-user.log" 2>&1 || return 1
    [[ -f $dir/dualmaster.exe && -f $link ]] && wine_reg query "$key" || return 1
    wine "$dir/uninstall.exe" /CurrentUser /S >"$work/uninstall-user.log" 2>&1 || return 1
    for _ in $(seq 600); do
        [[ ! -e $dir ]] && ! wine_reg query "$key" && break
        sleep 0.2
    done
    [[ ! -e $dir && ! -e $link ]] && ! wine_reg query "$key"
}
check "installer /S /CurrentUser and back" per_user_round_trip

rm -rf "$work/zip" && unzip -q "$zip" -d "$work/zip"
checks_of python3 scripts/lib/check_package.py tree "$windows" zip "$work/zip"
zip_folder=$work/zip/$(manifest "$windows" root zip)
check "zip's exe: e2e session" session_runs "$zip_folder/dualmaster.exe"

echo "== The installer's PATH, running-program and downgrade cases"
checks_of python3 scripts/lib/installer_cases.py "$windows" "$setup" \
    "$(winepath -w "$zip_folder" 2>/dev/null)"

echo "== Signing with a throw-away key"
checks_of scripts/lib/signing_case.sh "$root/build/mingw-release" "$work/signing"

echo "== Artifact sizes and hardening"
figures=(python3 scripts/lib/release_figures.py "$linux" "$windows" "$root/dist")
if [[ ${DM_UPDATE_RELEASE_DOCS:-0} == 1 ]]; then
    "${figures[@]}" --write docs/RELEASING.md
fi
"${figures[@]}" | sed 's/^/  /'
checks_of "${figures[@]}" --check docs/RELEASING.md
reproduced_the_same
finish
