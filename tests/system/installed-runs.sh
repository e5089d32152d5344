#!/usr/bin/env bash
# What an installation must do wherever it was put (cmake --install into a prefix, the Debian
# package unpacked under a root): vornelo-render runs from there and loads an installed preset,
# the installed VST3 and LV2 load as a host loads them (the hosting tests, pointed at them), and
# lv2info finds the bundle there.
# Usage: installed-runs.sh PREFIX HOSTING_TESTS   (PREFIX holds bin/, lib/ and share/)
set -uo pipefail

prefix=$1
hosting_tests=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

"$prefix/bin/vornelo-render" -q --state "$(find "$prefix/share/vornelo/presets" -name '03-*.state')" \
    --save-state "$work/check.state" || fail "the installed vornelo-render cannot load an installed preset"

VORNELO_VST3_PATH="$prefix/lib/vst3/Vornelo.vst3" VORNELO_LV2_PATH="$prefix/lib/lv2/Vornelo.lv2" \
    "$hosting_tests" --gtest_filter='Formats/HostedPlugin.IdentityAndParameters/*:Formats/HostedPlugin.ProgramsAreTheFactoryBank/*' \
    > "$work/hosting.log" 2>&1 || { cat "$work/hosting.log"; fail "the installed plug-ins did not load"; }
grep -q "PASSED.*4 tests" "$work/hosting.log" || { cat "$work/hosting.log"; fail "expected 4 hosting tests to pass"; }

LV2_PATH="$prefix/lib/lv2" lv2info https://vornelo.example/plugins/vornelo | grep -q "Bundle: *file://$prefix/lib/lv2/Vornelo.lv2/" ||
    fail "lv2info does not find the installed bundle"
