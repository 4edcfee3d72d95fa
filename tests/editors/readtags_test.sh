#!/usr/bin/env bash
# readtags, a second client that no one here wrote, finds every name of the
# tags file with its sorted binary search, with the right file and line.
#
#   readtags_test.sh QUILLMARK EXAMPLES_DIR
set -euo pipefail
qm=$1
examples=$2
if ! command -v readtags >/dev/null; then
    echo "SKIP: readtags is not installed (package universal-ctags; scripts/deps.sh installs it where apt-get can)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$qm" "$examples"/*.o

# -s1: the file is taken as sorted, so every lookup is a binary search.
cut -f1 tags | uniq > names
if [ "$(sort -u names | wc -l)" -ne "$(wc -l < names)" ]; then
    echo "FAIL: equal names are not next to each other"
    exit 1
fi
xargs -d '\n' readtags -t tags -s1 - < names | cut -f1-3 | LC_ALL=C sort > found
# readtags gives the address without the ;" that ends it in the file.
awk -F '\t' '{ a = $3; sub(/;"$/, "", a); print $1 "\t" $2 "\t" a }' tags | LC_ALL=C sort > expected
diff expected found > diffs || true
if [ -s diffs ]; then
    head -n 20 diffs
    echo "FAIL: readtags did not find every tag (the first differences above)"
    exit 1
fi
echo "PASS: readtags found all $(wc -l < expected) tags"
