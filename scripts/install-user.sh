#!/usr/bin/env bash
# Installs Vornelo for the current user only, where hosts look for one user's plug-ins:
#   ~/.vst3/Vornelo.vst3, ~/.lv2/Vornelo.lv2, ~/.local/bin (Vornelo, vornelo-render) and
#   ~/.local/share/vornelo/presets.
# Builds first if the build is missing. (cmake --install --prefix ~ would put the plug-ins in
# ~/lib/vst3 and ~/lib/lv2, where no host looks.)
set -euo pipefail
cd "$(dirname "$0")/.."

[ -d build/Vornelo_artefacts ] || bash scripts/build.sh

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install build --prefix "$stage" > /dev/null

mkdir -p ~/.vst3 ~/.lv2 ~/.local/bin ~/.local/share/vornelo
rm -rf ~/.vst3/Vornelo.vst3 ~/.lv2/Vornelo.lv2 ~/.local/share/vornelo/presets
cp -a "$stage/lib/vst3/Vornelo.vst3" ~/.vst3/
cp -a "$stage/lib/lv2/Vornelo.lv2" ~/.lv2/
cp -a "$stage/bin/." ~/.local/bin/
cp -a "$stage/share/vornelo/presets" ~/.local/share/vornelo/

echo "Installed Vornelo in ~/.vst3, ~/.lv2 and ~/.local (make sure ~/.local/bin is on your PATH)"
