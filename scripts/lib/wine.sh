# Shared by the scripts that run Windows programs under Wine
# (scripts/test-windows.sh, scripts/test-packages.sh): a private, headless
# prefix in build/wine-prefix, COM-port mapping, and the end-to-end session of
# dualmaster.exe against the virtual instrument. Source it after `cd` to the
# repository's root.

export WINEPREFIX=$PWD/build/wine-prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer dialogs
unset DISPLAY WAYLAND_DISPLAY

wine_reg() { wine reg "$@" >/dev/null 2>&1; }
wine_stop() { wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1 || true; }
wine_start() { wineserver -p >/dev/null 2>&1; }   # persistent: later starts are fast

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

# What the instrument logs during one end-to-end session of the window
# (tests/win32/e2e_driver.cpp): the handshake, a read, the write of the
# changed values, the read back and the disconnect.
e2e_expected_log=(
    'received "+++@@@AAA=setting\r\n": setting mode'
    'received "+++@@@AAA=Ver\r\n"'
    'received "+++@@@AAA=?\r\n": parameters'
    'received "+++@@@AAA=115200,none,19200,even,38400,even,115200,none,2500,10000\r\n": values now'
    'replying "+++@@@AAA=115200,none,19200,even,38400,even,115200,none,2500,10000\r\n"'
    'received "+++@@@AAA=working\r\n": working mode'
)

# True when the instrument's log holds every line of a session at least
# <sessions> times; names the missing lines otherwise.
e2e_log_complete() {  # e2e_log_complete <log> [sessions]
    local log=$1 sessions=${2:-1} line missing=0
    for line in "${e2e_expected_log[@]}"; do
        if (( $(grep -cF -- "$line" "$log") < sessions )); then
            echo "instrument log lacks: $line"
            missing=1
        fi
    done
    return "$missing"
}
