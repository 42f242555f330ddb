#!/bin/sh
# SPDX-License-Identifier: MIT
# scripts/setup.sh run, test, bench and package build with one configuration: switching
# between them must not rebuild everything. The script runs in a copy of its folder with
# stand-ins for the package manager, the build tools and the program, each of which notes
# how it was called. Usage: check_setup_modes.sh SOURCE_DIR
set -eu
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scripts" "$work/bin" "$work/build/app" "$work/build/bench"
cp "$source_dir/scripts/setup.sh" "$work/scripts/"
stand_in() {
    printf '#!/bin/sh\n%s\n' "$2" >"$1"
    chmod +x "$1"
}
stand_in "$work/bin/dpkg-query" 'echo "install ok installed"'
stand_in "$work/bin/cmake" 'case "$1" in -S) echo "$*" >>"$CONFIGURED";; esac'
for tool in ctest cpack; do stand_in "$work/bin/$tool" ':'; done
stand_in "$work/build/app/skarvelo" ':'
stand_in "$work/build/bench/run_benchmarks" ':'
for mode in run test bench package; do
    CONFIGURED="$work/$mode.args" PATH="$work/bin:$PATH" "$work/scripts/setup.sh" "$mode" >/dev/null
done
for mode in test bench package; do
    if ! cmp -s "$work/run.args" "$work/$mode.args"; then
        echo "setup.sh $mode configures the build unlike run:" >&2
        echo "  run:   $(cat "$work/run.args")" >&2
        echo "  $mode: $(cat "$work/$mode.args")" >&2
        exit 1
    fi
done
echo "run, test, bench and package share one build configuration: $(cat "$work/run.args")"
