#!/bin/sh
# SPDX-License-Identifier: MIT
# The serial device's Windows code under Wine, against the simulated adapter: builds
# tests/windows with MinGW-w64, makes a Wine prefix whose COM1 is one adapter's
# pseudo-terminal and COM2 another's that hangs up mid-frame, runs serial_device_check
# on both, and compares the frame with render_frame's frame 0, byte for byte.
#
# usage: run_wine_checks.sh ADAPTER RENDER_FRAME BUILD_DIR
# Exit status: 0 passed, 77 skipped (no MinGW-w64 or no Wine), anything else failed.
set -eu

if [ $# -ne 3 ]; then
    echo "usage: run_wine_checks.sh ADAPTER RENDER_FRAME BUILD_DIR" >&2
    exit 2
fi
for tool in x86_64-w64-mingw32-g++-posix wine wineserver wineboot cmake; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "skipped: no $tool (scripts/setup.sh windows installs it)"
        exit 77
    fi
done
adapter=$1
render_frame=$2
build=$3
source=$(cd "$(dirname "$0")/../.." && pwd)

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

build_check() {
    generator=
    if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi
    # shellcheck disable=SC2086 # the generator is one word or none
    if ! cmake -S "$source/tests/windows" -B "$build" $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" >"$work/build.log" 2>&1 ||
        ! cmake --build "$build" >>"$work/build.log" 2>&1; then
        cat "$work/build.log" >&2
        fail "the MinGW-w64 build"
    fi
}

# Starts an adapter with OPTIONS, its output in NAME.out; sets `pty` to the device it serves.
start_adapter() {
    out="$work/$1.out"
    shift
    "$adapter" "$@" >"$out" 2>&1 &
    adapter_pids="$adapter_pids $!"
    for _ in $(seq 100); do
        pty=$(head -n 1 "$out")
        case $pty in /dev/*) return 0 ;; esac
        sleep 0.1
    done
    fail "the adapter printed no device: $(cat "$out")"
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

build_check
exe="$build/serial_device_check.exe"

start_adapter adapter
com1=$pty
start_adapter hanging-adapter --hangup 1000
com2=$pty

started=$(date +%s)
timeout 300 wineboot -i >>"$work/wine.log" 2>&1 || fail "wineboot -i"
echo "Wine prefix made in $(($(date +%s) - started)) s"
map_port COM1 "$com1"
map_port COM2 "$com2"
timeout 120 wineserver -w
# One server for the rest, its output (an object dump when a line hangs up) in the log.
wineserver -p >>"$work/wine.log" 2>&1
timeout 120 wine reg query 'HKLM\Software\Wine\Ports' >>"$work/wine.log" 2>&1 || fail "wine reg query"
wait_for_link com1 "$com1"
wait_for_link com2 "$com2"

echo "COM1: $com1"
timeout 300 wine "$exe" COM1 "Z:$work/frame.bin" || fail "serial_device_check on COM1"
"$render_frame" 1 0 1 >"$work/expected.bin" || fail "render_frame"
cmp "$work/expected.bin" "$work/frame.bin" || fail "the frame and spot bytes differ from render_frame's frame 0"
echo "the frame and spot bytes match render_frame's frame 0"

echo "COM2: $com2, hanging up after 1000 bytes"
timeout 120 wine "$exe" --hangup COM2 || fail "serial_device_check --hangup on COM2"
