#!/usr/bin/env bash
# Installs the Debian packages that building and testing quillmark need,
# skipping the ones already present.
#
#   scripts/deps.sh [--tool | --fuzz | --windows | --libcxx]
#
# The build needs cmake, make, g++, GoogleTest and, for quillmark-lsp, the
# JSON library nlohmann-json3-dev (header-only); the tests unpack their large
# objects with xz (xz-utils). The tests also drive real
# clients of the tags file (vim, neovim, emacs, and readtags from
# universal-ctags, whose ctags also runs the README's append example) and of
# the language server (neovim's own client, eglot and lsp-mode from elpa-eglot
# and elpa-lsp-mode, lsp-mode's call hierarchy view from elpa-lsp-treemacs,
# and ALE from vim-ale),
# check the manual pages with groff and the .deb with lintian, and the VS
# Code extension's tests drive chromium and the npm packages that
# scripts/vscode-deps.sh installs; those tests are skipped, with a message,
# where the packages cannot be installed.
set -euo pipefail

required=(cmake make g++ libgtest-dev nlohmann-json3-dev xz-utils)
optional=(vim neovim emacs-nox elpa-eglot elpa-lsp-mode elpa-lsp-treemacs vim-ale universal-ctags groff-base chromium
    lintian)
# With --fuzz: clang with its sanitizer and fuzzer runtimes, and llvm-cov.
# With --windows: the MinGW-w64 cross compiler, and Wine to run its tests.
# With --libcxx: clang with libc++, and GoogleTest's sources to build with them.
# With --tool: only what building the tool needs.
case "${1:-}" in
--tool) optional=() ;;
--fuzz) required+=(clang libclang-rt-14-dev llvm-14) ;;
--windows) required+=(g++-mingw-w64-x86-64-posix) optional=(wine64) ;;
--libcxx) required+=(clang libc++-dev libc++abi-dev googletest) ;;
esac

# Elsewhere than Debian and its derivatives, the packages are the user's to
# install (see the README's "Other systems").
if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
    echo "Not a Debian system: install CMake, a C++20 compiler and GoogleTest yourself."
    exit 0
fi

missing() {
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
    done
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
updated=false
install() {
    $updated || { $sudo apt-get update -q && updated=true; }
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "$@"
}

need=$(missing "${required[@]}")
if [ -n "$need" ]; then
    echo "Installing: $need"
    # shellcheck disable=SC2086
    install $need
fi
want=$(missing ${optional[@]+"${optional[@]}"})
if [ -n "$want" ]; then
    echo "Installing: $want"
    # shellcheck disable=SC2086
    install $want || echo "Could not install $want: the tests that need them will be skipped."
fi
# The npm packages of the VS Code extension's tests and its packaging.
[ -n "${1:-}" ] || bash "$(dirname "$0")/vscode-deps.sh"
