#!/usr/bin/env bash
# cmake --install puts the binary and the manual page under the prefix.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
for f in bin/quillmark share/man/man1/quillmark.1; do
    [ -f "$prefix/$f" ] || { echo "FAIL: $f was not installed"; exit 1; }
done
[ -x "$prefix/bin/quillmark" ] || { echo "FAIL: bin/quillmark is not executable"; exit 1; }
"$prefix/bin/quillmark" | grep -q '^Usage:$' || { echo "FAIL: the installed binary does not run"; exit 1; }
echo "PASS: installed bin/quillmark and share/man/man1/quillmark.1"
