#!/usr/bin/env bash
# The README's recommended Makefile rule: one run makes tags and uses, and
# make remakes both when an object is newer or either file is missing.
#
#   uses_makefile_test.sh QUILLMARK FIXTURES_DIR
set -euo pipefail
qm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
fixtures=$(cd "$2" && pwd)
if ! make --version 2>/dev/null | grep -q 'GNU Make [4-9]'; then
    echo "SKIP: GNU make 4.3 or later is needed for grouped targets"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$fixtures"/uses/*_1.0.3.o .
cat > Makefile <<'MAKE'
OBJS := uses_1.0.3.o other_1.0.3.o

tags uses &: $(OBJS)
	quillmark -r -m -u uses -f tags $(OBJS)
MAKE
export PATH="$(dirname "$qm"):$PATH"
runs() { make -n tags uses | grep -c '^quillmark' || true; }

make -s tags
[ -s tags ] && [ -s uses ] || { echo "FAIL: the rule did not write both files"; exit 1; }
grep -q '^Far	uses.asm	17;"	r$' uses || { echo "FAIL: the uses file lacks the farcall use"; exit 1; }
[ "$(runs)" = 0 ] || { echo "FAIL: make would run quillmark again with both files up to date"; exit 1; }
rm uses
[ "$(runs)" = 1 ] || { echo "FAIL: a missing uses file is not remade, in one run"; exit 1; }
make -s uses
[ -s uses ] || { echo "FAIL: make uses did not write it"; exit 1; }
touch -d '10 seconds ago' tags uses
[ "$(runs)" = 1 ] || { echo "FAIL: a newer object does not remake both files in one run"; exit 1; }
echo "PASS: one rule makes tags and uses, and make knows both"
