#!/usr/bin/env bash
# cmake --install puts the binary (and quillmark-lsp), the manual pages, the
# Vim plugin and the Emacs backend under the prefix; man finds the page from the bin directory
# on PATH, and the README's two init.el lines make M-. work in Emacs.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for f in bin/quillmark share/man/man1/quillmark.1 share/quillmark/vim/plugin/quillmark.vim \
    share/quillmark/vim/autoload/quillmark.vim share/quillmark/vim/compiler/rgbds.vim share/quillmark/vim/doc/quillmark.txt \
    share/quillmark/vim/doc/tags share/quillmark/emacs/quillmark.el; do
    [ -f "$prefix/$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
done
# The language server and its page, where the build made it.
if [ -x "$1/quillmark-lsp" ]; then
    for f in bin/quillmark-lsp share/man/man1/quillmark-lsp.1; do
        [ -f "$prefix/$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
    done
    if command -v man >/dev/null; then
        found=$(unset MANPATH; PATH="$prefix/bin:$PATH" man -w quillmark-lsp)
        [ "$found" = "$prefix/share/man/man1/quillmark-lsp.1" ] || { echo "FAIL: man found '$found' for quillmark-lsp"; exit 1; }
    fi
fi
if ls "$1"/quillmark-*.vsix >/dev/null 2>&1; then
    [ -f "$prefix/share/quillmark/vscode/$(basename "$1"/quillmark-*.vsix)" ] ||
        { echo "FAIL: the VS Code extension was not installed"; exit 1; }
fi
[ -x "$prefix/bin/quillmark" ] || { echo "FAIL: bin/quillmark is not executable"; exit 1; }
"$prefix/bin/quillmark" | grep -q '^Usage:$' || { echo "FAIL: the installed binary does not run"; exit 1; }
if command -v man >/dev/null; then
    found=$(unset MANPATH; PATH="$prefix/bin:$PATH" man -w quillmark)
    [ "$found" = "$prefix/share/man/man1/quillmark.1" ] || { echo "FAIL: man found '$found'"; exit 1; }
fi
# The help tags shipped with the plugin are the ones :helptags makes.
if command -v vim >/dev/null; then
    cp -r "$prefix/share/quillmark/vim/doc" "$prefix/doc-check"
    vim -N -u NONE -i NONE -es -c "helptags $prefix/doc-check" -c 'qall!' </dev/null
    cmp "$prefix/doc-check/tags" "$prefix/share/quillmark/vim/doc/tags" || { echo "FAIL: doc/tags is stale"; exit 1; }
fi
# The README's init.el lines, in a fresh Emacs, with that prefix as HOME's
# ~/.local: M-. in an .asm buffer reaches the definition.
if command -v emacs >/dev/null; then
    home=$prefix/home
    mkdir -p "$home/.emacs.d" "$home/project" "$home/.local"
    ln -s "$prefix/share" "$home/.local/share"
    printf "(add-to-list 'load-path \"~/.local/share/quillmark/emacs\")\n(require 'quillmark)\n" \
        > "$home/.emacs.d/init.el"
    printf 'Main:\n    jr .loop\n.loop\n    ret\n' > "$home/project/main.asm"
    printf 'Main\tmain.asm\t1;"\tf\nMain.loop\tmain.asm\t3;"\tl\n' > "$home/project/tags"
    # The engine from the prefix's bin, on PATH as ~/.local/bin would be.
    reached=$(HOME=$home PATH="$prefix/bin:$PATH" emacs -Q --batch -l "$home/.emacs.d/init.el" \
        --eval '(progn (find-file "~/project/main.asm") (forward-line 1) (search-forward ".loop")
                  (goto-char (match-beginning 0)) (execute-kbd-macro (kbd "M-.")) (princ (line-number-at-pos)))' 2>/dev/null)
    [ "$reached" = 3 ] || { echo "FAIL: M-. with the README's init.el reached line '$reached', not 3"; exit 1; }
fi
echo "PASS: installed the binary, the manual page, the Vim plugin and the Emacs backend; man finds the page"
