#!/usr/bin/env bash
# cmake --install into a temporary prefix: everything lands where hosts and users look, and the
# installed VST3 and LV2 load from there (the hosting tests, pointed at the installed bundles).
# Usage: install.sh BUILD_DIR HOSTING_TESTS
set -uo pipefail

build=$1
hosting_tests=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null || fail "cmake --install failed"

for path in lib/vst3/Vornelo.vst3/Contents/x86_64-linux/Vornelo.so lib/lv2/Vornelo.lv2/manifest.ttl \
            bin/Vornelo bin/vornelo-render share/vornelo/presets/bank.tsv; do
    [ -e "$prefix/$path" ] || fail "$path is not installed"
done
[ -x "$prefix/bin/vornelo-render" ] || fail "vornelo-render is not executable"

presets=$(grep -vc '^#' "$prefix/share/vornelo/presets/bank.tsv")
states=$(find "$prefix/share/vornelo/presets" -name '*.state' | wc -l)
[ "$presets" -eq "$states" ] || fail "$presets presets listed, $states state files installed"

# The installed tool runs from its new place, and an installed preset loads.
"$prefix/bin/vornelo-render" -q --state "$(find "$prefix/share/vornelo/presets" -name '03-*.state')" \
    --save-state "$prefix/check.state" || fail "the installed vornelo-render cannot load an installed preset"

# The installed plug-ins, loaded as a host would.
VORNELO_VST3_PATH="$prefix/lib/vst3/Vornelo.vst3" VORNELO_LV2_PATH="$prefix/lib/lv2/Vornelo.lv2" \
    "$hosting_tests" --gtest_filter='Formats/HostedPlugin.IdentityAndParameters/*:Formats/HostedPlugin.ProgramsAreTheFactoryBank/*' \
    > "$prefix/hosting.log" 2>&1 || { cat "$prefix/hosting.log"; fail "the installed plug-ins did not load"; }
grep -q "PASSED.*4 tests" "$prefix/hosting.log" || { cat "$prefix/hosting.log"; fail "expected 4 hosting tests to pass"; }

LV2_PATH="$prefix/lib/lv2" lv2info https://vornelo.example/plugins/vornelo | grep -q "Bundle: *file://$prefix/lib/lv2/Vornelo.lv2/" ||
    fail "lv2info does not find the installed bundle"

echo "ok: installed into $prefix and loaded from there"
