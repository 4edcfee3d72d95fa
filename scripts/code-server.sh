#!/usr/bin/env bash
# Installs code-server (VS Code run as a server, its workbench in a
# browser), which the VS Code extension's tests drive in Debian's chromium:
# its node extension host starts quillmark-lsp, as a desktop VS Code does.
# Pinned to 4.100.3, the last release for Node.js 20, and installed without
# its install scripts, since those download what this machine cannot
# fetch: the native modules are built here with node-gyp instead, ripgrep
# is Debian's, and the links its postinstall.sh makes are made by hand.
# Skipped when that version is there already.
#
#   scripts/code-server.sh [DIR]    (default tests/editors/vscode/code-server)
#
# The packages of the top come from tests/editors/vscode/code-server's
# lockfile, and those of its VS Code from the shrinkwrap file it ships.
set -euo pipefail
cd "$(dirname "$0")/.."
version=4.100.3
dir=${1:-tests/editors/vscode/code-server}
stamp=$dir/.installed-$version

if ! command -v npm >/dev/null; then
    echo "npm is not installed: the VS Code tests will be skipped."
    exit 0
fi
[ -f "$stamp" ] && exit 0

# What the native modules build against, and ripgrep.
if command -v apt-get >/dev/null && command -v dpkg-query >/dev/null; then
    need=()
    for p in libkrb5-dev libx11-dev libxkbfile-dev libsecret-1-dev ripgrep build-essential python3; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
    done
    if [ ${#need[@]} -gt 0 ]; then
        sudo=""
        [ "$(id -u)" -eq 0 ] || sudo=sudo
        echo "Installing: ${need[*]}"
        $sudo apt-get update -q && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${need[@]}" ||
            { echo "Could not install ${need[*]}: the VS Code tests will be skipped."; exit 0; }
    fi
fi

echo "Installing code-server $version into $dir"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
fail() {
    echo "Could not install code-server ($1): the VS Code tests will be skipped."
    exit 0
}
quiet=(--ignore-scripts --no-audit --no-fund --loglevel=error)
# The lockfile beside the script's folder pins every package of the top.
lock=$(pwd)/tests/editors/vscode/code-server
if [ "$dir" != "$lock" ]; then
    cp "$lock/package.json" "$lock/package-lock.json" "$dir/"
fi
rm -rf "$dir/node_modules"
(cd "$dir" && npm ci "${quiet[@]}") || fail "npm ci"
cs=$dir/node_modules/code-server
export PATH=$dir/node_modules/.bin:$PATH
(cd "$cs/lib/vscode" && npm install --omit=dev "${quiet[@]}") || fail "its VS Code's modules"
rg=$(command -v rg) || fail "no ripgrep"
mkdir -p "$cs/lib/vscode/node_modules/@vscode/ripgrep/bin"
cp "$rg" "$cs/lib/vscode/node_modules/@vscode/ripgrep/bin/rg"
# The native modules that ship no build for this machine (the extension
# host loads spdlog and native-watchdog).
(cd "$cs/lib/vscode" && npm rebuild kerberos node-pty @parcel/watcher @vscode/spdlog @vscode/deviceid native-watchdog \
    --loglevel=error) || fail "its native modules"
# The links of its postinstall.sh.
ln -sfn node_modules "$cs/lib/vscode/node_modules.asar"
ln -sfn code-server-linux.sh "$cs/lib/vscode/bin/remote-cli/code-server"
ln -sfn browser-linux.sh "$cs/lib/vscode/bin/helpers/browser.sh"
(cd "$cs/lib/vscode/extensions" && npm install --omit=dev "${quiet[@]}") || fail "its built-in extensions' modules"
# argon2 is hoisted to the top of the install.
(cd "$dir" && npm rebuild argon2 --loglevel=error) || fail "argon2"
touch "$stamp"
echo "code-server $version is installed: $cs/out/node/entry.js"
