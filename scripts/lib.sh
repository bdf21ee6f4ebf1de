# Shared by the two top-level commands: packages, display, Wine prefixes.
# Sourced, not run. Everything started here is stopped by orvane_stop.

ORVANE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
ORVANE_BUILD=${ORVANE_BUILD:-$ORVANE_ROOT/build}
ORVANE_WINE_DIR=$ORVANE_BUILD/wine

ORVANE_PACKAGES="cmake ninja-build git python3 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
mingw-w64-tools libz-mingw-w64-dev googletest wine wine64 xvfb xauth x11-utils osslsigncode openssl"

orvane_log() { printf '[orvane] %s\n' "$*" >&2; }

# Installs whatever of the packages is missing (needs root or sudo).
orvane_packages() {
    local missing=() p
    for p in $ORVANE_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    orvane_log "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -q >/dev/null || return 1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# A display: the user's own, or a private Xvfb when there is none (or when asked),
# whose screen is ORVANE_SCREEN (width x height x depth).
ORVANE_XVFB_PID=""
ORVANE_SCREEN=${ORVANE_SCREEN:-1280x1024x24}
orvane_display() {
    local force_private=${1:-}
    if [ -n "${DISPLAY:-}" ] && [ -z "$force_private" ] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    # Xvfb picks a free display itself and writes its number to the pipe.
    local fifo n
    fifo=$(mktemp -u /tmp/orvane-xvfb.XXXXXX)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 "$ORVANE_SCREEN" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    ORVANE_XVFB_PID=$!
    read -r -t 20 n <"$fifo"
    rm -f "$fifo"
    if [ -z "${n:-}" ]; then
        orvane_log "could not start Xvfb"
        kill "$ORVANE_XVFB_PID" 2>/dev/null
        ORVANE_XVFB_PID=""
        return 1
    fi
    export DISPLAY=":$n"
}

orvane_wine_env() {
    export WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
}

# The prepared prefix: made once with wineboot (about 7 s), then copied.
orvane_wine_template() {
    orvane_wine_env
    local tpl=$ORVANE_WINE_DIR/template stamp
    stamp="$(wine --version 2>/dev/null) own-user-folders unmanaged"
    if [ -f "$tpl/.orvane-stamp" ] && [ "$(cat "$tpl/.orvane-stamp")" = "$stamp" ]; then
        return 0
    fi
    orvane_log "preparing a Wine prefix (once)"
    rm -rf "$tpl"
    mkdir -p "$ORVANE_WINE_DIR"
    WINEPREFIX=$tpl wineboot -i >/dev/null 2>&1
    # Xvfb has no window manager: Wine then waits about 2 s for one whenever
    # a window (a message box, say) appears, unless it manages its windows
    # itself, drawing their frames too.
    WINEPREFIX=$tpl wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    WINEPREFIX=$tpl wineserver -w
    # wineboot links Desktop, Documents and the like to the Unix home, which
    # every prefix (and every work tree) would then share: folders of the
    # prefix's own instead.
    local link
    for link in "$tpl"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            rm -f "$link" && mkdir -p "$link"
        fi
    done
    echo "$stamp" > "$tpl/.orvane-stamp"
}

# A fresh prefix from the template: hard links for the system files, real
# copies of the registry files (Wine rewrites them). $2: LogPixels, or empty.
orvane_wine_prefix() {
    local dest=$1 dpi=${2:-}
    local tpl=$ORVANE_WINE_DIR/template
    WINEPREFIX=$dest wineserver -k >/dev/null 2>&1
    rm -rf "$dest"
    cp -al "$tpl" "$dest"
    local reg
    for reg in system.reg user.reg userdef.reg; do
        cp --remove-destination "$tpl/$reg" "$dest/$reg"
    done
    if [ -n "$dpi" ]; then
        python3 - "$dest/user.reg" "$dpi" <<'PY'
import re, sys
path, dpi = sys.argv[1], int(sys.argv[2])
text = open(path, encoding="utf-8", errors="surrogateescape").read()
value = '"LogPixels"=dword:%08x\n' % dpi
m = re.search(r'^\[Control Panel\\\\Desktop\][^\n]*\n(#time=[^\n]*\n)?', text, re.M)
if m:
    text = text[:m.end()] + value + text[m.end():]
else:
    text += '\n[Control Panel\\\\Desktop]\n' + value
open(path, "w", encoding="utf-8", errors="surrogateescape").write(text)
PY
    fi
}

# A persistent server, and Wine's own services started once with no pipe of
# ours inherited (a test runner waiting for end-of-file would hang on them).
ORVANE_WINESERVERS=()
orvane_wineserver() {
    WINEPREFIX=$1 wineserver -p
    ORVANE_WINESERVERS+=("$1")
    local warm=$ORVANE_BUILD/cmake/tests/wine_warmup.exe
    if [ -f "$warm" ]; then
        WINEPREFIX=$1 wine "$warm" </dev/null >/dev/null 2>&1
    else
        WINEPREFIX=$1 wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
    fi
}

orvane_stop() {
    local p
    for p in "${ORVANE_WINESERVERS[@]}"; do
        WINEPREFIX=$p wineserver -k >/dev/null 2>&1
    done
    ORVANE_WINESERVERS=()
    if [ -n "$ORVANE_XVFB_PID" ]; then
        kill "$ORVANE_XVFB_PID" 2>/dev/null
        wait "$ORVANE_XVFB_PID" 2>/dev/null
        ORVANE_XVFB_PID=""
    fi
}

# Configures and builds the CMake tree (installer, tests, stand-ins).
orvane_cmake_build() {
    local bin=$ORVANE_BUILD/cmake
    shift 0
    cmake -S "$ORVANE_ROOT" -B "$bin" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD="$ORVANE_BUILD" \
        -DORVANE_OUTPUT_DIR="$bin/setup" \
        -DCMAKE_TOOLCHAIN_FILE="$ORVANE_ROOT/cmake/mingw-w64-x86_64.cmake" "$@" >/dev/null || return 1
    cmake --build "$bin" -- -j"$(nproc)"
}
