#!/usr/bin/env bash
# Checks the built LV2 bundle with the LV2 tools: lilv must find it under its URI with its name,
# parameters and factory presets, and lv2_validate must find no error in its description.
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

# A choice keeps its steps as scale points (a switch's two, a choice's every one).
scalePoints=$(grep -c "lv2:scalePoint" "$bundle/dsp.ttl")
[ "$scalePoints" -gt 0 ] || { echo "no parameter lists its steps as scale points"; exit 1; }

# The description is valid LV2: no error at all.
report=$(cd "$bundle" && lv2_validate manifest.ttl dsp.ttl ui.ttl 2>&1) || true
grep -q "Found 0 errors" <<< "$report" || { echo "lv2_validate reported:"; grep -A3 '^error:' <<< "$report"; tail -n 1 <<< "$report"; exit 1; }

echo "lv2_validate: $(tail -n 1 <<< "$report")"
