#!/usr/bin/env bash
# Set-up and every test: installs what is missing, builds everything and runs the test suite, then
# runs the unit and editor tests once more in a build checked by the address and
# undefined-behaviour sanitizers, and the thread-stress and hand-over tests in one checked by
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure --timeout 900)

CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORNELO_SANITIZE=address,undefined >/dev/null
cmake --build build-sanitize --parallel "$(nproc)" --target vornelo_tests vornelo_editor_tests
cd build-sanitize
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --timeout 900 -L unit
cd ..

CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORNELO_SANITIZE=thread >/dev/null
cmake --build build-tsan --parallel "$(nproc)" --target vornelo_stress_tests vornelo_handover_tests
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure --timeout 900 -L stress)

# Each fuzz target for a few hundred inputs from a fixed seed; scripts/fuzz.sh alone runs them long.
bash scripts/fuzz.sh --runs 300
