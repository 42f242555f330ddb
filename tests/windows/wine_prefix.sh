# SPDX-License-Identifier: MIT
# What the Wine scripts share, sourced by them: a work folder with a fresh Wine prefix,
# simulated adapters on pseudo-terminals, and Wine's COMn ports made of them. Sets `work`
# and WINEPREFIX; everything started here is stopped and removed at exit.

work=$(mktemp -d "${TMPDIR:-/tmp}/skarvelo-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
adapter_pids=

cleanup() {
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k >/dev/null 2>&1 || true
    fi
    for pid in $adapter_pids; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAILED: $*" >&2
    if [ -s "$work/wine.log" ]; then
        echo "--- Wine's own output:" >&2
        tail -n 20 "$work/wine.log" >&2
    fi
    exit 1
}

# Exits 77 (skipped) unless every tool named is there.
need_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "skipped: no $tool (scripts/setup.sh windows installs it)"
            exit 77
        fi
    done
}

# Starts an adapter with OPTIONS, its output in NAME.out; sets `pty` to the device it serves.
start_adapter() {
    out="$work/$1.out"
    shift
    # The file is there before the background job opens it: the first look may come first.
    : >"$out"
    "$adapter" "$@" >"$out" 2>&1 &
    started_pid=$!
    adapter_pids="$adapter_pids $started_pid"
    for _ in $(seq 300); do
        pty=$(head -n 1 "$out" 2>/dev/null || true)
        case $pty in /dev/*) return 0 ;; esac
        kill -0 "$started_pid" 2>/dev/null || fail "the adapter ($*) ended before it printed a device: $(cat "$out")"
        sleep 0.1
    done
    fail "the adapter ($*) printed no device within 30 s: $(cat "$out")"
}

map_port() {
    timeout 120 wine reg add 'HKLM\Software\Wine\Ports' /v "$1" /d "$2" /f >>"$work/wine.log" 2>&1 ||
        fail "wine reg add $1"
}

# Wine's mount manager makes dosdevices/comN from HKLM\Software\Wine\Ports when its
# session starts, and makes ports of /dev/ttyS* too: wait for NAME to name DEVICE.
wait_for_link() {
    for _ in $(seq 200); do
        [ "$(readlink "$WINEPREFIX/dosdevices/$1" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.1
    done
    fail "Wine's $1 leads to $(readlink "$WINEPREFIX/dosdevices/$1" || echo nothing), not $2"
}

# Booting a prefix takes most of a minute, and each Wine case needs one: the first boots
# one at SKARVELO_WINE_TEMPLATE (under a lock, its server stopped), and each copies it.
copy_template_prefix() {
    template=$SKARVELO_WINE_TEMPLATE
    mkdir -p "$(dirname "$template")"
    (
        flock 9
        if [ ! -f "$template.booted" ]; then
            rm -rf "$template"
            WINEPREFIX="$template" timeout 300 wineboot -i >>"$work/wine.log" 2>&1 || exit 1
            WINEPREFIX="$template" timeout 120 wineserver -w
            touch "$template.booted"
        fi
        cp -a "$template" "$WINEPREFIX"
    ) 9>"$template.lock" || fail "the Wine prefix at $template (wineboot -i, or its copy)"
}

# Makes the prefix with COMn for each "COMn DEVICE" pair given, and starts the one Wine
# server the rest runs on, its output (an object dump when a line hangs up) in the log.
make_prefix() {
    started=$(date +%s)
    if [ -n "${SKARVELO_WINE_TEMPLATE:-}" ] && command -v flock >/dev/null 2>&1; then
        copy_template_prefix
    else
        timeout 300 wineboot -i >>"$work/wine.log" 2>&1 || fail "wineboot -i"
    fi
    echo "Wine prefix made in $(($(date +%s) - started)) s"
    ports="$*"
    while [ $# -ge 2 ]; do
        map_port "$1" "$2"
        shift 2
    done
    timeout 120 wineserver -w
    wineserver -p >>"$work/wine.log" 2>&1
    timeout 120 wine reg query 'HKLM\Software\Wine\Ports' >>"$work/wine.log" 2>&1 || fail "wine reg query"
    # shellcheck disable=SC2086 # pairs of words
    set -- $ports
    while [ $# -ge 2 ]; do
        wait_for_link "$(echo "$1" | tr '[:upper:]' '[:lower:]')" "$2"
        shift 2
    done
}
