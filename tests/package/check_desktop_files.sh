#!/bin/sh
# SPDX-License-Identifier: MIT
# The files a software centre and a desktop's menu read, held to their validators: the
# AppStream metainfo and the desktop entry it launches. Usage: check_desktop_files.sh ASSETS_DIR
set -eu
assets=$1
for tool in appstreamcli desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done
metainfo=$assets/io.github.skarvelo.Skarvelo.metainfo.xml
entry=$assets/skarvelo.desktop
appstreamcli validate --no-net "$metainfo"
desktop-file-validate "$entry"
# The metainfo launches the entry that is installed.
grep -q "<launchable type=\"desktop-id\">$(basename "$entry")</launchable>" "$metainfo" ||
    { echo "the metainfo does not launch $(basename "$entry")" >&2; exit 1; }
# A menu search finds the program by what it does, in English and in German.
for key in 'Keywords=' 'Keywords\[de\]=' 'GenericName=' 'GenericName\[de\]='; do
    grep -q "^$key" "$entry" || { echo "the desktop entry has no $key" >&2; exit 1; }
done
echo "metainfo and desktop entry are valid"
