# Shared by what runs Windows programs under Wine (the Windows tests' emulator
# and fixtures in tests/win32/wine/, scripts/test-packages.sh): a private,
# headless prefix in build/wine-prefix and the COM-port mapping. Source it
# after `cd` to the repository's root.

export WINEPREFIX=$PWD/build/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer dialogs
unset DISPLAY WAYLAND_DISPLAY

wine_reg() { wine reg "$@" >/dev/null 2>&1; }
wine_stop() { wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1 || true; }
# Starts the server, persistent so that later starts are fast, and Wine's own
# services, which live as long as it: started here with no output of the
# caller's, so that they hold no pipe of a test runner open.
wine_start() {
    wineserver -p >/dev/null 2>&1
    wine cmd.exe /c exit </dev/null >/dev/null 2>&1
}

# Makes the prefix once: the null graphics driver, no display needed.
wine_prepare_prefix() {
    [[ -f $WINEPREFIX/.dm-ready ]] && return 0
    echo "== Preparing the Wine prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
    wine_reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    wine_stop
    touch "$WINEPREFIX/.dm-ready"
}

# Maps COMn to a Unix device; Wine reads the mapping when it starts, so the
# device must exist and the server be restarted.
map_com_port() {  # map_com_port <n> <device>
    wine_reg add 'HKLM\Software\Wine\Ports' /v "COM$1" /d "$2" /f
}
unmap_com_port() {
    wine_reg delete 'HKLM\Software\Wine\Ports' /v "COM$1" /f
}

# Prints the path of the pseudo-terminal a helper opened once it is ready.
await_pty() {  # await_pty <file> <prefix before the path>
    for _ in $(seq 100); do
        local path
        path=$(sed -n "s|^$2\\(/dev/.*\\)$|\\1|p" "$1" 2>/dev/null | head -n 1)
        [[ -n $path ]] && { echo "$path"; return 0; }
        sleep 0.1
    done
    return 1
}
