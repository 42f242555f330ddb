#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages from a build tree (the programs', the C library's and its
# development files') and holds them to lintian: no error and no warning may remain. Usage: check_package.sh BUILD_DIR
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
[ "$(ls "$out"/*.deb | wc -l)" -eq 3 ] || { echo "expected three packages: $(ls "$out")" >&2; exit 1; }
