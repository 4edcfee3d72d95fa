#!/usr/bin/env bash
# The Vim plugin in editors/vim, in real Vim and real Neovim started with no
# configuration but the plugin: tests/editors/plugin/cases.vim presses its
# keys at a table of cursor positions over the tags file of the example
# objects and of tests/fixtures/macros, written with -m, and its commands
# of addresses and calls in the rename project; plugin/builds.vim reads
# every release's build output with :compiler rgbds.
#
#   plugin_test.sh QUILLMARK QUILLMARK_LSP EXAMPLES_DIR EDITOR    (EDITOR: vim or nvim)
set -euo pipefail
qm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
server=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
examples=$3
editor=$4
here=$(cd "$(dirname "$0")" && pwd)
plugin=$(cd "$here/../../editors/vim" && pwd)
if ! command -v "$editor" >/dev/null; then
    echo "SKIP: $editor is not installed (scripts/deps.sh installs it where apt-get can)"
    exit 77
fi
work=$(mktemp -d)
renames=$(mktemp -d)
trap 'rm -rf "$work" "$renames"' EXIT
# shellcheck source=workspace.sh
source "$here/workspace.sh"
editors_workspace "$qm" "$examples" "$work" .
rename_workspace "$qm" "$renames"
cd "$work"

# An empty configuration that loads the plugin as a user's would.
cat > vimrc <<VIM
set nocompatible
" A file whose lines end in a lone CR is read as such, as the assembler reads it.
set fileformats=unix,dos,mac
set runtimepath^=$plugin
let g:quillmark_server = '$server'
filetype plugin on
VIM
case $editor in
    vim) start=(vim -N -u vimrc -i NONE -n -es) ;;
    nvim) start=(nvim --headless -u vimrc -i NONE -n -es) ;;
esac
RESULTS=$work/results CASES_DIR=$here QUILLMARK_RENAME=$renames timeout 120 "${start[@]}" -S "$here/plugin/cases.vim" </dev/null || true
if [ ! -s results ]; then
    echo "FAIL: $editor wrote no results"
    exit 1
fi
cat results
if grep -q '^FAIL' results; then
    exit 1
fi

# :compiler rgbds reads every release's output of the broken projects.
RESULTS=$work/builds CASES_DIR=$here BUILDS_DIR=$(cd "$here/../fixtures/builds" && pwd) timeout 120 "${start[@]}" \
    -S "$here/plugin/builds.vim" </dev/null || true
if [ ! -s builds ]; then
    echo "FAIL: $editor wrote no results of :compiler rgbds"
    exit 1
fi
grep '^FAIL' builds && exit 1

# With g:quillmark_no_mappings no key is mapped, but the <Plug> keys are there.
"${start[@]}" --cmd 'let g:quillmark_no_mappings = 1' -c 'edit refs.asm' \
    -c "if maparg('<C-]>', 'n') ==# '' && maparg('<Plug>(quillmark-tag)', 'n') !=# '' | qall! | else | cquit | endif" \
    </dev/null || { echo "FAIL: g:quillmark_no_mappings did not keep the keys unmapped"; exit 1; }
echo "PASS: $editor, $(grep -c '^ok' results) checks, $(grep -c '^ok' builds) outputs read by :compiler rgbds, and g:quillmark_no_mappings"
