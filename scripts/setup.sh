#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what Skarvelo needs on Debian 12, builds it, and then either starts it on its
# built-in simulated camera adapter (run), runs the whole test suite (test), runs
# the benchmarks (bench), or makes a Debian package of it (package).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-base-private-dev libpng-dev libgtest-dev fonts-wine fonts-liberation2
    python3-serial lintian
    pybind11-dev python3-dev python3-numpy python3-pytest python3-matplotlib python3-pyqt6
    xvfb xdotool dbus-daemon at-spi2-core python3-pyatspi
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for package in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    fi
}

build() {
    local werror=$1
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVELO_WERROR="$werror" >/dev/null
    cmake --build build --parallel "$(nproc)"
}

case "${1:-}" in
run)
    install_packages
    build OFF
    exec build/app/skarvelo --demo
    ;;
test)
    install_packages
    build ON
    cd build
    ctest --output-on-failure --timeout 300
    ;;
bench)
    install_packages
    build OFF
    exec build/bench/run_benchmarks
    ;;
package)
    install_packages
    build OFF
    cd build
    cpack -G DEB
    ;;
*)
    echo "usage: scripts/setup.sh run|test|bench|package" >&2
    exit 2
    ;;
esac
