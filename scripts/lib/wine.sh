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
# The same, only when no server of the prefix runs yet.
wine_ensure_started() {
    if wineserver -p >/dev/null 2>&1; then
        wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    fi
}

# A prepared prefix is kept in the user's cache, one for each Wine version
# and form of this file, and every prefix a clone needs is a copy of it:
# making one takes about a minute of Wine's own start-up work, copying it a
# second. Delete the folder to make it afresh.
wine_library=$(realpath "${BASH_SOURCE[0]}")
wine_template_folder() {
    local key
    key=$( { wine --version 2>/dev/null; cat "$wine_library"; } | sha256sum | cut -c1-16)
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/dualmaster/wine-prefix-$key"
}

# Makes a headless prefix in <folder>: the null graphics driver, no display
# needed.
wine_make_prefix() {  # wine_make_prefix <folder>
    rm -rf "$1"
    WINEPREFIX=$1 wineboot -i >/dev/null 2>&1
    WINEPREFIX=$1 wineserver -w
    WINEPREFIX=$1 wine_reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
    WINEPREFIX=$1 wine_stop
    touch "$1/.dm-ready"
}

# Makes <folder> (default $WINEPREFIX) a prefix once: a copy of the cached
# one, made first if there is none. Under the folder's lock (<folder>.lock),
# so that tests starting at once make it once. Its notes go to stderr: what
# the test programs print is read (test lists).
wine_prepare_prefix() {  # wine_prepare_prefix [folder]
    local folder=${1:-$WINEPREFIX}
    [[ -f $folder/.dm-ready ]] && return 0
    mkdir -p "$(dirname "$folder")"
    (
        exec {folder_lock}>>"$folder.lock"
        flock "$folder_lock"
        [[ -f $folder/.dm-ready ]] && exit 0
        echo "== Preparing the Wine prefix in $folder" >&2
        local template
        template=$(wine_template_folder)
        # No lock is handed on: a Wine server started here outlives the
        # subshell.
        if ! mkdir -p "$(dirname "$template")" 2>/dev/null; then
            wine_make_prefix "$folder" {folder_lock}>&-   # no cache to keep it in
            exit
        fi
        exec {template_lock}>>"$template.lock"
        flock "$template_lock"
        if [[ ! -f $template/.dm-ready ]]; then
            wine_make_prefix "$template" {folder_lock}>&- {template_lock}>&-
            wine_forget_other_templates "$template"
        fi
        rm -rf "$folder" "$folder.partial"
        wine_copy_prefix "$template" "$folder.partial" && mv "$folder.partial" "$folder"
    )
}

# Copies a prefix. The system folders' 700 MB, which Wine only reads, are
# hard links to the template's files where both are on one file system.
wine_copy_prefix() {  # wine_copy_prefix <template> <folder>
    local system=(drive_c/windows/system32 drive_c/windows/syswow64) part excluded=()
    for part in "${system[@]}"; do excluded+=(--exclude="./$part"); done
    mkdir -p "$2" &&
        tar -C "$1" "${excluded[@]}" -cf - . | tar -C "$2" -xf - || return
    for part in "${system[@]}"; do
        [[ -d $1/$part ]] || continue
        cp -al "$1/$part" "$2/$part" 2>/dev/null || cp -a "$1/$part" "$2/$part" || return
    done
}

# The templates of earlier Wine versions or forms of this file, which no
# other run is copying.
wine_forget_other_templates() {  # wine_forget_other_templates <template>
    local other
    for other in "$(dirname "$1")"/wine-prefix-*; do
        [[ $other == "$1" || $other == *.lock || ! -d $other ]] && continue
        (
            exec {held}>>"$other.lock"
            flock --nonblock "$held" && rm -rf "$other" "$other.lock"
        )
    done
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
