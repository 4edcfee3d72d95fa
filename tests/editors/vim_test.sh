#!/usr/bin/env bash
# Real Vim, started with no configuration, jumps to every tag that quillmark
# writes for the example objects, with its default binary search, and lands
# on the right file and line.
#
#   vim_test.sh QUILLMARK EXAMPLES_DIR
set -euo pipefail
qm=$1
examples=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v vim >/dev/null; then
    echo "SKIP: vim is not installed (scripts/deps.sh installs it where apt-get can)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$examples/." "$work/"
chmod -R u+w "$work"
cd "$work"

# What the tags file promises: name, file and line of every entry.
expect() {
    awk -F '\t' '{ line = $3; sub(/;".*/, "", line); print $1 "\t" $2 "\t" line }' "$1" | LC_ALL=C sort
}

jump() {  # TAGS_FILE [VIM COMMANDS]: every place Vim reaches, sorted
    local tags=$1
    shift
    TAGS_FILE=$tags JUMPS_OUT=$work/jumps timeout 300 \
        vim -N -u NONE -i NONE -n -es "$@" -S "$here/jump_all.vim" </dev/null
    LC_ALL=C sort "$work/jumps"
}

"$qm" *.o
[ "$(wc -l < tags)" -gt 6000 ] || { echo "FAIL: too few tags"; exit 1; }
vim -N -u NONE -i NONE -n -es -c 'if &tagbsearch | qall! | else | cquit | endif' </dev/null \
    || { echo "FAIL: Vim does not use binary search by default"; exit 1; }

# Shows the first differences, if any; true when there are some.
differs() {
    diff "$1" "$2" > "$work/diffs" || true
    head -n 20 "$work/diffs"
    [ -s "$work/diffs" ]
}

expect tags > expected
jump tags > reached
if differs expected reached; then
    echo "FAIL: Vim did not reach every tag where the tags file says"
    exit 1
fi

# Names that sort near the edges of byte order, looked up one by one.
for name in '!0' Main Main.explicit Main.loop RamCode RamCodeEnd SCREEN_H SCREEN_W _RS counter \
    wStruct wStruct.field Func_00_00 Func_00_00.ret Func_39_74.ret wait_vblank Init; do
    grep -q "^$name	" tags || { echo "FAIL: $name missing from the tags file"; exit 1; }
done

# A tags file written elsewhere names files as the assembler recorded them,
# relative to where it ran: Vim finds them with 'notagrelative'.
mkdir sub
"$qm" -f sub/tags *.o
cmp tags sub/tags
jump sub/tags -c 'set notagrelative tags=sub/tags' > reached
if differs expected reached; then
    echo "FAIL: Vim did not resolve the names of sub/tags from the build directory"
    exit 1
fi
echo "PASS: Vim reached all $(wc -l < tags) tags"
