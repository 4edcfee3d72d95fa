#!/usr/bin/env bash
# Tables of any size with -r: the time per table entry and the peak
# memory for one object of about 65,536 nodes and 65,536 symbols and for
# one of about 1,000,000 of each, and the peak memory for a 32-byte file
# that declares 2^31 - 1 nodes.
#
#   bench/large.sh [RUNS]      (default 5 runs per measurement, medians)
#
# The objects are generated once into build-bench/data/large (genobj,
# deterministic); each is read with -r -m, the tags written to /dev/null.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bash scripts/deps.sh --tool
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_TESTS=OFF -DQUILLMARK_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
qm=$PWD/build-bench/quillmark
gen=$PWD/build-bench/bench/genobj
timecmd=$PWD/build-bench/bench/timecmd
data=$PWD/build-bench/data/large
mkdir -p "$data"
# NAME SYMBOLS MACRO_NODES: nodes are the macro nodes, a repeat node per
# eight of them, and two files.
generate() {
    [ -f "$data/$1.done" ] || { "$gen" "$data" 1 "$2" --macro-nodes "$3" --rev 13 --prefix "$1" && touch "$data/$1.done"; }
}
generate small 65536 58253
generate large 1000000 888888
# RGB9, revision 9, no symbols or sections, 2^31 - 1 nodes, and the start
# of the first one, its name cut short.
printf 'RGB9\011\000\000\000\000\000\000\000\000\000\000\000\377\377\377\177\377\377\377\377\000\000\000\000\001a.a' > "$data/hostile.o"

entries() {  # the node and symbol counts of an object, added
    od -An -t d4 -j 8 -N 12 "$1" | awk '{ print $1 + $3 }'
}
printf '%-34s %10s %10s %12s %9s\n' object entries "seconds" "ns/entry" "peak MB"
for name in small large; do
    obj=$data/${name}0000.o
    n=$(entries "$obj")
    "$timecmd" "$runs" "$qm" -r -m -f /dev/null "$obj" | awk -v o="$name ($(du -m "$obj" | cut -f1) MB)" -v n="$n" \
        '{ printf "%-34s %10d %10.4f %12.1f %9.1f\n", o, n, $1, $1 * 1e9 / n, $2 / 1024 }'
done
# The hostile file must fail, with status 1, at its first node.
"$timecmd" --status 1 "$runs" "$qm" -r -m -f /dev/null "$data/hostile.o" 2>/dev/null |
    awk '{ printf "%-34s %10s %10.4f %12s %9.1f\n", "hostile (32 bytes, 2^31-1 nodes)", "-", $1, "-", $2 / 1024 }'
