#!/usr/bin/env bash
# Installs the Debian packages Vornelo needs to build, test and run; does nothing for those
# already present. Every package the project uses is listed here and nowhere else.
set -euo pipefail

packages=(
    # toolchain
    build-essential cmake ninja-build pkg-config ccache clang libclang-rt-14-dev patch
    # framework, transform, linear algebra, fonts
    juce-modules-source juce-tools gemmi-dev libeigen3-dev fonts-inter
    # libraries the framework links on Linux
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    # tests and benchmarks
    googletest libgtest-dev libbenchmark-dev xvfb xauth x11-utils openbox strace
    # an emulated processor, to run the kernels built for instruction sets this one does not pick
    qemu-user
    # benchmark references: a planned transform pair and a peer synth hosted as LV2
    libfftw3-dev mda-lv2
    # plug-in validation and hosting
    lv2-dev lilv-utils liblilv-dev sordi jalv jackd2
    # the Debian package: its dependencies worked out, and checked
    dpkg-dev lintian file
    # artwork
    librsvg2-bin
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}. Run this as root to install them." >&2
    exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
