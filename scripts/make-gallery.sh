#!/usr/bin/env bash
# Draws the README's pictures with vornelo-render: the demo piece (docs/demo.png) and, for the
# sound gallery, every factory preset playing a C-major chord (demo/chord.mid) in docs/gallery/.
# Then rewrites the gallery between the README's gallery markers from presets/bank.tsv.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -x build/vornelo-render ] || bash scripts/build.sh
render=build/vornelo-render
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$render" -q --png docs/demo.png demo/demo.mid "$scratch/demo.wav"

rm -rf docs/gallery
mkdir -p docs/gallery
{
    echo "| Picture | Sound | What the physics does |"
    echo "|---|---|---|"
    number=0
    while IFS=$'\t' read -r file name description; do
        number=$((number + 1))
        picture=docs/gallery/${file%.state}.png
        "$render" -q --preset "$number" --tail 1.5 --png "$picture" --png-size 480x240 demo/chord.mid "$scratch/chord.wav"
        echo "| <img src=\"$picture\" width=\"240\" alt=\"$name\"> | **$number. $name** | $description |"
    done < <(grep -v '^#' presets/bank.tsv)
} > "$scratch/gallery.md"

awk -v gallery="$scratch/gallery.md" '
    /<!-- gallery -->/ { print; while ((getline line < gallery) > 0) print line; skipping = 1; next }
    /<!-- \/gallery -->/ { skipping = 0 }
    ! skipping { print }
' README.md > "$scratch/README.md"
grep -q "<!-- gallery -->" "$scratch/README.md" || { echo "README.md has no gallery markers" >&2; exit 1; }
cp "$scratch/README.md" README.md
echo "Drew docs/demo.png and $(ls docs/gallery | wc -l) pictures in docs/gallery/; README.md's gallery is up to date"
