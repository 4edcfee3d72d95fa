#!/usr/bin/env bash
# cmake --install puts the binary, the manual page and the Vim plugin under
# the prefix, and man finds the page from the bin directory on PATH.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for f in bin/quillmark share/man/man1/quillmark.1 share/quillmark/vim/plugin/quillmark.vim \
    share/quillmark/vim/autoload/quillmark.vim share/quillmark/vim/doc/quillmark.txt share/quillmark/vim/doc/tags; do
    [ -f "$prefix/$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
done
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
echo "PASS: installed the binary, the manual page and the Vim plugin; man finds the page"
