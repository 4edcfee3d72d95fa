#!/usr/bin/env bash
# The README's append example, with Universal Ctags for C sources: its
# commands, and its Makefile rule, give one sorted tags file holding the C
# tags and the assembly's.
#
#   append_example_test.sh QUILLMARK EXAMPLES_DIR
set -euo pipefail
qm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$2" && pwd)
if ! command -v ctags >/dev/null || ! ctags --version | grep -q 'Universal Ctags'; then
    echo "SKIP: Universal Ctags is not installed (scripts/deps.sh installs it where apt-get can)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir tools build
cp "$examples"/*.o build/
printf '#include <stdio.h>\n\nint\tmain(void)\n{\n\treturn convert(0);\n}\n' > tools/gfxconv.c
printf 'int convert(int x)\n{\n\treturn x;\n}\n' > tools/convert.c

check() {  # what the combined file must hold
    grep -q "^main	tools/gfxconv.c	" tags || { echo "FAIL ($1): no C tag main"; exit 1; }
    grep -q "^convert	tools/convert.c	" tags || { echo "FAIL ($1): no C tag convert"; exit 1; }
    grep -q '^Main.loop	rom_labels.asm	11;"	f$' tags || { echo "FAIL ($1): no assembly tag"; exit 1; }
    grep -q '^!_TAG_FILE_FORMAT	' tags || { echo "FAIL ($1): ctags' header lines were lost"; exit 1; }
    LC_ALL=C sort -t "	" -k1,1 -c tags || { echo "FAIL ($1): not sorted by name"; exit 1; }
}

# The commands, as the README gives them.
PATH="$(dirname "$qm"):$PATH"
ctags -f tags tools/*.c
quillmark -a build/*.o
check commands

# The Makefile rule.
rm tags
cat > Makefile <<'MAKE'
OBJS := $(wildcard build/*.o)
tags: $(OBJS) $(wildcard tools/*.c)
	ctags -f $@ tools/*.c
	quillmark -a -f $@ $(OBJS)
MAKE
make -s tags
check Makefile
echo "PASS: the append example gives the C and the assembly tags in one sorted file"
