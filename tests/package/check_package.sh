#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages from a build tree (the programs', the C library's and its
# development files', and the GStreamer plugin's where it is built) and holds them to lintian: no error and no warning may remain. Usage: check_package.sh BUILD_DIR
set -eu
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
# The manual pages, the copyright file and the changelog are what a packager checks
# first; lintian names each one that is missing.
for deb in "$out"/*.deb; do
    lintian --fail-on error,warning --tag-display-limit 0 "$deb"
    echo "lintian: $(basename "$deb") has no errors and no warnings"
done
expected=3
grep -q 'CPACK_COMPONENTS_ALL "[^"]*gstreamer' "$build/CPackConfig.cmake" && expected=4
[ "$(ls "$out"/*.deb | wc -l)" -eq "$expected" ] || { echo "expected $expected packages: $(ls "$out")" >&2; exit 1; }
# The plugin goes where GStreamer looks for plugins.
if [ "$expected" -eq 4 ]; then
    plugins=$(pkg-config --variable=pluginsdir gstreamer-1.0)
    dpkg-deb -c "$out"/gstreamer1.0-skarvelo_*.deb | grep -q " \.$plugins/libgstskarvelo\.so$" \
        || { echo "gstreamer1.0-skarvelo does not put libgstskarvelo.so into GStreamer's plugin folder" >&2; exit 1; }
fi
# The development package: the header's manual page, the README's example, and a
# pkg-config file whose flags are plain absolute ones ("-lskarvelo" for /usr/lib/<triplet>).
dev=$(ls "$out"/libskarvelo-dev_*.deb)
dpkg-deb -x "$dev" "$out/dev"
for file in usr/share/man/man3/skarvelo.3.gz usr/share/doc/libskarvelo-dev/examples/grab_frame.c; do
    [ -f "$out/dev/$file" ] || { echo "libskarvelo-dev lacks /$file" >&2; exit 1; }
done
pc=$(ls "$out"/dev/usr/lib/*/pkgconfig/skarvelo.pc)
libs=$(PKG_CONFIG_PATH=$(dirname "$pc") PKG_CONFIG_SYSTEM_LIBRARY_PATH=/nowhere pkg-config --libs skarvelo)
case $libs in
    "-L/usr/lib/"*" -lskarvelo"*) ;;
    *) echo "pkg-config --libs skarvelo gives '$libs'; expected -L/usr/lib/... -lskarvelo" >&2; exit 1 ;;
esac
case $libs in
    *..*|*pkgconfig*) echo "pkg-config --libs skarvelo gives '$libs'" >&2; exit 1 ;;
esac
echo "libskarvelo-dev: skarvelo.3, the example, and 'pkg-config --libs skarvelo' gives '$libs'"
