#!/usr/bin/env bash
# quillmark-lsp through eglot (Debian's elpa-eglot) in real Emacs, under
# ERT: emacs/eglot-tests.el presses M-. and M-? at the shared cases.
#
#   lsp_emacs_test.sh QUILLMARK QUILLMARK_LSP EXAMPLES_DIR
set -euo pipefail
qm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
server=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
examples=$3
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v emacs >/dev/null; then
    echo "SKIP: Emacs is not installed (scripts/deps.sh installs emacs-nox where apt-get can)"
    exit 77
fi
if ! ls -d /usr/share/emacs/site-lisp/elpa/eglot-* >/dev/null 2>&1; then
    echo "SKIP: eglot is not installed (scripts/deps.sh installs elpa-eglot where apt-get can)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=workspace.sh
source "$here/workspace.sh"
editors_workspace "$qm" "$examples" "$work" .
cd "$work"
QUILLMARK_WORK=$work QUILLMARK_LSP=$server QUILLMARK_CASES=$here HOME=$work timeout 300 \
    emacs -Q --batch -l "$here/emacs/eglot-tests.el" -f ert-run-tests-batch-and-exit
