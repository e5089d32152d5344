#!/usr/bin/env bash
# The source's layers depend one way: common < physics < voice < engine < plugin < editor. A file
# includes headers of its own layer and those below it only, and the shared containers and the
# physics never mention the framework. The command-line tools may include every layer but the
# editor. Prints each offence and fails if there is one.
#
# Usage: layers.sh [checkout]   (default: the checkout holding this script)
set -euo pipefail

root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"
layers=(common physics voice engine plugin editor)
offences=0

# Includes allowed to cross upwards, as "file header", each with its reason. Any other
# crossing fails, and so does one listed here that no longer occurs, so that the list only shrinks.
crossings=(
    # The plug-in's entry point attaches the editor; it is built into the plug-in targets only,
    # never into the engine library.
    "source/plugin/PluginEntry.cpp editor/PluginEditor.h"
    # A voice and its wave read their settings from the engine's snapshot; the voice counts its
    # filter faults in the pool's counter.
    "source/voice/Voice.h engine/Snapshot.h"
    "source/voice/SimulatedWave.h engine/Snapshot.h"
    "source/voice/Voice.cpp engine/FaultCounter.h"
)
declare -A crossingSeen=()

declare -A rank=()
for i in "${!layers[@]}"; do
    rank[${layers[$i]}]=$i
done

isListedCrossing()
{
    local crossing
    for crossing in "${crossings[@]}"; do
        [[ "$crossing" == "$1" ]] && return 0
    done
    return 1
}

# checkIncludes FILE HIGHEST: FILE may include layers up to rank HIGHEST.
checkIncludes()
{
    local file="$1" highest="$2" line number header layer
    local pattern='^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*)[">]'
    while IFS= read -r line; do
        [[ "$line" =~ $pattern ]] || continue
        number="${BASH_REMATCH[1]}"
        header="${BASH_REMATCH[2]}"
        layer="${header%%/*}"
        [[ "$layer" == "$header" || -z "${rank[$layer]:-}" ]] && continue
        if (( rank[$layer] > highest )); then
            if isListedCrossing "${file#"$root"/} $header"; then
                crossingSeen["${file#"$root"/} $header"]=1
                continue
            fi
            echo "${file#"$root"/}:$number includes \"$header\" from $layer, a layer above it"
            offences=$((offences + 1))
        fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" || true)
}

for layer in common physics; do
    while IFS= read -r file; do
        echo "${file#"$root"/} mentions juce: $layer stays free of the framework"
        offences=$((offences + 1))
    done < <(grep -rli juce "$root/source/$layer" || true)
done

for layer in "${layers[@]}"; do
    while IFS= read -r file; do
        checkIncludes "$file" "${rank[$layer]}"
    done < <(find "$root/source/$layer" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
done

while IFS= read -r file; do
    checkIncludes "$file" "${rank[plugin]}"
done < <(find "$root/tools" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

for crossing in "${crossings[@]}"; do
    if [[ -z "${crossingSeen[$crossing]:-}" ]]; then
        echo "listed crossing no longer occurs, take it off the list: $crossing"
        offences=$((offences + 1))
    fi
done

# A layer that disappeared would make every check above pass without looking.
for layer in "${layers[@]}"; do
    if [[ -z "$(find "$root/source/$layer" -type f -name '*.h' 2> /dev/null | head -n 1)" ]]; then
        echo "source/$layer has no headers: is the checkout at $root?"
        offences=$((offences + 1))
    fi
done

if (( offences > 0 )); then
    echo "$offences offences against the layers"
    exit 1
fi

echo "Layers: every include points to its own layer or one below"
