#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs after every other case. A pseudo-terminal's lock file whose holder has ended was left
# by a case: a program killed at its time-out cannot give its locks back, and one that
# forgets to is a fault. Each is named and removed, and the case fails, so that the next
# run starts clean and the case that left it gets looked into.
set -u
status=0
seen=" "
for folder in /var/lock /run/lock /var/lock/lockdev /tmp /var/tmp; do
    for path in "$folder"/LCK..pts_*; do
        [ -f "$path" ] || continue
        real=$(readlink -f "$path")
        case $seen in *" $real "*) continue ;; esac
        seen="$seen$real "
        holder=$(head -c 32 "$real" 2>/dev/null | tr -d ' \n')
        case $holder in '' | *[!0-9]*) continue ;; esac
        [ -d "/proc/$holder" ] && continue
        echo "$real was left by process $holder, which has ended without giving it back; removed" >&2
        rm -f "$real"
        status=1
    done
done
[ $status -eq 0 ] && echo "no lock file left behind"
exit $status
