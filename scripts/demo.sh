#!/usr/bin/env bash
# Builds quillmark and runs it on the example objects in examples/, from
# that folder, the way a build would: the tags file lands in examples/tags.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --tool
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --target quillmark -j "$(getconf _NPROCESSORS_ONLN)"
cd examples
../build/quillmark *.o
echo "examples/tags holds $(wc -l < tags) tags; all but big.o's 6,000 Func_ labels:"
grep -v '^Func_' tags
