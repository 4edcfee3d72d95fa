// Times the VS Code extension's reading of a tags file and its lookups,
// outside VS Code (the vscode module is stood in for; only the extension's
// own code runs).
//
//   node bench/vscode.js [TAGS]
//
// Without TAGS it writes a tags file of 75,000 lines in memory (shaped like
// a large disassembly's with -r -m: two thirds global names, a third
// Scope.local labels, over 400 source files). It times reading it (the
// bytes decoded and parsed, as the extension does on each change), a
// thousand lookups of global names and of a .local under its scope, and
// Go to Symbol in Workspace for three queries. Each figure is the median
// of 9 runs.
'use strict';

const Module = require('module');
const path = require('path');
const fs = require('fs');

const load = Module._load;
Module._load = function (request, ...rest) {
    return request === 'vscode' ? {} : load.call(this, request, ...rest);
};
const ext = require(path.join(__dirname, '..', 'editors', 'vscode', 'extension.js'));

function synthetic(lines) {
    const out = [];
    let scope = 'Start';
    for (let i = 0; out.length < lines; i++) {
        const file = `src/file_${String(i % 400).padStart(3, '0')}.asm`;
        if (i % 3 === 0) {
            out.push(`${scope}.loop\t${file}\t${i + 1};"\tf`);
        } else {
            scope = `Func_${String(i).padStart(5, '0')}`;
            out.push(`${scope}\t${file}\t${i};"\t${i % 7 ? 'f' : 'v'}`);
        }
    }
    return Buffer.from(out.join('\n') + '\n');
}

function median(runs, fn) {
    const times = [];
    let result;
    for (let r = 0; r < runs; r++) {
        const t = process.hrtime.bigint();
        result = fn();
        times.push(Number(process.hrtime.bigint() - t) / 1e6);
    }
    times.sort((a, b) => a - b);
    return { ms: times[runs >> 1], result };
}

const file = process.argv[2];
const bytes = file ? fs.readFileSync(file) : synthetic(75000);
const read = median(9, () => ext.parseTags(new TextDecoder('utf-8').decode(bytes)));
const tags = read.result;
const globals = tags.list.filter(n => !n.includes('.'));
const scoped = tags.list.find(n => n.includes('.')) || 'None.loop';
const scope = scoped.slice(0, scoped.indexOf('.'));
const local = scoped.slice(scoped.indexOf('.'));

const lookupGlobals = median(9, () => {
    let found = 0;
    for (let i = 0; i < 1000; i++)
        for (const n of ext.resolveName(tags, globals[(i * 7919) % globals.length], () => undefined))
            found += tags.names.get(n).length;
    return found;
});
const lookupLocals = median(9, () => {
    let found = 0;
    for (let i = 0; i < 1000; i++)
        for (const n of ext.resolveName(tags, local, () => scope))
            found += tags.names.get(n).length;
    return found;
});
const queries = ['func_0001', 'loop', 'zzz_nothing'];
const symbolTimes = queries.map(q => median(9, () => ext.matchNames(tags, q, 500)));

console.log(`tags file: ${tags.lines} lines, ${(bytes.length / 1048576).toFixed(1)} MB${file ? `, ${file}` : ''}`);
console.log(`read (decode and parse): ${read.ms.toFixed(1)} ms`);
console.log(`one lookup of a global name: ${(lookupGlobals.ms / 1000).toFixed(4)} ms`);
console.log(`one lookup of ${local} in its scope: ${(lookupLocals.ms / 1000).toFixed(4)} ms`);
queries.forEach((q, i) =>
    console.log(`workspace symbols "${q}": ${symbolTimes[i].ms.toFixed(2)} ms, ${symbolTimes[i].result.length} names`));
