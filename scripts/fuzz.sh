#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz (clang, address and undefined-behaviour
# sanitizers, coverage for the fuzzer) and runs each from its seeds in fuzz/corpus/:
#   State        a state blob restored into the processor, then a block with notes
#   VST3State    the same through the built VST3 and the framework's VST3 wrapper
#   Session      a byte stream decoded into MIDI, parameter changes, block sizes and rates
#   LiveSession  the same played live: operators built on the builder thread and handed over,
#                potentials changed and changed back within a few blocks
#   RenderInput  vornelo-render's MIDI file reading and option parsing
#
#   bash scripts/fuzz.sh [TARGET ...]          each target (all four by default) for an hour, in
#                                              FUZZ_JOBS processes (one per core by default) that
#                                              share what they find; FUZZ_SECONDS=... to change
#   bash scripts/fuzz.sh --runs N [TARGET ...] each target for N inputs from a fixed seed
# Inputs that find new paths collect in build-fuzz/fuzz-corpus/; a failing input is left in
# build-fuzz/fuzz-findings/ and the script fails. So does any process that exits with an error
# (a crash, a sanitizer's report, a check that failed) or that ran no input at all. Each target's
# log ends with the number of inputs it ran (stat::number_of_executed_units, summed over its
# processes).
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time="${FUZZ_SECONDS:-3600}" -reload=1)
jobs=${FUZZ_JOBS:-$(nproc)}
short=
if [ "${1:-}" = "--runs" ]; then
    short=1
    # A fixed seed: a short run tries the same inputs every time, so that it cannot turn red by chance.
    limit=(-runs="${2:?--runs needs a number}" -seed=1)
    jobs=1
    shift 2
fi

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(State VST3State Session LiveSession RenderInput Tuning)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORNELO_SANITIZE=address,undefined,fuzzer-no-link -DVORNELO_FUZZ=ON >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]/#/vornelo_fuzz_}"

for target in "${targets[@]}"; do
    corpus=build-fuzz/fuzz-corpus/$target
    findings=build-fuzz/fuzz-findings/$target
    logs=build-fuzz/fuzz-logs/$target
    mkdir -p "$corpus" "$findings" "$logs"
    rm -f "$logs"/*.log
    echo "fuzzing $target"
    # LeakSanitizer's own tracer faults (signal 11 while it stops the threads) within a few
    # thousand inputs of the hosted VST3, whose wrapper runs threads of its own.
    # Long runs of it go without leak checks; the short runs of CI keep them.
    leaks=1
    if [ "$target" = VST3State ] && [ -z "$short" ]; then leaks=0; fi
    # The processes write what they find into one corpus and read each other's (-reload).
    pids=()
    for job in $(seq "$jobs"); do
        ASAN_OPTIONS=detect_leaks=$leaks:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
            "build-fuzz/vornelo_fuzz_$target" "${limit[@]}" -timeout=60 -artifact_prefix="$findings/" \
            -print_final_stats=1 "$corpus" "fuzz/corpus/$target" >"$logs/$job.log" 2>&1 &
        pids+=($!)
    done
    # libFuzzer ends a run that reached its time or input limit with status 0; anything else is a
    # failure, whether or not it left an input behind.
    failed=
    for job in $(seq "$jobs"); do
        status=0
        wait "${pids[$((job - 1))]}" || status=$?
        if [ "$status" -ne 0 ]; then
            echo "$target: process $job exited with status $status (log: $logs/$job.log)" >&2
            failed=1
        fi
        # A process that never reached its inputs prints no count, or 0.
        units=$(awk '/^stat::number_of_executed_units/ { print $2 }' "$logs/$job.log")
        if [ "${units:-0}" -le 0 ]; then
            echo "$target: process $job ran no input (log: $logs/$job.log)" >&2
            failed=1
        fi
    done
    grep -hE "^(Done|==|SUMMARY|check failed)" "$logs"/*.log || true
    awk '/^stat::number_of_executed_units/ { runs += $2 } END { print "stat::number_of_executed_units:", runs + 0 }' "$logs"/*.log
    if [ -n "$(ls -A "$findings")" ]; then
        echo "$target: failing inputs in $findings" >&2
        failed=1
    fi
    [ -z "$failed" ] || exit 1
done
