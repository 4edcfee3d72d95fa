// Times, in the window that opens QUILLMARK_BENCH_FILE's folder, the first
// Go to Definition answer on QUILLMARK_BENCH_NAME at QUILLMARK_BENCH_LINE of
// that file (asked again until it comes), then a second one, then the
// first and second Find References, each from the extension host's start
// (process.uptime) or the request's; writes them as JSON to
// QUILLMARK_BENCH_OUT.
'use strict';

const fs = require('fs');
const vscode = require('vscode');

exports.activate = function activate() {
    const out = process.env.QUILLMARK_BENCH_OUT;
    const file = process.env.QUILLMARK_BENCH_FILE;
    if (!out || !file || fs.existsSync(out))
        return;
    const now = () => process.uptime() * 1000;
    (async () => {
        const activated = now();
        const uri = vscode.Uri.file(file);
        const doc = await vscode.workspace.openTextDocument(uri);
        const line = Number(process.env.QUILLMARK_BENCH_LINE) - 1;
        const pos = new vscode.Position(line, doc.lineAt(line).text.indexOf(process.env.QUILLMARK_BENCH_NAME));
        const ask = command => vscode.commands.executeCommand(command, uri, pos).then(r => r || [], () => []);
        let found = [];
        while (found.length === 0 && now() < activated + 60000)
            found = await ask('vscode.executeDefinitionProvider');
        const first = now();
        let t = now();
        await ask('vscode.executeDefinitionProvider');
        const second = now() - t;
        t = now();
        const refs = await ask('vscode.executeReferenceProvider');
        const firstRefs = now() - t;
        t = now();
        await ask('vscode.executeReferenceProvider');
        const secondRefs = now() - t;
        fs.writeFileSync(out, JSON.stringify({ activated, firstDefinition: first, places: found.length, secondDefinition: second,
                                               firstReferences: firstRefs, references: refs.length, secondReferences: secondRefs }) + '\n');
    })();
};
