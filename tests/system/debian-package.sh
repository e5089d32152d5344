#!/usr/bin/env bash
# The Debian package: cpack -G DEB makes vornelo_<version>_amd64.deb with its shared-library
# dependencies worked out by the packaging tools, lintian finds no error in it, and unpacked into a
# temporary root (dpkg -x) everything lies where hosts and users look, and the VST3 and LV2 load
# from there (the hosting tests, pointed at the unpacked bundles).
# Usage: debian-package.sh BUILD_DIR VERSION HOSTING_TESTS
set -uo pipefail

build=$1
version=$2
hosting_tests=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
package=$work/out/vornelo_${version}_amd64.deb
[ -f "$package" ] || fail "no $(basename "$package") among: $(ls "$work/out")"

# The dependencies come from the binaries: the C library and the framework's libraries at least.
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libstdc++6 libfreetype6 libasound2; do
    grep -q "\b$library\b" <<< "$depends" || fail "Depends lacks $library: $depends"
done

lintian --allow-root "$package" > "$work/lintian.log" 2>&1
if grep -q "^E: " "$work/lintian.log"; then
    cat "$work/lintian.log"
    fail "lintian reports errors"
fi

root=$work/root
dpkg -x "$package" "$root" || fail "dpkg -x failed"
for path in usr/lib/vst3/Vornelo.vst3/Contents/x86_64-linux/Vornelo.so usr/lib/lv2/Vornelo.lv2/manifest.ttl \
            usr/bin/Vornelo usr/bin/vornelo-render usr/share/vornelo/presets/bank.tsv \
            usr/share/doc/vornelo/copyright usr/share/doc/vornelo/changelog.gz \
            usr/share/man/man1/Vornelo.1.gz usr/share/man/man1/vornelo-render.1.gz; do
    [ -e "$root/$path" ] || fail "$path is not in the package"
done

# Stripped, as lintian wants them, and still loading.
for object in usr/lib/vst3/Vornelo.vst3/Contents/x86_64-linux/Vornelo.so usr/lib/lv2/Vornelo.lv2/libVornelo.so usr/bin/Vornelo; do
    file "$root/$object" 2> /dev/null | grep -q "not stripped" && fail "$object is not stripped"
done

bash "$(dirname "$0")/installed-runs.sh" "$root/usr" "$hosting_tests" || exit 1

echo "ok: $(basename "$package"), lintian: $(grep -c '^W: ' "$work/lintian.log") warnings, no errors; unpacked and loaded"
