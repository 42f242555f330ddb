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
adapter=$1
render_frame=$2
build=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/wine_prefix.sh
. "$source/tests/windows/wine_prefix.sh"
need_tools x86_64-w64-mingw32-g++-posix wine wineserver wineboot cmake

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

build_check
exe="$build/serial_device_check.exe"

start_adapter adapter
com1=$pty
start_adapter hanging-adapter --hangup 1000
com2=$pty

make_prefix COM1 "$com1" COM2 "$com2"

echo "COM1: $com1"
timeout 300 wine "$exe" COM1 "Z:$work/frame.bin" || fail "serial_device_check on COM1"
"$render_frame" 1 0 1 >"$work/expected.bin" || fail "render_frame"
cmp "$work/expected.bin" "$work/frame.bin" || fail "the frame and spot bytes differ from render_frame's frame 0"
echo "the frame and spot bytes match render_frame's frame 0"

echo "COM2: $com2, hanging up after 1000 bytes"
timeout 120 wine "$exe" --hangup COM2 || fail "serial_device_check --hangup on COM2"
