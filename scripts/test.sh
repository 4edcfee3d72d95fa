#!/usr/bin/env bash
# Builds quillmark with its tests and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(getconf _NPROCESSORS_ONLN)"
ctest --test-dir build --output-on-failure --no-tests=error -j "$(getconf _NPROCESSORS_ONLN)"
