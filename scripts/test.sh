#!/usr/bin/env bash
# Set-up and every test: installs what is missing, builds everything and runs the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh
bash scripts/build.sh
cd build
ctest --output-on-failure --timeout 900
