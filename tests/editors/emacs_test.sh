#!/usr/bin/env bash
# The Emacs xref backend in editors/emacs, in real Emacs started with no
# configuration but the backend: the byte compiler and checkdoc are clean
# on it, and tests/editors/emacs/quillmark-tests.el presses M-. and M-, at a
# table of places over the example objects' tags file.
#
#   emacs_test.sh QUILLMARK EXAMPLES_DIR
set -euo pipefail
qm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$2
here=$(cd "$(dirname "$0")" && pwd)
lisp=$(cd "$here/../../editors/emacs" && pwd)
if ! command -v emacs >/dev/null; then
    echo "SKIP: Emacs is not installed (scripts/deps.sh installs emacs-nox where apt-get can)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The byte compiler, with every warning an error, and checkdoc.
cp "$lisp/quillmark.el" "$work/"
emacs -Q --batch --eval '(setq byte-compile-error-on-warn t)' -f batch-byte-compile "$work/quillmark.el"
lint=$(cd "$work" && emacs -Q --batch --eval '(progn (require (quote checkdoc))
    (setq checkdoc-spellcheck-documentation-flag nil) (checkdoc-file "quillmark.el"))' 2>&1)
if [ -n "$lint" ]; then
    echo "$lint"
    echo "FAIL: checkdoc warns about quillmark.el"
    exit 1
fi
rm "$work"/quillmark.el*

# The example sources with their tags, as a project has them; references
# in a folder below; a copy with a CR LF tags file; another generator's.
cp -r "$examples/." "$work/"
chmod -R u+w "$work"
mkdir -p "$work/tests/deep" "$work/crlf"
cp "$here/refs.asm" "$here/notes.txt" "$work/tests/"
printf '; Far below the tags file.\n    jp Main\n' > "$work/tests/deep/above.asm"
cp -r "$here/emacs/other" "$work/other"
# Names that macros made, tagged with -m at the macro calls.
cp "$here/../fixtures/macros/"*.asm "$here/../fixtures/macros/"*.inc "$here/../fixtures/macros/macros_0.6.1.o" "$work/"
(cd "$work" && "$qm" -m ./*.o)
cp "$examples/rom_labels.asm" "$examples/rom_labels.o" "$work/crlf/"
(cd "$work/crlf" && "$qm" -f lf.tags rom_labels.o && sed 's/$/\r/' lf.tags > tags && rm lf.tags rom_labels.o)

cd "$work"
QUILLMARK_WORK=$work HOME=$work timeout 300 emacs -Q --batch -L "$lisp" \
    -l "$here/emacs/quillmark-tests.el" -f ert-run-tests-batch-and-exit
