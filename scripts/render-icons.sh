#!/usr/bin/env bash
# Re-renders the PNG artwork in assets/images/ from the SVG sources in
# assets/svg/. The PNGs are kept in the repository so that a build never needs
# an SVG renderer; run this only after editing a drawing.
#
# Needs rsvg-convert (Debian: librsvg2-bin). If optipng is installed the PNGs
# are recompressed losslessly, keeping them 8-bit RGBA.
#
# Usage: scripts/render-icons.sh [name ...]   (default: every image)
#
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

svg_dir=assets/svg
png_dir=assets/images

# name  width  height   (proportions match the layout slot the image is drawn in)
sizes="
attack            256 256
decay             256 256
donate            256 256
filter-envelope   256 256
filter-frequency  256 256
filter-resonance  256 256
gain              256 260
glide             256 256
logo             1200 304
potential-amount  256 256
potential-scale   256 256
potential-shift   256 256
potential-type    256 256
pre-start         256 256
release           256 256
reverb            256 260
sample-type       256 256
simulation-speed  256 256
stereoize         256 260
sustain           256 256
timesteps         256 256
update            256 256
voices            256 256
wave-scale        256 256
wave-shift        256 256
wave-type         256 256
website           256 256
"

if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "render-icons: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
fi

optimise=0
if command -v optipng >/dev/null 2>&1; then
    optimise=1
fi

wanted=("$@")
mkdir -p "$png_dir"
count=0

while read -r name width height; do
    [ -n "$name" ] || continue
    if [ ${#wanted[@]} -gt 0 ]; then
        match=0
        for w in "${wanted[@]}"; do
            [ "$w" = "$name" ] && match=1
        done
        [ "$match" -eq 1 ] || continue
    fi
    src="$svg_dir/$name.svg"
    dst="$png_dir/$name.png"
    if [ ! -f "$src" ]; then
        echo "render-icons: missing $src" >&2
        exit 1
    fi
    rsvg-convert --format=png --width="$width" --height="$height" \
        --output="$dst" "$src"
    if [ "$optimise" -eq 1 ]; then
        # -nc/-nb/-np: keep the colour type as 8-bit RGBA
        optipng -quiet -o5 -nc -nb -np -strip all "$dst"
    fi
    echo "rendered $dst (${width}x${height})"
    count=$((count + 1))
done <<< "$sizes"

if [ ${#wanted[@]} -gt 0 ] && [ "$count" -ne ${#wanted[@]} ]; then
    echo "render-icons: some requested names are unknown" >&2
    exit 1
fi
