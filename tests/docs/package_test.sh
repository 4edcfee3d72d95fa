#!/usr/bin/env bash
# cpack makes the Linux release archive: it unpacks to the binary, the
# manual page, the README, the Vim plugin, the Emacs backend and (where the
# build made one) the VS Code extension's .vsix, and the binary writes the
# same tags file as the build's own.
#
#   package_test.sh BUILD_DIR EXAMPLES_DIR CPACK
set -euo pipefail
build=$1
examples=$2
cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && "$cpack" -G TGZ -B "$work/out" >/dev/null)
archives=("$work"/out/quillmark-*-Linux.tar.gz)
[ -f "${archives[0]}" ] || { echo "FAIL: no quillmark-VERSION-Linux.tar.gz"; exit 1; }
tar -xzf "${archives[0]}" -C "$work"
root=$(basename "${archives[0]}" .tar.gz)
for f in bin/quillmark share/man/man1/quillmark.1 share/doc/quillmark/README.md \
    share/quillmark/vim/plugin/quillmark.vim share/quillmark/vim/autoload/quillmark.vim share/quillmark/vim/compiler/rgbds.vim \
    share/quillmark/vim/doc/quillmark.txt share/quillmark/vim/doc/tags share/quillmark/emacs/quillmark.el; do
    [ -f "$work/$root/$f" ] || { echo "FAIL: $f is not in the archive"; exit 1; }
done
if [ -x "$build/quillmark-lsp" ]; then
    for f in bin/quillmark-lsp share/man/man1/quillmark-lsp.1; do
        [ -f "$work/$root/$f" ] || { echo "FAIL: $f is not in the archive"; exit 1; }
    done
fi
vsix=("$build"/quillmark-*.vsix)
if [ -f "${vsix[0]}" ]; then
    packed=$work/$root/share/quillmark/vscode/$(basename "${vsix[0]}")
    [ -f "$packed" ] || { echo "FAIL: share/quillmark/vscode/$(basename "${vsix[0]}") is not in the archive"; exit 1; }
    mkdir "$work/vsix" && (cd "$work/vsix" && cmake -E tar xf "$packed")
    cmp "$work/vsix/extension/extension.js" "$(dirname "$0")/../../editors/vscode/extension.js" ||
        { echo "FAIL: the .vsix does not hold editors/vscode/extension.js"; exit 1; }
    # The engine it starts when none is on the PATH, and its client.
    cmp "$work/vsix/extension/server/quillmark-lsp" "$build/quillmark-lsp" ||
        { echo "FAIL: the .vsix does not hold this build's quillmark-lsp"; exit 1; }
    [ -f "$work/vsix/extension/node_modules/vscode-languageclient/package.json" ] ||
        { echo "FAIL: the .vsix does not hold vscode-languageclient"; exit 1; }
    echo "The archive holds $(basename "${vsix[0]}")"
fi
cd "$examples"
"$work/$root/bin/quillmark" -f "$work/packaged.tags" ./*.o
"$build/quillmark" -f "$work/built.tags" ./*.o
cmp "$work/packaged.tags" "$work/built.tags" || { echo "FAIL: the packaged binary writes other tags"; exit 1; }
echo "PASS: ${root}.tar.gz holds the binary, the manual page, the README and the plugin"
