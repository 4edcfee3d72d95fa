#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each from its seed corpus.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]    (default 60 seconds; all targets)
#
# The targets run side by side, each for SECONDS, with a per-input time
# limit that catches a spin. Any crash, leak, sanitizer report or timeout
# fails the script; the input that caused it is left in build-fuzz/crashes/.
# New inputs the fuzzers find go to build-fuzz/corpus/, not to the seeds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
if [ $# -gt 0 ]; then targets=("$@"); else targets=(readobj tagsfile run lsp symfile buildoutput); fi
bash scripts/deps.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMARK_FUZZ=ON -DQUILLMARK_TESTS=OFF -DQUILLMARK_WERROR=ON >/dev/null
cmake --build build-fuzz -j "$(getconf _NPROCESSORS_ONLN)" >/dev/null
mkdir -p build-fuzz/crashes
pids=()
for t in "${targets[@]}"; do
    mkdir -p "build-fuzz/corpus/$t"
    build-fuzz/tests/fuzz/${t}_fuzz -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="build-fuzz/crashes/$t-" \
        "build-fuzz/corpus/$t" "tests/fuzz/corpus/$t" > "build-fuzz/$t.log" 2>&1 &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "build-fuzz/$t.log" | grep -o '[0-9]*$' || echo '?')
        echo "fuzz $t: ${seconds}s, $runs inputs, nothing found"
    else
        echo "fuzz $t: FAILED, see build-fuzz/$t.log"
        grep -E 'ERROR|SUMMARY|Test unit written' "build-fuzz/$t.log" | head -n 20 || true
        failed=1
    fi
done
exit $failed
