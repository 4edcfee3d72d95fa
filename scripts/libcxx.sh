#!/usr/bin/env bash
# Builds quillmark and its whole test suite with clang++ and libc++, the
# compiler and standard library of macOS, and runs the suite; the tags of
# examples/ must be byte-identical to those of the g++ build. First, a
# plain configure with GoogleTest hidden must still build the tool, as on a
# machine without it.
#
#   scripts/libcxx.sh
#
# GoogleTest is built from Debian's googletest sources by the same compiler
# and library (the packaged one is built for libstdc++).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --libcxx
jobs=$(getconf _NPROCESSORS_ONLN)

# Without GoogleTest: the tool alone, and configuring says why.
rm -rf build-nogtest
cmake -S . -B build-nogtest -DCMAKE_BUILD_TYPE=Release -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > build-nogtest.log
grep -q "The tests are off: GoogleTest was not found" build-nogtest.log ||
    { cat build-nogtest.log; echo "FAIL: configuring without GoogleTest does not say that the tests are off"; exit 1; }
rm build-nogtest.log
cmake --build build-nogtest -j "$jobs" >/dev/null
[ -x build-nogtest/quillmark ] || { echo "FAIL: no quillmark without GoogleTest"; exit 1; }
echo "Without GoogleTest: quillmark builds, the tests are off."

export CXX=clang++ CC=clang
flags="-stdlib=libc++"
src=/usr/src/googletest
if [ ! -f build-libcxx/gtest/lib/cmake/GTest/GTestConfig.cmake ]; then
    cmake -S "$src" -B build-libcxx/gtest-build -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
        -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_INSTALL_PREFIX="$PWD/build-libcxx/gtest" >/dev/null
    cmake --build build-libcxx/gtest-build -j "$jobs" >/dev/null
    cmake --install build-libcxx/gtest-build >/dev/null
fi
cmake -S . -B build-libcxx/quillmark -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_PREFIX_PATH="$PWD/build-libcxx/gtest" -DQUILLMARK_WINDOWS_BUILD="$PWD/build-windows" >/dev/null
cmake --build build-libcxx/quillmark -j "$jobs" 2>&1 | { grep -E "warning|error" && exit 1 || true; }
# Built against libc++ indeed, not the system's libstdc++.
if command -v ldd >/dev/null && ldd build-libcxx/quillmark/tests/quillmark_tests | grep -q libstdc++; then
    echo "FAIL: the tests link libstdc++"
    exit 1
fi

# The same bytes as the g++ build, on every example object.
[ -x build/quillmark ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build -j "$jobs" --target quillmark >/dev/null; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd examples && ../build/quillmark -f "$out/gcc.tags" ./*.o && ../build-libcxx/quillmark/quillmark -f "$out/libcxx.tags" ./*.o)
cmp "$out/gcc.tags" "$out/libcxx.tags" || { echo "FAIL: the libc++ build writes other tags"; exit 1; }
echo "clang++ with libc++: the tags of examples/ are the g++ build's, byte for byte."

ctest --test-dir build-libcxx/quillmark --output-on-failure --no-tests=error -j "$jobs" -E '^wine\.'
