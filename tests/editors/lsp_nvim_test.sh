#!/usr/bin/env bash
# quillmark-lsp in Neovim's own LSP client (vim.lsp), headless:
# lsp/nvim_lsp.lua runs the shared definition and reference cases and the
# hover over the editors' workspace.
#
#   lsp_nvim_test.sh QUILLMARK QUILLMARK_LSP EXAMPLES_DIR
set -euo pipefail
qm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
server=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
examples=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v nvim >/dev/null; then
    echo "SKIP: neovim is not installed (scripts/deps.sh installs it where apt-get can)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=workspace.sh
source "$here/workspace.sh"
editors_workspace "$qm" "$examples" "$work" .
QUILLMARK_WORK=$work QUILLMARK_LSP=$server CASES_DIR=$here RESULTS=$work/results HOME=$work \
    timeout 300 nvim --headless -u NONE -i NONE -n -c "luafile $here/lsp/nvim_lsp.lua" </dev/null || true
if [ ! -s "$work/results" ]; then
    echo "FAIL: nvim wrote no results"
    exit 1
fi
cat "$work/results"
if grep -q '^FAIL' "$work/results"; then
    exit 1
fi
echo "PASS: Neovim's LSP client, $(grep -c '^ok' "$work/results") checks"
