// Times the VS Code extension's reading of a tags file and a uses file and
// its lookups, outside VS Code (the vscode module is stood in for; only the
// extension's own code runs).
//
//   node bench/vscode.js [TAGS [USES]]
//
// Without TAGS it writes a tags file of 75,000 lines in memory (shaped like
// a large disassembly's with -r -m: two thirds global names, a third
// Scope.local labels, over 400 source files), and without USES a uses file
// of 100,000 lines (uses of those names, a few names used hundreds of
// times, as the common routines of a real project are). It times reading
// each (the bytes decoded and parsed, as the extension does on each
// change), a thousand lookups of global names and of a .local under its
// scope, Go to Symbol in Workspace for three queries, and whole references
// requests (the provider called as VS Code calls it, both files already
// read) on a name of a few uses and on the most used one, over 3,000
// source files of 8.4 MB that Find References searches too (the first
// request, which reads and indexes them all, timed on its own); then
// prepareRename and rename in a project of 3,000 sources of 8.8 MB whose
// tags and uses files agree with them. Each other figure is the median of
// 9 runs.
'use strict';

const Module = require('module');
const path = require('path');
const fs = require('fs');

// Just enough of the vscode module for a references request: the two files
// are served from memory, with a fixed time and size, so that the
// extension reads each once.
const served = new Map();
class Position {
    constructor(line, character) {
        this.line = line;
        this.character = character;
    }
}
class Range {
    constructor(start, end, endLine, endCharacter) {
        // (start, end), or (line, character, line, character)
        this.start = typeof start === 'number' ? new Position(start, end) : start;
        this.end = typeof start === 'number' ? new Position(endLine, endCharacter) : end;
    }
}
class WorkspaceEdit {
    constructor() {
        this.edits = [];
    }
    replace(u, range, text) {
        this.edits.push({ uri: u, range, text });
    }
}
class Location {
    constructor(uri, at) {
        this.uri = uri;
        this.range = new Range(at, at);
    }
}
const uri = p => ({ path: p, toString: () => `file://${p}`, with: o => uri(o.path) });
const root = uri('/ws');
const renRoot = uri('/ren');
const vscodeStub = {
    Position, Range, Location, WorkspaceEdit,
    FileType: { File: 1, Directory: 2 },
    Uri: {
        joinPath: (base, ...parts) => uri(path.posix.normalize([base.path, ...parts].join('/'))),
        file: p => uri(p),
    },
    workspace: {
        workspaceFolders: [{ uri: root, name: 'ws', index: 0 }, { uri: renRoot, name: 'ren', index: 1 }],
        getWorkspaceFolder: u => vscodeStub.workspace.workspaceFolders[u.path.startsWith('/ren/') ? 1 : 0],
        asRelativePath: u => u.path.replace(/^\/(ws|ren)\//, ''),
        getConfiguration: () => ({ get: () => '' }),
        textDocuments: [],
        fs: {
            stat: async u => {
                const bytes = served.get(u.path);
                if (!bytes)
                    throw new Error('no such file');
                return { type: 1, mtime: 1, size: bytes.length };
            },
            readFile: async u => served.get(u.path),
            readDirectory: async u => {
                const dir = u.path.replace(/\/$/, '') + '/';
                const entries = new Map();
                for (const p of served.keys())
                    if (p.startsWith(dir)) {
                        const rest = p.slice(dir.length);
                        const slash = rest.indexOf('/');
                        entries.set(slash < 0 ? rest : rest.slice(0, slash), slash < 0 ? 1 : 2);
                    }
                return [...entries];
            },
        },
    },
};

const load = Module._load;
Module._load = function (request, ...rest) {
    return request === 'vscode' ? vscodeStub : load.call(this, request, ...rest);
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

// Uses of the names of a tags file's text: on average 1.3 uses a name,
// and one name in a thousand used 300 times.
function syntheticUses(tagsText, lines) {
    const names = [...new Set(tagsText.split('\n').filter(Boolean).map(l => l.slice(0, l.indexOf('\t'))))].sort();
    const out = [];
    for (let i = 0; out.length < lines; i++) {
        const name = names[i % names.length];
        const count = i % 1000 === 7 ? 300 : 1 + (i % 10 < 3 ? 1 : 0);
        for (let k = 0; k < count && out.length < lines; k++)
            out.push(`${name}\tsrc/file_${String((i * 31 + k) % 400).padStart(3, '0')}.asm\t${1 + ((i * 7 + k * 13) % 9000)};"\tr`);
    }
    out.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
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
const usesFile = process.argv[3];
const bytes = file ? fs.readFileSync(file) : synthetic(75000);
const usesBytes = usesFile ? fs.readFileSync(usesFile) : syntheticUses(bytes.toString(), 100000);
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

// 3,000 sources of about 2,800 bytes, as bench/lspbench.cpp writes them:
// labels with a .loop under each, calls of the tags' names, jumps back.
function sources() {
    let next = 0;
    for (let f = 0; f < 3000; f++) {
        const lines = [];
        for (let l = 0; l < 100; l++) {
            const name = globals[next++ % globals.length];
            lines.push(l % 20 === 0 ? `${name}:\n.loop` : l % 5 === 0 ? '    jr nz, .loop ; again' : `    call ${name} ; a call`);
        }
        served.set(`/ws/src/file_${String(f).padStart(3, '0')}.asm`, Buffer.from(lines.join('\n') + '\n'));
    }
}

// Whole references requests, with both files read once before.
async function references() {
    served.set('/ws/tags', bytes);
    served.set('/ws/uses', usesBytes);
    sources();
    const uses = ext.parseTags(new TextDecoder('utf-8').decode(usesBytes));
    let most = '';
    for (const [name, list] of uses.names)
        if (!most || list.length > uses.names.get(most).length)
            most = name;
    const few = globals.find(n => (uses.names.get(n) || []).length === 2) || globals[0];
    const documentOn = name => ({
        uri: uri('/ws/src/file_000.asm'),
        getWordRangeAtPosition: () => new Range(new Position(0, 4), new Position(0, 4 + name.length)),
        getText: () => name,
        lineAt: () => ({ text: `    call ${name}` }),
    });
    const request = name => ext.referenceProvider.provideReferences(documentOn(name), new Position(0, 4), { includeDeclaration: true });
    const t = process.hrtime.bigint();
    await request(few);  // reads both files and every source
    const first = Number(process.hrtime.bigint() - t) / 1e6;
    const timed = async name => {
        const times = [];
        let found;
        for (let r = 0; r < 9; r++) {
            const t = process.hrtime.bigint();
            found = await request(name);
            times.push(Number(process.hrtime.bigint() - t) / 1e6);
        }
        times.sort((a, b) => a - b);
        return { ms: times[4], count: found.length };
    };
    // The sources alone, the tags and uses files already read.
    ext.sourcesCache.clear();
    const t2 = process.hrtime.bigint();
    await request(few);
    const indexed = Number(process.hrtime.bigint() - t2) / 1e6;
    return { uses, first, indexed, few: { name: few, ...await timed(few) }, most: { name: most, ...await timed(most) } };
}

// 3,000 sources of 100 lines, 8.8 MB, with the tags and uses files that
// the assembler would give them (a rename checks that they agree), as
// bench/lspbench.cpp writes them; each request the median of 9 runs.
async function renames() {
    const pad = (n, w) => String(n).padStart(w, '0');
    const tagLines = [], useLines = [];
    let label = 0;
    for (let f = 0; f < 3000; f++) {
        const name = `src/file_${pad(f, 4)}.asm`;
        const lines = [];
        let scope = '';
        for (let l = 0; l < 100; l++) {
            const at = `\t${name}\t${l + 1};"\t`;
            if (l % 20 === 0) {
                scope = `Func_${pad(label++, 5)}`;
                lines.push(`${scope}:`);
                tagLines.push(`${scope}${at}f`);
            } else if (l % 20 === 1) {
                lines.push('.loop');
                tagLines.push(`${scope}.loop${at}f`);
            } else if (l % 5 === 0) {
                lines.push('    jr nz, .loop ; again');
            } else {
                const callee = l === 7 ? 'Func_00007' : `Func_${pad(((f * 100 + l) * 7919) % 15000, 5)}`;
                lines.push(`    call ${callee} ; a call here`);
                useLines.push(`${callee}${at}r`);
            }
        }
        served.set(`/ren/${name}`, Buffer.from(lines.join('\n') + '\n'));
    }
    const sorted = list => Buffer.from(list.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)).join('\n') + '\n');
    served.set('/ren/tags', sorted(tagLines));
    served.set('/ren/uses', sorted(useLines));
    const text = served.get('/ren/src/file_0000.asm').toString().split('\n');
    const document = {
        uri: uri('/ren/src/file_0000.asm'),
        lineCount: text.length,
        lineAt: l => ({ text: text[l] }),
        getWordRangeAtPosition: p => {
            const line = text[p.line];
            let a = p.character, b = p.character;
            while (a > 0 && /[A-Za-z0-9_.#@$]/.test(line[a - 1]))
                a--;
            while (b < line.length && /[A-Za-z0-9_.#@$]/.test(line[b]))
                b++;
            return new Range(new Position(p.line, a), new Position(p.line, b));
        },
        getText: r => text[r.start.line].slice(r.start.character, r.end.character),
    };
    const timed = async fn => {
        const times = [];
        let result;
        for (let r = 0; r < 9; r++) {
            const t = process.hrtime.bigint();
            result = await fn();
            times.push(Number(process.hrtime.bigint() - t) / 1e6);
        }
        times.sort((a, b) => a - b);
        return { ms: times[4], result };
    };
    const t = process.hrtime.bigint();
    await ext.renameProvider.prepareRename(document, new Position(3, 10));
    const first = Number(process.hrtime.bigint() - t) / 1e6;
    const cases = [];
    for (const [what, line, character, newName] of [
        ['a few uses', 3, 10, 'Renamed_Name'],
        ['3,000 uses in 3,000 files', 7, 10, 'Renamed_Name'],
        ['.loop in its scope', 5, 12, '.again'],
    ]) {
        const at = new Position(line, character);
        const prepare = await timed(() => ext.renameProvider.prepareRename(document, at));
        const rename = await timed(() => ext.renameProvider.provideRenameEdits(document, at, newName));
        cases.push({ what, prepare: prepare.ms, rename: rename.ms, edits: rename.result.edits.length });
    }
    return { first, cases };
}

console.log(`tags file: ${tags.lines} lines, ${(bytes.length / 1048576).toFixed(1)} MB${file ? `, ${file}` : ''}`);
console.log(`read (decode and parse): ${read.ms.toFixed(1)} ms`);
console.log(`one lookup of a global name: ${(lookupGlobals.ms / 1000).toFixed(4)} ms`);
console.log(`one lookup of ${local} in its scope: ${(lookupLocals.ms / 1000).toFixed(4)} ms`);
queries.forEach((q, i) =>
    console.log(`workspace symbols "${q}": ${symbolTimes[i].ms.toFixed(2)} ms, ${symbolTimes[i].result.length} names`));

const readUses = median(9, () => ext.parseTags(new TextDecoder('utf-8').decode(usesBytes)));
console.log(`uses file: ${readUses.result.lines} lines, ${(usesBytes.length / 1048576).toFixed(1)} MB${usesFile ? `, ${usesFile}` : ''}`);
console.log(`read the uses file (decode and parse): ${readUses.ms.toFixed(1)} ms`);
references().then(r => {
    console.log(`the first references (the files read, 3,000 sources searched): ${r.first.toFixed(1)} ms`);
    console.log(`the sources alone read and searched again: ${r.indexed.toFixed(1)} ms`);
    console.log(`references of ${r.few.name} (${r.few.count} places): ${r.few.ms.toFixed(3)} ms`);
    console.log(`references of ${r.most.name}, the most used name (${r.most.count} places): ${r.most.ms.toFixed(3)} ms`);
}).then(renames).then(r => {
    console.log(`the first prepareRename (the rename project's files read): ${r.first.toFixed(1)} ms`);
    for (const c of r.cases)
        console.log(`${c.what}: prepareRename ${c.prepare.toFixed(3)} ms, rename ${c.rename.toFixed(3)} ms (${c.edits} edits)`);
});
