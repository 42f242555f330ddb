#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what Skarvelo needs on Debian 12, builds it, and then either starts it on its
# built-in simulated camera adapter (run), runs the whole test suite (test), runs
# the benchmarks (bench), makes a Debian package of it (package), or adds MinGW-w64 and
# Wine and runs the serial device's Windows code under Wine (windows; test then runs
# that check too).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-base-private-dev libpng-dev libgtest-dev fonts-wine fonts-liberation2
    python3-serial lintian
    pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib python3-pyqt6
    python3-venv python3-pip python3-build python3-wheel python3-setuptools jupyter-nbconvert python3-ipykernel
    libcli11-dev nlohmann-json3-dev
    xvfb xdotool dbus-daemon at-spi2-core python3-pyatspi
)
# Only for the windows mode: the cross compiler (posix threads) and Wine to run its programs.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64)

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

# Builds with warnings as errors or not; only the given targets, if any.
build() {
    local werror=$1
    shift
    local targets=()
    [ $# -eq 0 ] || targets=(--target "$@")
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVELO_WERROR="$werror" >/dev/null
    cmake --build build --parallel "$(nproc)" "${targets[@]}"
}

case "${1:-}" in
run)
    install_packages "${PACKAGES[@]}"
    build OFF
    exec build/app/skarvelo --demo
    ;;
test)
    install_packages "${PACKAGES[@]}"
    build ON
    cd build
    ctest --output-on-failure --timeout 300
    ;;
bench)
    install_packages "${PACKAGES[@]}"
    build OFF
    exec build/bench/run_benchmarks
    ;;
package)
    install_packages "${PACKAGES[@]}"
    build OFF
    cd build
    cpack -G DEB
    ;;
windows)
    install_packages "${PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"
    build ON skarvelo-adapter render_frame
    cd build
    ctest --output-on-failure --verbose -R '^wine_serial_device$'
    ;;
*)
    echo "usage: scripts/setup.sh run|test|bench|package|windows" >&2
    exit 2
    ;;
esac
