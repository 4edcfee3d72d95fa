#!/usr/bin/env bash
# Builds the Debian package: quillmark, quillmark-lsp, their manual pages
# and the editor plugins, from the same install rules as the other
# archives, in a build linked to the system's libraries.
#
#   scripts/deb.sh [BUILD_DIR]     (default build-deb)
#
# The package is BUILD_DIR/quillmark_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-deb}
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUILLMARK_STATIC=OFF \
    -DQUILLMARK_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(getconf _NPROCESSORS_ONLN)" >/dev/null
(cd "$dir" && cpack -G DEB > cpack.log 2>&1) || { cat "$dir/cpack.log"; exit 1; }
ls "$dir"/quillmark_*.deb
