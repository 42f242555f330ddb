#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what Skarvelo needs on Debian 12, builds it, and then either starts it on its
# built-in simulated camera adapter (run), runs the whole test suite (test), runs
# the benchmarks (bench), makes the Debian packages (package), or builds the Windows
# zip with MinGW-w64 and runs the Windows programs under Wine (windows). The test mode
# installs MinGW-w64 and Wine too: the suite runs the Windows programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-base-private-dev libxcb1-dev libpng-dev libgtest-dev fonts-wine fonts-liberation2
    python3-serial lintian appstream desktop-file-utils
    pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib python3-pyqt6
    python3-venv python3-pip python3-build python3-wheel python3-setuptools jupyter-nbconvert python3-ipykernel mypy
    libcli11-dev nlohmann-json3-dev
    xvfb xdotool dbus-daemon at-spi2-core python3-pyatspi
    libboost-dev chromium chromium-driver python3-selenium
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base
    gstreamer1.0-plugins-base-apps gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
    gstreamer1.0-libav
    python3-gst-1.0 python3-opencv
)
# For the Windows build and its tests: the cross compiler (posix threads), zlib for it (the
# frame's PNG), zip, and Wine to run its programs.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev zip wine wine64)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given packages that are missing.
install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
}

# Builds with warnings as errors or not; only the given targets, if any. Every mode builds
# with the same configuration, so that switching between them rebuilds nothing.
build() {
    local werror=$1
    shift
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVELO_WERROR="$werror" >/dev/null
    cmake --build build --parallel "$(nproc)" "${targets[@]}"
}

# The core, skarvelo-cli and skarvelo.dll for 64-bit Windows, in build-windows/; -O2, as
# MinGW-w64's GCC 12 warns falsely (-Wrestrict) inside std::string at -O3.
build_windows() {
    cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVELO_WERROR=ON \
        -DSKARVELO_BUILD_PYTHON=OFF -DSKARVELO_BUILD_WINDOW=OFF \
        -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
    cmake --build build-windows --parallel "$(nproc)" --target skarvelo-cli skarvelo-web skarvelo_c
}

# The DLLs beyond the system's own that a Windows program or library loads: the ones
# MinGW-w64 has (libwinpthread-1.dll, and libstdc++/libgcc where not linked in).
runtime_dlls() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | while read -r name; do
        find /usr/x86_64-w64-mingw32/lib /usr/lib/gcc/x86_64-w64-mingw32 -iname "$name" 2>/dev/null | head -n 1
    done
}

# dist/skarvelo-windows-x64.zip: the client, the browser face, the DLL with its import library and header,
# the runtime DLLs they need, a short README and the licence.
make_windows_zip() {
    local stage=build-windows/zip/skarvelo-windows-x64
    rm -rf build-windows/zip
    mkdir -p "$stage" dist
    cp build-windows/cli/skarvelo-cli.exe build-windows/web/skarvelo-web.exe build-windows/clib/skarvelo.dll \
        build-windows/clib/libskarvelo.dll.a include/skarvelo.h "$stage/"
    x86_64-w64-mingw32-strip "$stage"/*.exe "$stage"/skarvelo.dll
    for program in "$stage"/*.exe "$stage"/*.dll; do
        runtime_dlls "$program"
    done | sort -u | while read -r dll; do cp "$dll" "$stage/"; done
    sed 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"
    sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
    rm -f dist/skarvelo-windows-x64.zip
    (cd build-windows/zip && zip -q -X -r ../../dist/skarvelo-windows-x64.zip skarvelo-windows-x64)
    echo "dist/skarvelo-windows-x64.zip:"
    unzip -l dist/skarvelo-windows-x64.zip
}

case "${1:-}" in
run)
    install_packages "${PACKAGES[@]}"
    build ON
    exec build/app/skarvelo --demo
    ;;
test)
    install_packages "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    build ON
    cd build
    # Most cases wait on a line's timing, not on the processor: twice as many as cores at
    # once. Cases that share something (one X server, the web port, the Windows build)
    # hold a lock of ctest's, so they still run one at a time.
    ctest --output-on-failure --timeout 300 --parallel "$(($(nproc) * 2))"
    ;;
bench)
    install_packages "${PACKAGES[@]}"
    build ON
    build/bench/spot_rate || true
    exec build/bench/run_benchmarks
    ;;
package)
    install_packages "${PACKAGES[@]}"
    build ON
    cd build
    cpack -G DEB
    ;;
windows)
    install_packages "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    build_windows
    make_windows_zip
    build ON skarvelo-adapter render_frame
    cd build
    ctest --output-on-failure --verbose -R '^wine_(serial_device|client)$'
    ;;
*)
    echo "usage: scripts/setup.sh run|test|bench|package|windows" >&2
    exit 2
    ;;
esac
