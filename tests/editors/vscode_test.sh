#!/usr/bin/env bash
# The VS Code extension in editors/vscode, in real VS Code: code-server (VS
# Code run as a server) in Debian's chromium, headless, its node extension
# host starting quillmark-lsp through the extension. TypeScript checks the
# extension's types first; then vscode/host/suite.js, installed as an
# extension of its own, calls VS Code's providers in the extension host at
# the shared cases, and vscode/ui.js presses F12, Go Back, Shift+F12, F2,
# Ctrl+T, Go to Address and Shift+Alt+H in the workbench.
#
#   vscode_test.sh QUILLMARK QUILLMARK_LSP EXAMPLES_DIR
#
# scripts/deps.sh installs chromium, scripts/vscode-deps.sh the npm
# packages and scripts/code-server.sh code-server; where that could not be
# done the test is skipped (exit 77), saying why.
set -euo pipefail
qm=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
server=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
examples=$3
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/vscode
ext=$(cd "$here/../../editors/vscode" && pwd)
modules=$tools/node_modules
code_server=$tools/code-server/node_modules/code-server/out/node/entry.js
chromium=${QUILLMARK_CHROMIUM:-/usr/lib/chromium/chromium}
if ! command -v node >/dev/null; then
    echo "SKIP: Node.js is not installed"
    exit 77
fi
if [ ! -x "$chromium" ]; then
    echo "SKIP: chromium is not installed (scripts/deps.sh installs it where apt-get can)"
    exit 77
fi
if [ ! -f "$modules/playwright-core/package.json" ] || [ ! -f "$ext/node_modules/vscode-languageclient/package.json" ]; then
    echo "SKIP: the npm packages are not installed (scripts/vscode-deps.sh installs them from the npm registry)"
    exit 77
fi
if [ ! -f "$code_server" ]; then
    echo "SKIP: code-server is not installed (scripts/code-server.sh installs it)"
    exit 77
fi

# The extension's types, as TypeScript's compiler checks them.
"$modules/.bin/tsc" -p "$tools/tsconfig.json"
echo "PASS: tsc finds no type error in extension.js"

work=$(mktemp -d)
pids=()
cleanup() {
    for p in ${pids[@]+"${pids[@]}"}; do kill "$p" 2>/dev/null || true; done
    [ -n "${QUILLMARK_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# The workspace, with the references beside the sources, and the rename
# project; the suite's workspace file holds both, and ws/other as a root of
# its own.
# shellcheck source=workspace.sh
source "$here/workspace.sh"
editors_workspace "$qm" "$examples" "$work/ws" .
rename_workspace "$qm" "$work/renames"
# Four of the broken projects, for the problem matchers; and a build
# command that replays a message of RGBDS 1.0 for the rename project, in
# the suite's workspace and in the project's own settings (its window in
# the workbench tests).
for case in include macro spaces linkinclude; do
    cp -r "$here/../fixtures/builds/$case" "$work/$case"
done
replay='["sh", "-c", "printf '"'"'error: Undefined symbol \u0060Nowhere\u0060\\n    at home/copy.asm(3)\\n    <- main.asm(30)\\nLinking failed with 1 error\\n'"'"'; exit 1"]'
mkdir -p "$work/renames/.vscode"
printf '{ "quillmark.buildCommand": %s }\n' "$replay" > "$work/renames/.vscode/settings.json"
cat > "$work/suite.code-workspace" <<JSON
{ "folders": [{ "path": "ws" }, { "path": "ws/other" }, { "path": "renames" },
              { "path": "include" }, { "path": "macro" }, { "path": "spaces" }, { "path": "linkinclude" }],
  "settings": { "quillmark.buildCommand": $replay } }
JSON

# The extensions as VS Code keeps them: the one under test with its
# modules, and the suite.
exts=$work/extensions
mkdir -p "$exts"
cp -r "$ext" "$exts/quillmark.quillmark-0.1.0"
cp -r "$tools/host" "$exts/quillmarktests.suite-0.0.1"
# The user's settings: the engine just built, no trust prompt, nothing
# opened at start. Each code-server below has a folder of its own for them
# and its logs, so that the second sees nothing of the first's windows.
user_settings() {
    mkdir -p "$1/User"
    cat > "$1/User/settings.json" <<JSON
{
  "quillmark.serverPath": "$server",
  "security.workspace.trust.enabled": false,
  "workbench.startupEditor": "none",
  "telemetry.telemetryLevel": "off",
  "extensions.autoCheckUpdates": false,
  "extensions.autoUpdate": false
}
JSON
}
: > "$work/config.yaml"

free_port() {
    node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })'
}
# Starts code-server with the user folder $1 and its log $2; sets url.
# The engine is on the PATH too, as an installed one would be: a window
# whose settings are not read yet still finds it.
start_code_server() {
    user_settings "$1"
    local port
    port=$(free_port)
    PATH=$(dirname "$server"):$PATH QUILLMARK_SUITE_RESULTS=$work/results QUILLMARK_SUITE_CASES=$here \
        node "$code_server" --config "$work/config.yaml" --auth none --bind-addr "127.0.0.1:$port" \
        --user-data-dir "$1" --extensions-dir "$exts" --disable-telemetry --disable-update-check \
        --disable-workspace-trust > "$2" 2>&1 &
    pids+=($!)
    url=http://127.0.0.1:$port/
}
start_code_server "$work/user" "$work/server.log"

# The suite runs once a window opens its workspace.
if ! NODE_PATH=$modules timeout 300 node "$tools/open.js" "${url}?workspace=$work/suite.code-workspace" "$chromium" \
    "$work/results"; then
    echo "FAIL: the extension-host suite wrote no results; the end of the server's log:"
    tail -n 20 "$work/server.log"
    exit 1
fi
grep -E '^(ok|FAIL) |checks passed' "$work/results" || true
if grep -q '^FAIL' "$work/results" || ! grep -q 'checks passed' "$work/results"; then
    echo "FAIL: the extension-host suite"
    exit 1
fi

# Real keys in the workbench, on the editors' workspace, then on the rename
# project, in a code-server of their own: the suite's, whose windows wait
# for their browser to come back, is stopped first.
kill "${pids[0]}" 2>/dev/null || true
wait "${pids[0]}" 2>/dev/null || true
start_code_server "$work/user-ui" "$work/server-ui.log"
QUILLMARK_USER_SETTINGS=$work/user-ui/User/settings.json NODE_PATH=$modules timeout 300 node "$tools/ui.js" \
    "${url}?folder=$work/ws" "$chromium" "${url}?folder=$work/renames" || {
    echo "FAIL: the workbench tests; the end of the server's log:"
    tail -n 20 "$work/server-ui.log"
    echo "The logs that speak of quillmark:"
    { find "$work/user-ui/logs" -name '*quillmark*'; grep -rl quillmark "$work/user-ui/logs"; } | sort -u |
        while read -r f; do echo "== $f"; tail -n 30 "$f"; done
    exit 1
}
