#!/usr/bin/env bash
# quillmark-lsp in a real client, over the editors' workspace at the shared
# definition and reference cases, and over the rename project at the
# rename cases: Neovim's own client (vim.lsp, headless:
# lsp/nvim_lsp.lua, with the hover), Vim's ALE (Debian's vim-ale:
# lsp/ale.vim), or Emacs's eglot or lsp-mode (Debian's elpa-eglot and
# elpa-lsp-mode, with lsp-treemacs for its call hierarchy, under ERT:
# emacs/eglot-tests.el and emacs/lspmode-tests.el,
# M-. and M-? pressed).
#
#   lsp_client_test.sh QUILLMARK QUILLMARK_LSP EXAMPLES_DIR nvim|ale|emacs|lsp-mode
set -euo pipefail
qm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
server=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
examples=$3
client=$4
here=$(cd "$(dirname "$0")" && pwd)
case $client in
nvim) command -v nvim >/dev/null || { echo "SKIP: neovim is not installed (scripts/deps.sh installs it where apt-get can)"; exit 77; } ;;
emacs)
    command -v emacs >/dev/null || { echo "SKIP: Emacs is not installed (scripts/deps.sh installs emacs-nox where apt-get can)"; exit 77; }
    ls -d /usr/share/emacs/site-lisp/elpa/eglot-* >/dev/null 2>&1 ||
        { echo "SKIP: eglot is not installed (scripts/deps.sh installs elpa-eglot where apt-get can)"; exit 77; } ;;
ale)
    command -v vim >/dev/null || { echo "SKIP: vim is not installed (scripts/deps.sh installs it where apt-get can)"; exit 77; }
    [ -f /usr/share/vim-ale/plugin/ale.vim ] ||
        { echo "SKIP: ALE is not installed (scripts/deps.sh installs vim-ale where apt-get can)"; exit 77; } ;;
lsp-mode)
    command -v emacs >/dev/null || { echo "SKIP: Emacs is not installed (scripts/deps.sh installs emacs-nox where apt-get can)"; exit 77; }
    ls -d /usr/share/emacs/site-lisp/elpa/lsp-mode-* >/dev/null 2>&1 ||
        { echo "SKIP: lsp-mode is not installed (scripts/deps.sh installs elpa-lsp-mode where apt-get can)"; exit 77; } ;;
esac
work=$(mktemp -d)
renames=$(mktemp -d)
trap 'rm -rf "$work" "$renames"' EXIT
# shellcheck source=workspace.sh
source "$here/workspace.sh"
editors_workspace "$qm" "$examples" "$work" .
rename_workspace "$qm" "$renames"
cd "$work"
export QUILLMARK_WORK=$work QUILLMARK_RENAME=$renames QUILLMARK_LSP=$server HOME=$work
case $client in
emacs)
    QUILLMARK_CASES=$here timeout 300 emacs -Q --batch -l "$here/emacs/eglot-tests.el" -f ert-run-tests-batch-and-exit
    exit ;;
lsp-mode)
    QUILLMARK_CASES=$here timeout 300 emacs -Q --batch -l "$here/emacs/lspmode-tests.el" -f ert-run-tests-batch-and-exit
    exit ;;
ale)
    CASES_DIR=$here RESULTS=$work/results ALE_DIR=/usr/share/vim-ale timeout 300 vim -Nu NONE -i NONE -n -es \
        -S "$here/lsp/ale.vim" </dev/null || true ;;
nvim)
    CASES_DIR=$here RESULTS=$work/results timeout 300 nvim --headless -u NONE -i NONE -n \
        --cmd 'set fileformats=unix,dos,mac' -c "luafile $here/lsp/nvim_lsp.lua" </dev/null || true ;;
esac
if [ ! -s "$work/results" ]; then
    echo "FAIL: $client wrote no results"
    exit 1
fi
cat "$work/results"
if grep -q '^FAIL' "$work/results"; then
    exit 1
fi
echo "PASS: $client as a client of quillmark-lsp, $(grep -c '^ok' "$work/results") checks"
