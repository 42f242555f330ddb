#!/bin/sh
# SPDX-License-Identifier: MIT
# The window started where there is no display: one line saying so and what to do, exit
# status 1, not the window system plugin's abort. A platform that needs no display
# server (offscreen) still starts.
# Usage: window_without_display.sh PROGRAM
set -u
program=$1
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
failed=0

# case name | QT_QPA_PLATFORM ("-" for unset) | extra argument
refused_case() {
    name=$1 platform=$2 argument=$3
    if [ "$platform" = - ]; then
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime" \
            "$program" $argument >"$runtime/out" 2>"$runtime/err" </dev/null
    else
        env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM="$platform" XDG_RUNTIME_DIR="$runtime" \
            "$program" $argument >"$runtime/out" 2>"$runtime/err" </dev/null
    fi
    status=$?
    lines=$(wc -l <"$runtime/err")
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] ||
        ! grep -q '^skarvelo: no display found: .*DISPLAY.*skarvelo-cli' "$runtime/err"; then
        echo "FAIL $name: exit $status, stderr:"
        cat "$runtime/err"
        failed=1
    else
        echo "ok   $name"
    fi
}

refused_case "nothing set" - ""
refused_case "xcb asked for" xcb ""
refused_case "wayland then xcb asked for" "wayland;xcb" ""
refused_case "-platform xcb" - "-platform xcb"

# DISPLAY names a server that is not there (a closed display, an ssh forwarding gone).
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711 XDG_RUNTIME_DIR="$runtime" \
    "$program" >"$runtime/out" 2>"$runtime/err" </dev/null
status=$?
if [ "$status" -ne 1 ] || [ "$(wc -l <"$runtime/err")" -ne 1 ] ||
    ! grep -q '^skarvelo: no display found: .*DISPLAY.*skarvelo-cli' "$runtime/err"; then
    echo "FAIL DISPLAY without a server: exit $status, stderr:"
    cat "$runtime/err"
    failed=1
else
    echo "ok   DISPLAY without a server"
fi

# offscreen needs no display: the window starts and ends on SIGTERM as on a close.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" \
    timeout --preserve-status -s TERM 6 "$program" >"$runtime/out" 2>"$runtime/err" </dev/null
status=$?
if [ "$status" -ne 0 ] || grep -q 'no display' "$runtime/err"; then
    echo "FAIL offscreen: exit $status, stderr:"
    cat "$runtime/err"
    failed=1
else
    echo "ok   offscreen"
fi
exit $failed
