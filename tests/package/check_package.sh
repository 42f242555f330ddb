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
