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

# The installed tool and plug-ins run from their new place.
bash "$(dirname "$0")/installed-runs.sh" "$prefix" "$hosting_tests" || exit 1

echo "ok: installed into $prefix and loaded from there"
