#!/usr/bin/env bash
# Builds quillmark with its tests and benchmark tools, warnings taken as
# errors, and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_WERROR=ON -DQUILLMARK_BENCH=ON
cmake --build build -j "$(getconf _NPROCESSORS_ONLN)"
ctest --test-dir build --output-on-failure --no-tests=error -j "$(getconf _NPROCESSORS_ONLN)"
