#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command with a small sysfs of our own at /sys, so that a program lists the serial
# ports of a known machine: an FTDI-like USB adapter (ttyUSB0), an ACM device (ttyACM0),
# a legacy port with its UART (ttyS0), one held in reserve (ttyS1), a virtual console.
# The command runs in a mount namespace of its own: the machine's /sys stays as it is.
# Exits 77 where that cannot be done (not root, no mount namespaces).
#   usage: with_sysfs.sh COMMAND [ARGUMENT...]
set -eu

if [ "$(id -u)" -ne 0 ] || ! unshare --mount true 2>/dev/null; then
    echo "with_sysfs.sh: needs root and mount namespaces" >&2
    exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

attribute() { # FILE TEXT
    mkdir -p "$root/$(dirname "$1")"
    printf '%s\n' "$2" >"$root/$1"
}
link() { # AT TARGET, relative as sysfs has them
    mkdir -p "$root/$(dirname "$1")" "$root/$2"
    ln -sr "$root/$2" "$root/$1"
}
tty() { # NAME DEVICE-FOLDER (empty: a virtual tty)
    if [ -n "$2" ]; then
        folder=$2/tty/$1
        link "$folder/device" "$2"
    else
        folder=devices/virtual/tty/$1
    fi
    attribute "$folder/dev" "4:1"
    link "class/tty/$1" "$folder"
}

usb=devices/pci0000:00/0000:00:14.0/usb1
attribute $usb/idVendor 1d6b
attribute $usb/idProduct 0002

attribute $usb/1-2/idVendor 0403
attribute $usb/1-2/idProduct 6001
attribute $usb/1-2/serial A1B2C3
attribute $usb/1-2/manufacturer FTDI
attribute $usb/1-2/product "FT232R USB UART"
link $usb/1-2/1-2:1.0/ttyUSB0/driver bus/usb-serial/drivers/ftdi_sio
tty ttyUSB0 $usb/1-2/1-2:1.0/ttyUSB0

attribute $usb/1-3/idVendor 2e8a
attribute $usb/1-3/idProduct 000a
attribute $usb/1-3/manufacturer "Raspberry Pi"
attribute $usb/1-3/product Pico
link $usb/1-3/1-3:1.0/driver bus/usb/drivers/cdc_acm
tty ttyACM0 $usb/1-3/1-3:1.0

link devices/pnp0/00:05/driver bus/pnp/drivers/serial
tty ttyS0 devices/pnp0/00:05
attribute devices/pnp0/00:05/tty/ttyS0/type 4
link devices/platform/serial8250/driver bus/platform/drivers/serial8250
tty ttyS1 devices/platform/serial8250
attribute devices/platform/serial8250/tty/ttyS1/type 0
tty tty1 ""

status=0
unshare --mount sh -c 'mount --bind "$0" /sys && exec "$@"' "$root" "$@" || status=$?
exit $status
