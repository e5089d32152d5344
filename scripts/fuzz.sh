#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, address and undefined-behaviour
# sanitizers, coverage for the fuzzer) and runs each from its seeds in fuzz/corpus/:
#   State        a state blob restored into the processor, then a block with notes
#   VST3State    the same through the built VST3 and the framework's VST3 wrapper
#   Session      a byte stream decoded into MIDI, parameter changes, block sizes and rates
#   RenderInput  vornelo-render's MIDI file reading and option parsing
#
#   bash scripts/fuzz.sh              each target for an hour (FUZZ_SECONDS=... to change)
#   bash scripts/fuzz.sh --runs N     each target for N inputs from a fixed seed
# Inputs that find new paths collect in build-fuzz/fuzz-corpus/; a failing input is left in
# build-fuzz/fuzz-findings/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time="${FUZZ_SECONDS:-3600}")
if [ "${1:-}" = "--runs" ]; then
    # A fixed seed: a short run tries the same inputs every time, so that it cannot turn red by chance.
    limit=(-runs="${2:?--runs needs a number}" -seed=1)
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORNELO_SANITIZE=address,undefined,fuzzer-no-link -DVORNELO_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target vornelo_fuzz_State vornelo_fuzz_VST3State vornelo_fuzz_Session vornelo_fuzz_RenderInput

for target in State VST3State Session RenderInput; do
    corpus=build-fuzz/fuzz-corpus/$target
    findings=build-fuzz/fuzz-findings/$target
    mkdir -p "$corpus" "$findings"
    echo "fuzzing $target"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "build-fuzz/vornelo_fuzz_$target" "${limit[@]}" -timeout=60 -artifact_prefix="$findings/" -print_final_stats=1 \
        "$corpus" "fuzz/corpus/$target" 2>&1 | grep -E "^(stat::number_of_executed_units|Done|==|SUMMARY|check failed)" || true
    if [ -n "$(ls -A "$findings")" ]; then
        echo "$target: failing inputs in $findings" >&2
        exit 1
    fi
done
