#!/usr/bin/env bash
# Installs the npm packages of the VS Code extension and of its tests,
# each from its lockfile (npm ci, so exactly the versions locked there):
# the extension's language client (editors/vscode/package-lock.json), and
# Playwright, TypeScript with the types of VS Code and Node.js, and vsce
# (tests/editors/vscode/package-lock.json); then code-server, which the
# tests drive (scripts/code-server.sh). No install script runs and no
# browser is downloaded: the tests drive Debian's chromium, which
# scripts/deps.sh installs. Skipped when they are there already.
#
#   scripts/vscode-deps.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v npm >/dev/null; then
    echo "npm is not installed: the VS Code tests will be skipped and no .vsix is built."
    exit 0
fi
# A copy of the lockfile, kept once npm ci has installed it, tells that
# node_modules holds exactly what it locks.
install_locked() {  # FOLDER WHAT
    local stamp=$1/node_modules/.installed-lock.json
    cmp -s "$1/package-lock.json" "$stamp" 2>/dev/null && return 0
    echo "Installing $2 from $1/package-lock.json"
    if (cd "$1" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund); then
        cp "$1/package-lock.json" "$stamp"
    else
        echo "Could not install $2: the VS Code tests will be skipped and no .vsix is built."
    fi
}
install_locked editors/vscode "the extension's language client"
install_locked tests/editors/vscode "the VS Code test tools"
bash scripts/code-server.sh
