#!/usr/bin/env bash
# Builds quillmark and its tests with AddressSanitizer (LeakSanitizer
# included) and UndefinedBehaviorSanitizer, and runs the whole test suite:
# the end-to-end tests then run the sanitized binary, so a leak or a
# sanitizer report in any run makes its test fail.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUILLMARK_SANITIZE=address,undefined -DQUILLMARK_WERROR=ON >/dev/null
cmake --build build-asan -j "$(getconf _NPROCESSORS_ONLN)" >/dev/null
ctest --test-dir build-asan --output-on-failure -j "$(getconf _NPROCESSORS_ONLN)"
