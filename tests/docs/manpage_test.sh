#!/usr/bin/env bash
# The manual page formats without a single warning.
#
#   manpage_test.sh PAGE
set -euo pipefail
if ! command -v groff >/dev/null; then
    echo "SKIP: groff is not installed (package groff-base)"
    exit 77
fi
warnings=$(groff -ww -man -z "$1" 2>&1)
if [ -n "$warnings" ]; then
    echo "$warnings"
    echo "FAIL: groff warns about $1"
    exit 1
fi
# Every message the tool prints is explained (in the tool's own page).
[ "$(basename "$1")" = quillmark.1 ] || { echo "PASS: $1 formats cleanly"; exit 0; }
for message in "Cant open tags file for writing" "Error writing tags file" "Out of memory" \
    "Error parsing tags file (append mode)" "Invalid revision number" "File reading error" \
    "Error reading section name" "Unexpected end-of-file while reading tags" \
    "The uses file and the tags file are the same file" "Cannot open uses file for writing" \
    "Error writing uses file" "The tags file is one of the object files" \
    "The uses file is one of the object files"; do
    grep -qF "$message" "$1" || { echo "FAIL: $message is not in $1"; exit 1; }
done
echo "PASS: $1 formats cleanly"
