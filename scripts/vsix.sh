#!/usr/bin/env bash
# Packages the VS Code extension in editors/vscode as
# build/quillmark-VERSION.vsix, with the vsce that
# tests/editors/vscode/package-lock.json pins (scripts/vscode-deps.sh
# installs it). Install it with: code --install-extension build/quillmark-VERSION.vsix
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/vscode-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target vsix
ls build/quillmark-*.vsix
