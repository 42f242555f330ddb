#!/bin/sh
# SPDX-License-Identifier: MIT
# skarvelo-web.exe under Wine: built with MinGW-w64, serving on 127.0.0.1 with its COM1
# a simulated adapter's pseudo-terminal; headless Chromium on Linux opens the page,
# connects, takes a frame and finds exactly the adapter's frame on its canvas.
#
# usage: run_wine_web.sh ADAPTER RENDER_FRAME BUILD_DIR
# Exit status: 0 passed, 77 skipped (no MinGW-w64, Wine or Chromium), anything else failed.
set -eu

if [ $# -ne 3 ]; then
    echo "usage: run_wine_web.sh ADAPTER RENDER_FRAME BUILD_DIR" >&2
    exit 2
fi
adapter=$1
render_frame=$2
build=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/wine_prefix.sh
. "$source/tests/windows/wine_prefix.sh"
need_tools x86_64-w64-mingw32-g++-posix wine wineserver wineboot cmake chromium chromedriver

generator=
if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi
# shellcheck disable=SC2086 # the generator is one word or none
if ! cmake -S "$source" -B "$build" $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVELO_WERROR=ON \
    -DSKARVELO_BUILD_PYTHON=OFF -DSKARVELO_BUILD_WINDOW=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" >"$work/build.log" 2>&1 ||
    ! cmake --build "$build" --target skarvelo-web >>"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    fail "the MinGW-w64 build"
fi

start_adapter paced --trace --seed 1
make_prefix COM1 "$pty"

wine "$build/web/skarvelo-web.exe" --no-browser --listen 127.0.0.1:0 --port COM1 >"$work/web.out" 2>"$work/web.err" &
web_pid=$!
url=
for _ in $(seq 600); do
    url=$(tr -d '\r' <"$work/web.out" | sed -n 's/^skarvelo-web: open //p')
    [ -n "$url" ] && break
    kill -0 "$web_pid" 2>/dev/null || fail "skarvelo-web.exe ended: $(cat "$work/web.err")"
    sleep 0.2
done
[ -n "$url" ] || fail "skarvelo-web.exe printed no address: $(cat "$work/web.err")"
echo "skarvelo-web.exe serves $url"

status=0
timeout 300 /usr/bin/python3 "$source/tests/web/wine_page.py" "$url" "$render_frame" || status=$?
kill "$web_pid" 2>/dev/null || true
wait "$web_pid" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "the page of skarvelo-web.exe: $(cat "$work/web.err")"
