#!/bin/sh
# SPDX-License-Identifier: MIT
# Writes assets/icons/skarvelo-N.png, the program's icon drawn from assets/skarvelo.svg at
# the sizes desktops ask for, so that it is sharp at every scale of the screen.
#
# Needs rsvg-convert (Debian's librsvg2-bin). The pictures are committed, so the build
# itself never runs this script.
set -eu
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" skarvelo.svg --output "icons/skarvelo-$size.png"
done
