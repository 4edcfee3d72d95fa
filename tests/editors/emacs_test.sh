#!/usr/bin/env bash
# The Emacs xref backend in editors/emacs, in real Emacs started with no
# configuration but the backend: the byte compiler and checkdoc are clean
# on it, and tests/editors/emacs/quillmark-tests.el presses M-. and M-, at a
# table of places over the example objects' tags file.
#
#   emacs_test.sh QUILLMARK QUILLMARK_LSP EXAMPLES_DIR
set -euo pipefail
qm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
server=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
examples=$3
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

# The example sources with their tags, as a project has them, references
# in a folder below them.
# shellcheck source=workspace.sh
source "$here/workspace.sh"
editors_workspace "$qm" "$examples" "$work" tests
# The rename project, for the addresses and calls.
rename_workspace "$qm" "$work/renames"

cd "$work"
QUILLMARK_WORK=$work QUILLMARK_RENAME=$work/renames QUILLMARK_CASES=$here HOME=$work timeout 300 emacs -Q --batch -L "$lisp" \
    --eval "(setq quillmark-server \"$server\")" -l "$here/emacs/quillmark-tests.el" -f ert-run-tests-batch-and-exit

# M-x compile's reading of RGBDS's messages: every release's output of the
# broken projects.
QUILLMARK_BUILDS=$(cd "$here/../fixtures/builds" && pwd) QUILLMARK_CASES=$here HOME=$work timeout 120 emacs -Q --batch \
    -L "$lisp" -l "$here/emacs/builds-tests.el" -f ert-run-tests-batch-and-exit
