#!/usr/bin/env bash
# The Debian package: scripts/deb.sh makes it, lintian finds nothing in it,
# and unpacked with dpkg-deb -x into a fresh root it holds both programs,
# their manual pages and the editor files, and both programs run from
# there: quillmark writes the build's tags, quillmark-lsp answers.
#
#   deb_test.sh BUILD_DIR EXAMPLES_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
examples=$2
here=$(cd "$(dirname "$0")" && pwd)
for tool in dpkg-deb lintian; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh installs lintian)"; exit 77; }
done
[ -x "$build/quillmark-lsp" ] || { echo "SKIP: quillmark-lsp is not built (nlohmann-json3-dev is missing)"; exit 77; }
deb=$(bash "$here/../../scripts/deb.sh" "$build/deb" | tail -n 1)
[ -f "$deb" ] || { echo "FAIL: no .deb"; exit 1; }
# Tags go to standard output; as root lintian also says, on standard
# error, that it should not run as root.
status=0
lint=$(lintian --fail-on error,warning "$deb" 2>"$build/deb/lintian.err") || status=$?
if [ -n "$lint" ] || [ "$status" -ne 0 ]; then
    echo "$lint"
    cat "$build/deb/lintian.err"
    echo "FAIL: lintian finds problems in $(basename "$deb") (status $status)"
    exit 1
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
for f in usr/bin/quillmark usr/bin/quillmark-lsp usr/share/man/man1/quillmark.1.gz \
    usr/share/man/man1/quillmark-lsp.1.gz usr/share/doc/quillmark/copyright usr/share/doc/quillmark/changelog.gz \
    usr/share/quillmark/vim/plugin/quillmark.vim usr/share/quillmark/vim/autoload/quillmark.vim \
    usr/share/quillmark/vim/compiler/rgbds.vim \
    usr/share/quillmark/vim/doc/quillmark.txt usr/share/quillmark/emacs/quillmark.el; do
    [ -f "$root/$f" ] || { echo "FAIL: $f is not in the package"; exit 1; }
done
dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6' || { echo "FAIL: the package does not depend on libstdc++6"; exit 1; }
cd "$examples"
"$root/usr/bin/quillmark" -m -u "$root/uses" -f "$root/packaged.tags" ./*.o
"$build/quillmark" -m -f "$root/built.tags" ./*.o
cmp "$root/packaged.tags" "$root/built.tags" || { echo "FAIL: the packaged quillmark writes other tags"; exit 1; }
[ -s "$root/uses" ] || { echo "FAIL: the packaged quillmark wrote no uses"; exit 1; }
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
answer=$( { frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}}'
            frame '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
            frame '{"jsonrpc":"2.0","method":"exit"}'; } | "$root/usr/bin/quillmark-lsp")
grep -q '"name":"quillmark-lsp"' <<<"$answer" || { echo "FAIL: the packaged quillmark-lsp did not answer: $answer"; exit 1; }
echo "PASS: $(basename "$deb") is lintian-clean and both programs run from it"
