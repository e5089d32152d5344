#!/usr/bin/env bash
# Set-up and the main job: installs what is missing, builds the plug-in in every format and the
# offline renderer, renders the demo piece with the default settings and says where it all is.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh
bash scripts/build.sh Vornelo_All vornelo-render

mkdir -p out
build/vornelo-render --png out/demo.png demo/demo.mid out/demo.wav

artefacts="$PWD/build/Vornelo_artefacts/Release"
echo
echo "VST3:       $artefacts/VST3/Vornelo.vst3"
echo "LV2:        $artefacts/LV2/Vornelo.lv2"
echo "Standalone: $artefacts/Standalone/Vornelo"
echo "Renderer:   $PWD/build/vornelo-render"
echo "Demo:       $PWD/out/demo.wav and $PWD/out/demo.png"
