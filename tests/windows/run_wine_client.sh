#!/bin/sh
# SPDX-License-Identifier: MIT
# The Windows client and the C library under Wine, against simulated adapters: builds
# skarvelo-cli.exe and skarvelo.dll with MinGW-w64 (cmake/mingw-w64-x86_64.cmake), and the
# README's C example against the DLL with pkg-config; makes one Wine prefix whose COM1 to
# COM4 are adapters' pseudo-terminals; then checks, with render_frame as the reference:
#   COM1 (paced at 115200 bit/s): a grab saved as raw and as PNG, byte-exact; the spot
#     values; an upload, after which a series at the line's rate comes with the new
#     registers; the C example grabs a frame; a second Windows process finds COM1 busy;
#   COM2 (silent), COM3 (hangs up mid-frame), COM9 (no such port): exit status 1 and one line;
#   COM4 (a stray byte after frame 5, last bytes late): a series keeps only exact frames.
#   the ports: skarvelo-cli ports and skarvelo_list_ports() (list_ports.exe) name those in
#     the registry, COM12 too; skarvelo_ports() has no device for a COMn the system lacks;
#   --com1 COM12 is refused with one line (exit 2); a file that cannot be written fails
#     with exit status 1 and one line in Windows' words.
# Where a line quotes the system, it has Windows' own words (Wine's FormatMessage text),
# and the C library's error has Windows' own code beside the errno value (open_error.exe).
#
# usage: run_wine_client.sh ADAPTER RENDER_FRAME BUILD_DIR
# Exit status: 0 passed, 77 skipped (no MinGW-w64 or no Wine), anything else failed.
set -eu

if [ $# -ne 3 ]; then
    echo "usage: run_wine_client.sh ADAPTER RENDER_FRAME BUILD_DIR" >&2
    exit 2
fi
adapter=$1
render_frame=$2
build=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/windows/wine_prefix.sh
. "$source/tests/windows/wine_prefix.sh"
need_tools x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix wine wineserver wineboot cmake pkg-config python3

build_windows() {
    generator=
    if command -v ninja >/dev/null 2>&1; then generator="-G Ninja"; fi
    # shellcheck disable=SC2086 # the generator is one word or none
    if ! cmake -S "$source" -B "$build" $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVELO_WERROR=ON \
        -DSKARVELO_BUILD_PYTHON=OFF -DSKARVELO_BUILD_WINDOW=OFF \
        -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" >"$work/build.log" 2>&1 ||
        ! cmake --build "$build" --target skarvelo-cli skarvelo_c >>"$work/build.log" 2>&1; then
        cat "$work/build.log" >&2
        fail "the MinGW-w64 build"
    fi
    # The example as a Windows user builds it, with the DLL and its runtime beside it.
    bin="$work/bin"
    mkdir -p "$bin"
    flags=$(PKG_CONFIG_PATH="$build/clib/build-tree" pkg-config --cflags --libs skarvelo)
    # shellcheck disable=SC2086 # the flags are words
    x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Wpedantic -Werror "$source/tests/clib/grab_frame.c" \
        $flags -o "$bin/grab_frame.exe" || fail "building grab_frame.exe"
    # shellcheck disable=SC2086 # the flags are words
    x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Wpedantic -Werror "$source/tests/windows/open_error.c" \
        $flags -o "$bin/open_error.exe" || fail "building open_error.exe"
    # shellcheck disable=SC2086 # the flags are words
    x86_64-w64-mingw32-gcc-posix -std=c99 -Wall -Wextra -Wpedantic -Werror "$source/tests/windows/list_ports.c" \
        $flags -o "$bin/list_ports.exe" || fail "building list_ports.exe"
    cp "$build/cli/skarvelo-cli.exe" "$build/clib/skarvelo.dll" "$bin/"
    for dll in $(runtime_dlls "$bin/skarvelo.dll"); do cp "$dll" "$bin/"; done
}

# The DLLs beyond the system's own that FILE loads: those MinGW-w64 has.
runtime_dlls() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | while read -r name; do
        find /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32 -iname "$name" 2>/dev/null | head -n 1
    done
}

# Runs the client with ARGS; its status in `status`, stdout and stderr in client.out/.err.
client() {
    status=0
    timeout 120 wine "$bin/skarvelo-cli.exe" "$@" >"$work/client.out" 2>"$work/client.err" || status=$?
}

expect_ok() {
    [ "$status" -eq 0 ] || fail "skarvelo-cli $*: exit $status: $(cat "$work/client.err")"
}

# Exit status 1 and exactly the one line given on stderr (Wine's own line ends removed).
expect_failure() {
    got=$(tr -d '\r' <"$work/client.err")
    [ "$status" -eq 1 ] && [ "$got" = "$1" ] || fail "expected exit 1 and '$1', got exit $status and '$got'"
    printf 'exit 1: %s\n' "$got"
}

# The C library's error for opening PORT: exit status 1 and open_error.exe's three lines
# (the codes, the system's words, the client's line), Wine's own line ends removed.
expect_open_error() {
    port=$1
    shift
    open_status=0
    timeout 120 wine "$bin/open_error.exe" "$port" >"$work/open.out" 2>&1 || open_status=$?
    got=$(tr -d '\r' <"$work/open.out")
    want=$(printf '%s\n' "$@")
    [ "$open_status" -eq 1 ] && [ "$got" = "$want" ] ||
        fail "open_error.exe $port: expected exit 1 and '$want', got exit $open_status and '$got'"
    echo "the C library on $port: $(echo "$got" | head -n 2 | tr '\n' ' ')"
}

# Frame N (with the registers R, if given) as the adapter sends it: the 15,360 bytes.
reference() {
    "$render_frame" 1 "$1" 1 ${2:+"$2"} | head -c 15360
}

# The pixels of a PNG file, its CRCs and filters checked on the way.
png_pixels() {
    python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "no PNG signature"
pos, chunks = 8, {}
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    assert zlib.crc32(kind + body) == struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0], kind
    chunks[kind] = chunks.get(kind, b"") + body
    pos += 12 + length
assert struct.unpack(">IIBBBBB", chunks[b"IHDR"]) == (128, 120, 8, 0, 0, 0, 0), "not 128 x 120 8-bit grey"
assert b"IEND" in chunks
rows = zlib.decompress(chunks[b"IDAT"])
assert all(rows[r * 129] == 0 for r in range(120)), "a row with a filter"
sys.stdout.buffer.write(b"".join(rows[r * 129 + 1:(r + 1) * 129] for r in range(120)))
PY
}

# MinGW-w64's errno values, as the C library reports them.
ENOENT=2
EBUSY=16

build_windows
start_adapter paced --trace
com1=$pty
start_adapter silent --silent
com2=$pty
start_adapter hanging --hangup 1000
com3=$pty
start_adapter strays --late-last 3 --stray-byte 5 --stray-delay 1
com4=$pty
start_adapter spare --silent
com12=$pty
make_prefix COM1 "$com1" COM2 "$com2" COM3 "$com3" COM4 "$com4" COM12 "$com12"
z="Z:$work"

echo "COM1: $com1 at 115200 bit/s"
client grab -o "$z/f0.raw" --port COM1
expect_ok grab raw
reference 0 | cmp - "$work/f0.raw" || fail "the raw frame differs from render_frame's frame 0"
client spot --port COM1
expect_ok spot
spot=$("$render_frame" 1 0 1 | tail -c 4 | od -An -tu1 | awk '{print "brightness=" $1 " threshold=" $4 " y=" $2 " x=" $3}')
[ "$(tr -d '\r' <"$work/client.out")" = "$spot" ] || fail "spot: '$(cat "$work/client.out")', not '$spot'"
client grab -o "$z/f1.png" --port COM1
expect_ok grab png
png_pixels "$work/f1.png" >"$work/f1.pixels" || fail "f1.png is no valid 8-bit grey PNG"
reference 1 | cmp - "$work/f1.pixels" || fail "the PNG's pixels differ from render_frame's frame 1"
echo "grab: raw and PNG byte-exact; spot: $spot"

registers=200,3,9,1,0,1,0,2
client upload --regs "$registers" --port COM1
expect_ok upload
client series -o "$z/s-%02d.raw" --count 5 --progress --port COM1
expect_ok series
for n in 1 2 3 4 5; do
    reference $((n + 1)) "$registers" | cmp - "$work/s-0$n.raw" || fail "series frame $n differs"
done
progress=$(tr -d '\r' <"$work/client.err" | tail -n 1)
echo "upload, then a series of 5 frames byte-exact: $progress"
# The line carries 11,520 bytes a second at 115200 8N1: 0.75 frames a second.
echo "$progress" | awk '{ if ($3 < 0.75 * 0.9) exit 1 }' || fail "the series ran below the line's rate: $progress"

timeout 120 wine "$bin/grab_frame.exe" COM1 "$z/c.raw" >"$work/c.out" 2>"$work/c.err" ||
    fail "grab_frame.exe: $(cat "$work/c.err")"
reference 7 "$registers" | cmp - "$work/c.raw" || fail "grab_frame.exe's frame differs from frame 7"
echo "the C example under Wine: $(tr -d '\r' <"$work/c.out")"

# A second Windows process while a series holds COM1.
timeout 120 wine "$bin/skarvelo-cli.exe" series -o "$z/held-%d.raw" --count 5 --port COM1 \
    >"$work/holder.out" 2>&1 &
holder=$!
for _ in $(seq 300); do
    [ "$(grep -c '^recv 2a' "$work/paced.out")" -gt 8 ] && break
    sleep 0.1
done
client grab -o "$z/busy.raw" --port COM1
# Wine does not keep a second opener off a device; the port's claim does, and says what
# Windows says of a file in use.
expect_open_error COM1 "status 2, step 1, errno $EBUSY, system 32" "Sharing violation" \
    "cannot open COM1: the port is busy (Sharing violation): another program holds it"
wait "$holder" || fail "the series holding COM1: $(cat "$work/holder.out")"
expect_failure "skarvelo-cli: cannot open COM1: the port is busy (Sharing violation): another program holds it"

# A stray byte in the gap after frame 5, every frame's last byte 3 ms late: the series
# ends on it, and every file it kept is exactly the adapter's frame.
client series -o "$z/stray-%02d.raw" --count 8 --port COM4
[ "$status" -eq 1 ] && grep -q "more than the frame's" "$work/client.err" ||
    fail "the series past a stray: exit $status: $(cat "$work/client.err")"
kept=0
for file in "$work"/stray-*.raw; do
    [ -e "$file" ] || continue
    reference "$kept" | cmp - "$file" || fail "$(basename "$file") is not the adapter's frame $kept"
    kept=$((kept + 1))
done
[ "$kept" -le 5 ] || fail "$kept frames kept past a stray after frame 5"
echo "a stray after frame 5: $kept exact frames kept, then: $(tr -d '\r' <"$work/client.err" | tail -n 1)"

client grab -o "$z/silent.raw" --port COM2
expect_failure "skarvelo-cli: time-out: nothing came within 1 s (0 of the 15360 bytes of the frame)"
client grab -o "$z/hangup.raw" --port COM3
expect_failure "skarvelo-cli: the line went away after 1000 of the 15360 bytes of the frame: Broken pipe"
client grab -o "$z/missing.raw" --port COM9
expect_failure "skarvelo-cli: cannot open COM9: no such device (File not found); is the adapter plugged in? ('skarvelo-cli ports' lists the ports)"
expect_open_error COM9 "status 2, step 1, errno $ENOENT, system 2" "File not found" \
    "cannot open COM9: no such device (File not found); is the adapter plugged in? (skarvelo_ports() lists the ports)"
for file in busy silent hangup missing; do
    [ ! -e "$work/$file.raw" ] || fail "$file.raw was written"
done
# The ports are those the system has, under its names: COM12 among them, and no COM name
# the registry does not hold.
registered=$(timeout 120 wine reg query 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' 2>>"$work/wine.log" |
    tr -d '\r' | awk '$2 == "REG_SZ" { print $3 }' | sort)
echo "$registered" | grep -qx COM12 || fail "Wine's registry lists no COM12: $registered"
client ports
expect_ok ports
listed=$(tr -d '\r' <"$work/client.out" | awk '{ print $1 }' | sort)
[ "$listed" = "$registered" ] ||
    fail "skarvelo-cli ports lists $(echo $listed), the system has $(echo $registered): $(cat "$work/client.out")"
timeout 120 wine "$bin/list_ports.exe" >"$work/ports.out" 2>&1 || fail "list_ports.exe: $(cat "$work/ports.out")"
listed=$(tr -d '\r' <"$work/ports.out" | awk '$1 == "list" { print $2 }' | sort)
[ "$listed" = "$registered" ] ||
    fail "skarvelo_list_ports() lists $(echo $listed), the system has $(echo $registered)"
for n in 1 2 3 4; do
    want="com COM$n -"
    if echo "$registered" | grep -qx "COM$n"; then want="com COM$n COM$n"; fi
    tr -d '\r' <"$work/ports.out" | grep -qx "$want" ||
        fail "skarvelo_ports(): no line '$want' in: $(cat "$work/ports.out")"
done
echo "ports: $(echo $listed), as the registry has them; skarvelo-cli ports:"
tr -d '\r' <"$work/client.out"

# --com1 would stand for a port the system names itself: refused, nothing opened.
client grab -o "$z/com1.raw" --com1 COM12 --port COM1
got=$(tr -d '\r' <"$work/client.err")
want="skarvelo-cli: --com1 COM12: this system names its ports itself; give the port as --port COM12"
[ "$status" -eq 2 ] && [ "$got" = "$want" ] || fail "expected exit 2 and '$want', got exit $status and '$got'"
[ ! -e "$work/com1.raw" ] || fail "com1.raw was written"
printf 'exit 2: %s\n' "$got"

# A file that cannot be written, in Windows' words.
client grab -o 'C:\no-such-folder\x.png' --port COM1
expect_failure 'skarvelo-cli: cannot write C:\no-such-folder\x.png: Path not found'
echo "every Wine client case passed"
