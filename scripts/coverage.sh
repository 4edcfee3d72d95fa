#!/usr/bin/env bash
# Line and branch coverage of src/ by the whole test suite, with clang's
# source-based coverage (llvm-cov). The report is printed; an HTML version
# goes to build-cov/html/index.html.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --fuzz
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S . -B build-cov -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build build-cov -j "$(getconf _NPROCESSORS_ONLN)" >/dev/null
rm -rf build-cov/profiles && mkdir -p build-cov/profiles && chmod 1777 build-cov/profiles  # some tests run quillmark as another user
# Every process, the quillmark children of the end-to-end tests included,
# writes its own profile.
LLVM_PROFILE_FILE="$PWD/build-cov/profiles/%p.profraw" ctest --test-dir build-cov -j "$(getconf _NPROCESSORS_ONLN)" >/dev/null || true
profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
cov=$(command -v llvm-cov-14 || command -v llvm-cov)
"$profdata" merge -sparse build-cov/profiles/*.profraw -o build-cov/all.profdata
objects=(build-cov/quillmark -object build-cov/tests/quillmark_tests)
"$cov" report "${objects[@]}" -instr-profile=build-cov/all.profdata src/
"$cov" show "${objects[@]}" -instr-profile=build-cov/all.profdata -format=html -output-dir=build-cov/html src/ >/dev/null
