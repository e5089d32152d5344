#!/usr/bin/env bash
# Checks the built LV2 bundle with the LV2 tools: lilv must find it under its URI with its name,
# parameters and factory presets, and lv2_validate must report nothing beyond what the framework's generated
# Turtle always contains (listed below).
# Usage: lv2-bundle.sh BUNDLE URI
set -euo pipefail

bundle=$1
uri=$2

info=$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")
grep -q "Name: *Vornelo$" <<< "$info" || { echo "lv2info does not name the plug-in Vornelo"; exit 1; }
grep -q "Bundle: *file://.*Vornelo.lv2/$" <<< "$info" || { echo "lv2info did not find the bundle"; exit 1; }

# Every sound of the factory bank is an LV2 preset.
bank=$(dirname "$0")/../../presets/bank.tsv
while IFS=$'\t' read -r _ name _; do
    grep -q "^[[:space:]]*$name$" <<< "$(sed -n '/Presets:/,/^$/p' <<< "$info")" || { echo "lv2info lists no preset '$name'"; exit 1; }
done < <(grep -v '^#' "$bank")

# The parameter table's rows: the first 31, then six modulation slots of three, the LFO's four and
# MPE's two.
parameters=$(grep -c "a lv2:Parameter" "$bundle/dsp.ttl")
[ "$parameters" -eq 55 ] || { echo "expected 55 parameters, found $parameters"; exit 1; }

report=$(cd "$bundle" && lv2_validate manifest.ttl dsp.ttl 2>&1) || true

# Errors the framework's Turtle generator always produces: doap terms on the plug-in, port
# properties on parameters, and the preset of the single program.
known='doap#Project>|lv2core#Port>|:Program> has no label|Use of undefined property'
errors=$(grep -A1 '^error:' <<< "$report" | grep -v '^--' | paste - - | grep -v -E "$known" || true)

if [ -n "$errors" ]; then
    echo "lv2_validate reported:"
    echo "$errors"
    exit 1
fi

echo "lv2_validate: $(grep -c '^error:' <<< "$report" || true) known errors of the generated Turtle, nothing else"
