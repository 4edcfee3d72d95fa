#!/usr/bin/env bash
# Benchmarks quillmark against cat and sort on generated object files.
#
#   bench/run.sh [RUNS]        (default 5 runs per measurement, medians)
#
# Object files are generated once into build-bench/data (deterministic).
# For each set it prints the median wall time of the three commands below,
# run in turns (each round runs each once, so that the ratios compare runs
# made under the same conditions of the machine):
#   quillmark -f OUT OBJECTS
#   cat OBJECTS > /dev/null
#   LC_ALL=C sort -u --parallel=1 OUT > /dev/null   (over the written lines)
# with quillmark's nanoseconds per written line, the two ratios and the ratio
# to cat and sort together (c+s), quillmark's peak resident memory against
# twice the tags file plus 64 MiB, and its median CPU time, page faults and
# instructions (millions, one run): those two do not drift with the load of
# the machine as times do.
#
# BASELINE=PATH times a second quillmark binary (say, one built from main
# before a change) in the same turns, prints its time and the ratio of the
# two, its CPU time, page faults and instructions and the ratio of the CPU
# times, and checks that both write the same bytes. SETS limits the sets to
# some of: 1 4 16 64 disasm disasm13 made used examples (default all). FLAGS adds
# options to every quillmark run, the baseline's included (FLAGS=-r times
# reading with later revisions on). disasm13 is the disassembly-shaped set
# written as revision 13, read with -r and never by the baseline. made is
# shaped like the same project built today, where macros and repeat blocks
# make 2.3 names for each one defined directly: read without -m, then with
# it (that second run never by the baseline, which would ignore -m). used
# is that project with the patches and assertions of a real one (0.4
# patches per symbol record, each naming about one symbol), read with -m
# and then with -m -u (that run never by the baseline).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bash scripts/deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_TESTS=OFF -DQUILLMARK_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
qm=$PWD/build-bench/quillmark
gen=$PWD/build-bench/bench/genobj
timecmd=$PWD/build-bench/bench/timecmd
data=$PWD/build-bench/data
mkdir -p "$data"

generate() {  # NAME ARGS...: generates the set once
    local dir=$data/$1
    shift
    if [ ! -f "$dir/.done" ]; then
        rm -rf "$dir" && mkdir -p "$dir"
        while [ $# -gt 0 ]; do
            # groups of genobj arguments are separated by "--"
            local args=()
            while [ $# -gt 0 ] && [ "$1" != "--" ]; do args+=("$1"); shift; done
            [ $# -gt 0 ] && shift
            "$gen" "$dir" "${args[@]}"
        done
        touch "$dir/.done"
    fi
}

baseline=${BASELINE:-}
sets=" ${SETS:-1 4 16 64 disasm disasm13 made used examples} "
read -r -a flags <<<"${FLAGS:-}"
printf '%-22s %9s %9s %10s %8s %9s %7s %9s %7s %8s %9s %9s %8s %8s %8s' \
    set lines "tags MB" "quillmark" "ns/line" "sort -u" ratio cat ratio "c+s" "peak MB" "limit MB" "cpu s" faults Minstr
[ -z "$baseline" ] && echo || printf ' %10s %9s %8s %8s %8s %9s\n' baseline "new/base" "base cpu" "b faults" "b Minstr" "cpu n/b"
# Instructions of one run (user space, in millions): counted by perf where
# the machine has the counter, else by valgrind, whose counts do not drift
# with the machine's load either; "-" without both.
if perf stat -x, -e instructions:u true 2>&1 | grep -q '^[0-9]'; then
    count_with=perf
elif command -v valgrind >/dev/null; then
    count_with=valgrind
else
    count_with=none
fi
instructions() {  # COMMAND...
    case $count_with in
    perf) perf stat -x, -e instructions:u "$@" 2>&1 >/dev/null | awk -F, '/instructions/ { printf "%.1f", $1 / 1e6 }' ;;
    valgrind) valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        awk '/refs:/ { gsub(",", "", $NF); printf "%.1f", $NF / 1e6 }' ;;
    *) printf -- - ;;
    esac
}
measure() {  # NAME OBJECTS...; with NOBASE=1, no baseline
    local name=$1
    shift
    local baseline=$baseline
    [ -z "${NOBASE:-}" ] || baseline=
    local out=$data/$(printf %s "$name" | tr -c "A-Za-z0-9" _).tags
    # The tags file is written once first, so that sort has its lines and
    # every timed run replaces an existing file, as a rebuild does.
    "$qm" ${flags[@]+"${flags[@]}"} -f "$out" "$@"
    local times base=()
    if [ -n "$baseline" ]; then
        "$baseline" ${flags[@]+"${flags[@]}"} -f "$out.base" "$@"
        cmp -s "$out" "$out.base" || { echo "$name: the baseline writes other bytes" >&2; exit 1; }
        base=(-- "$baseline" ${flags[@]+"${flags[@]}"} -f "$out.base" "$@")
    fi
    # LC_ALL=C is for sort's byte order; the other two do not look at it.
    times=$(LC_ALL=C "$timecmd" "$runs" "$qm" ${flags[@]+"${flags[@]}"} -f "$out" "$@" -- cat "$@" -- \
        sort -u --parallel=1 "$out" ${base[@]+"${base[@]}"})
    local qt qrss qcpu qflt ct st bt=0 bcpu=0 bflt=0
    { read -r qt qrss qcpu qflt; read -r ct _; read -r st _; read -r bt _ bcpu bflt || true; } <<<"$times"
    local lines bytes qi bi=-
    lines=$(wc -l < "$out")
    bytes=$(wc -c < "$out")
    qi=$(instructions "$qm" ${flags[@]+"${flags[@]}"} -f "$out" "$@")
    [ -z "$baseline" ] || bi=$(instructions "$baseline" ${flags[@]+"${flags[@]}"} -f "$out.base" "$@")
    awk -v n="$name" -v l="$lines" -v b="$bytes" -v q="$qt" -v s="$st" -v c="$ct" -v r="$qrss" -v bt="$bt" \
        -v qc="$qcpu" -v qf="$qflt" -v qi="$qi" -v bc="$bcpu" -v bf="$bflt" -v bi="$bi" 'BEGIN {
        printf "%-22s %9d %9.1f %10.4f %8.0f %9.4f %7.2f %9.4f %7.2f %8.2f %9.1f %9.1f %8.4f %8d %8s",
            n, l, b / 1048576, q, (l ? q * 1e9 / l : 0), s, q / s, c, q / c, q / (c + s), r / 1024, 2 * b / 1048576 + 64,
            qc, qf, qi
        if (bt > 0) printf " %10.4f %9.3f %8.4f %8d %8s %9.3f", bt, q / bt, bc, bf, bi, (bc > 0 ? qc / bc : 0)
        printf "\n" }'
}

for n in 1 4 16 64; do
    [[ $sets == *" $n "* ]] || continue
    generate "objs$n" "$n" 65536
    measure "$n x 65536 symbols" "$data/objs$n"/*.o
done
# Shaped like a large disassembly: one main object with 40,000 symbols and
# 40,000 macro nodes, thirty smaller ones, most bytes ROM data.
if [[ $sets == *" disasm "* ]]; then
generate disasm 1 40000 --macro-nodes 40000 --sections 128 --rom-bytes 100000 --patches 40 --prefix main \
    -- 30 2000 --macro-nodes 200 --sections 16 --rom-bytes 48000 --patches 100 --prefix mod --seed 7
measure "disassembly-shaped" "$data/disasm"/*.o
fi
# The same project as RGBDS 1.0 writes it: revision 13, a quarter of the
# nodes quiet, sections carrying their node and line.
if [[ $sets == *" disasm13 "* ]]; then
generate disasm13 1 40000 --macro-nodes 40000 --sections 128 --rom-bytes 100000 --patches 40 --prefix main --rev 13 \
    -- 30 2000 --macro-nodes 200 --sections 16 --rom-bytes 48000 --patches 100 --prefix mod --seed 7 --rev 13
(flags=(-r) && NOBASE=1 measure "disassembly-shaped r13" "$data/disasm13"/*.o)
fi
# Seventeen objects whose macros and repeat blocks make 70% of the symbols
# (most of them constants of a shared include, the same in every object).
if [[ $sets == *" made "* ]]; then
generate made 17 14500 --made 0.7 --sections 32 --rom-bytes 24000 --patches 60 --prefix mod
measure "made names" "$data/made"/*.o
(flags+=(-m) && NOBASE=1 measure "made names, -m" "$data/made"/*.o)
fi
# The same project with the patches and assertions of a real one, for -u.
if [[ $sets == *" used "* ]]; then
generate used 17 14500 --made 0.7 --sections 32 --rom-bytes 24000 --uses 1 --prefix mod
(flags+=(-m) && measure "used names, -m" "$data/used"/*.o)
(flags+=(-m -u "$data/used.uses") && NOBASE=1 measure "used names, -m -u" "$data/used"/*.o)
# The two side by side, in the same turns: the cost of -u.
ratio=$("$timecmd" "$runs" "$qm" -m -f "$data/used.side.tags" "$data/used"/*.o -- \
    "$qm" -m -u "$data/used.side.uses" -f "$data/used.side.tags" "$data/used"/*.o |
    awk 'NR == 1 { without = $1 } NR == 2 { printf "%.4f s without -u, %.4f s with it: %.3f times", without, $1, $1 / without }')
echo "used names, -m -u against -m in the same turns: $ratio"
fi
[[ $sets != *" examples "* ]] || measure "examples" examples/*.o
