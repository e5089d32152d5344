#!/usr/bin/env bash
# Set-up and the main job: installs what is missing, builds the plug-in in every format and
# says where the results are.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh
bash scripts/build.sh Vornelo_All

artefacts="$PWD/build/Vornelo_artefacts/Release"
echo
echo "VST3:       $artefacts/VST3/Vornelo.vst3"
echo "LV2:        $artefacts/LV2/Vornelo.lv2"
echo "Standalone: $artefacts/Standalone/Vornelo"
