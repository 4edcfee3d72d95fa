#!/usr/bin/env bash
# Builds quillmark.exe for 64-bit Windows with MinGW-w64 and runs the
# Windows tests against it under Wine.
#
#   scripts/windows.sh [--require-wine]
#
# The result is build-windows/quillmark.exe, linked statically: it needs
# nothing but Windows itself. Where Wine cannot be installed, the tests are
# skipped, saying so; with --require-wine that is a failure instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --windows
# The zip carries the VS Code extension, which vsce packages.
bash scripts/vscode-deps.sh

toolchain=()
[ -f build-windows/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
# (An empty array expands to nothing this way in bash 3.2 too, under set -u.)
cmake -S . -B build-windows ${toolchain[@]+"${toolchain[@]}"} -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_WERROR=ON
cmake --build build-windows -j "$(getconf _NPROCESSORS_ONLN)"
# The release zip, quillmark-VERSION-win64.zip.
(cd build-windows && cpack)

# The tests themselves are native: they run the .exe and compare it with
# the Linux build. CMake finds the Wine loader they use (Debian's wine64
# package keeps it out of PATH); this script starts the same one.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_WERROR=ON -DQUILLMARK_BENCH=ON
wine=$(sed -n 's/^QUILLMARK_WINE:FILEPATH=//p' build/CMakeCache.txt)
if [ -z "$wine" ] || [ ! -x "$wine" ]; then
    echo "Wine is not installed: the Windows tests are skipped."
    [ "${1:-}" != "--require-wine" ] || exit 1
    exit 0
fi
wineserver=$(ls "$(dirname "$wine")/wineserver" 2>/dev/null || command -v wineserver || echo /usr/lib/wine/wineserver)

# One prefix for every case, made once (that takes seconds), and one
# wineserver for the whole run, so that a case costs a fraction of one.
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init
    "$wineserver" -w
fi
"$wineserver" -p || true  # (or one is already running)
trap '"$wineserver" -k 2>/dev/null || true' EXIT

cmake --build build -j "$(getconf _NPROCESSORS_ONLN)" --target quillmark quillmark_wine_tests
QUILLMARK_REQUIRE_WINE=1 ctest --test-dir build -R '^wine[.]' --output-on-failure -j "$(getconf _NPROCESSORS_ONLN)"
