#!/usr/bin/env bash
# VS Code's first answers on a project of a large disassembly's size (the
# tags and uses files of lspbench, 75,000 and 100,000 lines, and its 3,000
# sources of 8.4 MB), in real VS Code: code-server in headless chromium,
# with the extension and quillmark-lsp behind it. A timing extension
# (bench/vscode-first) asks Go to Definition on a name in the folder's
# sources until the answer comes, then again, then Find References twice:
# the first definition is timed from the extension host's start, the
# others each from its request.
#
#   bench/vscode.sh [RUNS]          (default 3 windows, each figure's median)
#   EXTENSION=DIR bench/vscode.sh   another copy of the extension (say, an older one)
#
# scripts/vscode-deps.sh installs code-server and the extension's modules.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
bash scripts/deps.sh --tool
bash scripts/vscode-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLMARK_TESTS=OFF -DQUILLMARK_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target lspbench quillmark-lsp >/dev/null
dir=$PWD/build-bench/data/editors
[ -f "$dir/src/file_2999.asm" ] || build-bench/bench/lspbench --write "$dir"
code_server=$PWD/tests/editors/vscode/code-server/node_modules/code-server/out/node/entry.js
modules=$PWD/tests/editors/vscode/node_modules
chromium=${QUILLMARK_CHROMIUM:-/usr/lib/chromium/chromium}
ext=${EXTENSION:-$PWD/editors/vscode}
[ -f "$code_server" ] || { echo "code-server is not installed (scripts/code-server.sh)"; exit 1; }

work=$(mktemp -d)
server=
trap '[ -z "$server" ] || kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/extensions" "$work/user/User"
cp -r "$ext" "$work/extensions/quillmark.quillmark-0.1.0"
cp -r bench/vscode-first "$work/extensions/quillmarkbench.first-0.0.1"
cat > "$work/user/User/settings.json" <<JSON
{ "quillmark.serverPath": "$PWD/build-bench/quillmark-lsp", "security.workspace.trust.enabled": false,
  "workbench.startupEditor": "none", "telemetry.telemetryLevel": "off" }
JSON
: > "$work/config.yaml"
port=$(node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); })')
QUILLMARK_BENCH_OUT=$work/out.json QUILLMARK_BENCH_FILE=$dir/src/file_005.asm QUILLMARK_BENCH_LINE=3 \
QUILLMARK_BENCH_NAME=Func_00752 node "$code_server" --config "$work/config.yaml" --auth none \
    --bind-addr "127.0.0.1:$port" --user-data-dir "$work/user" --extensions-dir "$work/extensions" \
    --disable-telemetry --disable-update-check --disable-workspace-trust > "$work/server.log" 2>&1 &
server=$!
results=()
for ((r = 0; r < runs; r++)); do
    rm -f "$work/out.json"
    NODE_PATH=$modules timeout 300 node tests/editors/vscode/open.js "http://127.0.0.1:$port/?folder=$dir" \
        "$chromium" "$work/out.json"
    results+=("$(cat "$work/out.json")")
done
printf '%s\n' "${results[@]}" | node -e '
    const runs = require("fs").readFileSync(0, "utf8").trim().split("\n").map(l => JSON.parse(l));
    const median = k => { const v = runs.map(r => r[k]).sort((a, b) => a - b); return v[Math.floor(v.length / 2)]; };
    console.log(`${runs.length} windows, medians:`);
    console.log(`extension host start to the first definition: ${median("firstDefinition").toFixed(0)} ms` +
                ` (the timing extension activated at ${median("activated").toFixed(0)} ms; ${runs[0].places} places)`);
    console.log(`a second definition: ${median("secondDefinition").toFixed(1)} ms`);
    console.log(`the first references: ${median("firstReferences").toFixed(0)} ms (${runs[0].references} places)`);
    console.log(`a second references: ${median("secondReferences").toFixed(1)} ms`);'
