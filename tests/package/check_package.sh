#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian package from a build tree and holds it to lintian: no error and no
# warning may remain. Usage: check_package.sh BUILD_DIR
set -eu
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb=$(ls "$out"/*.deb)
# The manual pages, the copyright file and the changelog are what a packager checks
# first; lintian names each one that is missing.
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
echo "lintian: $(basename "$deb") has no errors and no warnings"
