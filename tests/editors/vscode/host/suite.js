// The extension in code-server's extension host, with quillmark-lsp
// behind it: Go to Definition, Find References, hover, highlights, the
// outline, workspace symbols, the settings, rename, Go to Address and the
// call hierarchy, called as VS Code
// calls them, at the shared cases of every editor's tests. Installed as an
// extension of its own, it runs when the window opens the suite's
// workspace (vscode_test.sh lays it out: the editors' workspace ws, its
// folder other/ as a second root, and the rename project renames), and
// writes "ok WHAT" or "FAIL WHAT: why" for each check to the file that
// QUILLMARK_SUITE_RESULTS names, then "N of M checks passed".
'use strict';

const fs = require('fs');
const path = require('path');
const vscode = require('vscode');

const results = [];

function check(what, ok, why) {
    results.push(ok ? `ok ${what}` : `FAIL ${what}: ${why}`);
}

const root = () => vscode.workspace.workspaceFolders[0].uri;

/** The uri of a file relative to the first workspace folder. */
function at(path) {
    return vscode.Uri.joinPath(root(), ...path.split('/'));
}

/** "file:line" of a location, the file relative to the first folder. */
function where(loc) {
    const uri = loc.uri || loc.targetUri;
    const range = loc.range || loc.targetRange;
    const base = uri.scheme === root().scheme ? root().path.replace(/\/$/, '') : '\0';
    const path = uri.path.startsWith(base + '/') ? uri.path.slice(base.length + 1) : uri.toString();
    return `${path}:${range.start.line + 1}`;
}

/** The position of the first character of text in line (from 1) of uri. */
async function place(uri, line, text) {
    const doc = await vscode.workspace.openTextDocument(uri);
    const col = doc.lineAt(line - 1).text.indexOf(text);
    if (col < 0)
        throw new Error(`no "${text}" in ${uri.toString()}:${line}`);
    return new vscode.Position(line - 1, col);
}

async function definitions(uri, line, text) {
    const pos = await place(uri, line, text);
    return (await vscode.commands.executeCommand('vscode.executeDefinitionProvider', uri, pos)) || [];
}

async function hoverText(uri, line, text) {
    const pos = await place(uri, line, text);
    const hovers = (await vscode.commands.executeCommand('vscode.executeHoverProvider', uri, pos)) || [];
    return hovers.map(h => h.contents.map(c => (typeof c === 'string' ? c : c.value)).join('\n')).join('\n');
}

async function symbols(query) {
    return (await vscode.commands.executeCommand('vscode.executeWorkspaceSymbolProvider', query)) || [];
}

/** Checks that F12 on text at file:line reaches exactly the places want. */
async function jump(what, uri, line, text, want) {
    const got = (await definitions(uri, line, text)).map(where);
    const shown = got.length > 5 ? `${JSON.stringify(got.slice(0, 5))} and ${got.length - 5} more` : JSON.stringify(got);
    check(what, JSON.stringify(got) === JSON.stringify(want), `reached ${shown}`);
}

async function run() {
    const ext = vscode.extensions.getExtension('quillmark.quillmark');
    check('the extension is there', !!ext, 'not found');
    await ext.activate();

    const refs = at('refs.asm');
    const rom = at('rom_labels.asm');

    // Go to Definition at the cases that every editor's tests share
    // (definition_cases.tsv): whole RGBDS names, .local under its scope,
    // names that macros made, and no result, with no fallback to part of
    // a name, where no tag is.
    const tsv = async name => fs.readFileSync(path.join(process.env.QUILLMARK_SUITE_CASES || '', name), 'utf8')
        .split('\n').filter(l => l && !l.startsWith('#')).map(l => l.split('\t'));
    for (const [what, file, line, text, want] of await tsv('definition_cases.tsv'))
        await jump(what, at(file), Number(line), text, want ? want.split(' ') : []);

    // A local name that its scope lacks: every other Scope.name.
    const listed = (await definitions(refs, 15, '.ret')).map(where);
    check('local missing from its scope lists every Other.ret',
          listed.length === 3000 && listed.includes('big.asm:10') && !listed.some(w => w.startsWith('rom_labels')),
          `${listed.length} places, first ${listed.slice(0, 3)}`);

    // Nothing in other languages' files.
    const c = await vscode.workspace.openTextDocument({ language: 'c', content: 'int Main;\n' });
    const inC = await vscode.commands.executeCommand('vscode.executeDefinitionProvider', c.uri, new vscode.Position(0, 5));
    check('nothing in a C file', (inC || []).length === 0, JSON.stringify(inC));
    const hoverC = await vscode.commands.executeCommand('vscode.executeHoverProvider', c.uri, new vscode.Position(0, 5));
    check('no hover in a C file', (hoverC || []).length === 0, JSON.stringify(hoverC));

    // Hover at the cases that the engine's tests share (hover_cases.tsv).
    const lineEnds = part => part.replace(/\\n/g, '\n');
    for (const [what, file, line, text, shows, hides] of await tsv('hover_cases.tsv')) {
        const shown = await hoverText(at(file), Number(line), text);
        check(`hover: ${what}`, shown.includes(lineEnds(shows)) && (!hides || !shown.includes(lineEnds(hides))),
              JSON.stringify(shown));
    }
    const many = await hoverText(refs, 15, '.ret');
    check('hover on a name of 3000 places shows a few', (many.match(/label in ROM/g) || []).length === 5 && many.includes('2995 more'),
          JSON.stringify(many.slice(0, 300)));
    check('no hover without a tag', (await hoverText(refs, 8, 'NoSuchLabel')) === '', 'a hover');

    // Find References over the uses file and the text: each case of
    // uses_cases.tsv, with the definitions that VS Code asks for too
    // (includeDeclaration).
    for (const [what, file, line, text, want] of await tsv('uses_cases.tsv')) {
        const pos = await place(at(file), Number(line), text);
        const refs = ((await vscode.commands.executeCommand('vscode.executeReferenceProvider', at(file), pos)) || []).map(where);
        const defs = (await definitions(at(file), Number(line), text)).map(where);
        const expected = [...defs, ...want.split(' ').filter(Boolean)].sort();
        check(`references: ${what}`, JSON.stringify([...refs].sort()) === JSON.stringify(expected),
              `got ${JSON.stringify(refs)}, want ${JSON.stringify(expected)}`);
    }
    const far = (await vscode.commands.executeCommand('vscode.executeReferenceProvider', at('uses.asm'), await place(at('uses.asm'), 10, 'Far'))).map(where);
    check('references include the declaration', far.includes('uses.asm:29') && far.length === 7, JSON.stringify(far));

    // Hover: the number of uses, and the definition's line with the
    // comments directly above it.
    const farHover = await hoverText(at('uses.asm'), 10, 'Far');
    check('hover counts the recorded uses', farHover.includes('6 uses recorded'), JSON.stringify(farHover));
    check('hover shows the definition\'s line', farHover.includes('Far:'), JSON.stringify(farHover));
    const commented = await hoverText(at('include_main.asm'), 9, 'rLCDC');
    check('hover shows the comment above the definition',
          commented.includes('; hardware-style constants, included by path from the main file\nDEF rLCDC EQU $FF40') &&
          commented.includes('no uses recorded'), JSON.stringify(commented));
    const later = await hoverText(at('uses.asm'), 16, 'LATER');
    check('hover says where the assembler recorded a name at its first use',
          later.includes('` uses.asm:16 `, where the assembler recorded it first used, before its definition') &&
          !farHover.includes('first used'), JSON.stringify(later));

    // Highlights: the places of Find References in the document, the
    // definition a write.
    const highlights = async (file, line, text) => {
        const pos = await place(at(file), line, text);
        const marks = (await vscode.commands.executeCommand('vscode.executeDocumentHighlights', at(file), pos)) || [];
        return marks.map(h => `${h.range.start.line + 1}:${h.range.start.character}-${h.range.end.character}` +
                              (h.kind === vscode.DocumentHighlightKind.Write ? 'w' : 'r')).join(' ');
    };
    for (const [file, line, text, want] of [
        ['uses.asm', 10, 'Far', '10:7-10r 13:7-10r 17:12-15r 29:0-3w 35:15-18r 36:12-15r 42:11-14r'],
        ['uses.asm', 25, 'wait', '14:0-5w 25:7-17r 30:9-19r'],
        ['scope.asm', 15, '.loop', '8:0-5w 15:11-16r 21:7-12r'],
        ['scope.asm', 31, 'ScopeInComment', '31:0-14w'],
    ]) {
        const got = await highlights(file, line, text);
        check(`highlights of ${text} in ${file}`, got === want, `got ${got}`);
    }

    // Go to Symbol in Editor and the outline: the file's definitions from
    // the tags file, local labels under their global label.
    const outline = (await vscode.commands.executeCommand('vscode.executeDocumentSymbolProvider', rom)) || [];
    const shape = outline.map(d => `${d.name}:${d.range.start.line + 1}` +
        (d.children && d.children.length ? `[${d.children.map(c => `${c.name}:${c.selectionRange.start.line + 1}`).join(' ')}]` : ''));
    check('outline of a file, local labels under their scope',
          shape.join(' ') === 'EntryPoint:4 Main:9[.loop:11 .explicit:14] !0:16 Copy#2:18 Read@HL:20 FarFunc:24[.helper:27] FarData:30',
          shape.join(' '));
    const kinds = outline.filter(d => d.name === 'Main').map(d => d.kind);
    check('outline kinds', kinds[0] === vscode.SymbolKind.Function, JSON.stringify(kinds));
    const incOutline = ((await vscode.commands.executeCommand('vscode.executeDocumentSymbolProvider', at('include/hw.inc'))) || [])
        .map(d => `${d.name}:${d.range.start.line + 1}`);
    check('outline of an included file', incOutline.join(' ') === 'rLCDC:2 rSTAT:3 wait_vblank:4', incOutline.join(' '));

    // Go to Symbol in Workspace: any case, a part of the name, 500 at most.
    const ex = await symbols('main.EX');
    check('workspace symbol by part of the name, any case',
          ex.length === 1 && ex[0].name === 'Main.explicit' && where(ex[0].location) === 'rom_labels.asm:14',
          JSON.stringify(ex.map(s => s.name)));
    const funcs = await symbols('func_');
    check('workspace symbols stop at 500', funcs.length === 500, `${funcs.length}`);
    check('workspace symbols: none', (await symbols('zzz_nothing')).length === 0, 'some');
    const made = await symbols('RATTATA');
    check('workspace symbol of a macro-made constant',
          made.length === 1 && where(made[0].location) === 'consts.inc:3' && made[0].kind === vscode.SymbolKind.Constant,
          JSON.stringify(made));

    // quillmark.tagsFile: another tags file, with CR LF line ends, whose
    // file names are relative to its own folder. Set in the suite's
    // workspace file, so that the user's settings, which the workbench
    // test's window reads next, stay as they were.
    const config = vscode.workspace.getConfiguration('quillmark');
    await config.update('tagsFile', 'crlf/tags', vscode.ConfigurationTarget.Workspace);
    await jump('quillmark.tagsFile and a CR LF tags file', rom, 13, '.loop', ['crlf/rom_labels.asm:11']);
    await jump('quillmark.tagsFile: only its tags', refs, 19, 'RATTATA', []);
    await config.update('tagsFile', undefined, vscode.ConfigurationTarget.Workspace);
    await jump('back to the folder\'s tags', rom, 13, '.loop', ['rom_labels.asm:11']);

    // quillmark.usesFile: a missing one gives the places in the text alone
    // (and the declaration), the hover no count, and no error.
    await config.update('usesFile', 'no/such/uses', vscode.ConfigurationTarget.Workspace);
    const none = await vscode.commands.executeCommand('vscode.executeReferenceProvider', at('uses.asm'), await place(at('uses.asm'), 10, 'Far'));
    check('no uses file: the text\'s places and the declaration',
          JSON.stringify((none || []).map(where)) === '["uses.asm:10","uses.asm:13","uses.asm:17","uses.asm:29","uses.asm:35","uses.asm:36","uses.asm:42"]',
          JSON.stringify((none || []).map(where)));
    const noCount = await hoverText(at('uses.asm'), 10, 'Far');
    check('no uses file: the hover counts nothing', noCount.includes('Far:') && !noCount.includes('recorded'),
          JSON.stringify(noCount));
    await config.update('usesFile', undefined, vscode.ConfigurationTarget.Workspace);

    // A second folder with another generator's tags file: search patterns
    // as addresses, forward and backward. Its files use its own tags.
    const other = at('other/src.asm');
    check('a multi-root workspace', vscode.workspace.workspaceFolders.length === 7, `${vscode.workspace.workspaceFolders.length} folders`);
    await jump('another generator\'s pattern', other, 3, 'Path', ['other/src.asm:4']);
    await jump('another generator\'s backward pattern', other, 5, 'Back', ['other/src.asm:7']);
    // Start has a tag in the first folder too: each folder its own tags.
    await jump('another generator\'s pattern, at line 2, from its folder\'s tags', other, 8, 'Start', ['other/src.asm:2']);
    const both = await symbols('start');
    check('workspace symbols of every folder', both.some(s => where(s.location) === 'other/src.asm:2') &&
          both.some(s => where(s.location) === 'include_main.asm:7'), JSON.stringify(both.map(s => where(s.location))));

    // Rename (F2) in the rename project, a folder of its own: each case of
    // rename_cases.tsv, the lines its edit changes, or the refusal that
    // prepareRename or the rename gives.
    const ren = vscode.workspace.workspaceFolders[2].uri;
    const inRen = file => vscode.Uri.joinPath(ren, ...file.split('/'));
    const inRenPath = uri => uri.path.slice(ren.path.replace(/\/$/, '').length + 1);
    const editedLines = edit => {
        const lines = [];
        for (const [uri, edits] of edit.entries())
            for (const e of edits)
                lines.push([inRenPath(uri), e.range.start.line + 1]);
        lines.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] - b[1]));
        return [...new Set(lines.map(([f, l]) => `${f}:${l}`))].join(' ');
    };
    const attempt = async (command, ...args) => {
        try {
            return { value: await vscode.commands.executeCommand(command, ...args) };
        } catch (e) {
            return { error: e instanceof Error ? e.message : String(e) };
        }
    };
    // Go to Address in the rename project, with its symbol files, at each
    // address of address_cases.tsv: the command opens the label's line.
    for (const [kind, asked, name, want] of await tsv('address_cases.tsv')) {
        if (kind !== 'symbol')
            continue;
        await vscode.window.showTextDocument(inRen('main.asm'), { selection: new vscode.Range(0, 0, 0, 0) });
        const shown = await vscode.commands.executeCommand('quillmark.goToAddress', asked);
        const editor = vscode.window.activeTextEditor;
        const reached = editor ? `${inRenPath(editor.document.uri)}:${editor.selection.active.line + 1}` : 'nowhere';
        if (name === '-')
            check(`Go to Address ${asked}: no label`, shown === undefined && reached === 'main.asm:1', `${shown} at ${reached}`);
        else
            check(`Go to Address ${asked}`, shown === name && reached === want, `${shown} at ${reached}`);
    }
    // The hover's addresses (address_cases.tsv).
    for (const [kind, asked, line] of await tsv('address_cases.tsv')) {
        if (kind !== 'hover')
            continue;
        const [file, l, c] = asked.split(':');
        const shown = await vscode.commands.executeCommand('vscode.executeHoverProvider', inRen(file),
                                                            new vscode.Position(Number(l) - 1, Number(c) - 1));
        const text = (shown || []).map(h => h.contents.map(x => (typeof x === 'string' ? x : x.value)).join('\n')).join('\n');
        check(`the hover's address at ${asked}`, text.split(/ *\n/).includes(line), JSON.stringify(text));
    }

    // The call hierarchy (Show Call Hierarchy's provider) at each question
    // of call_cases.tsv.
    const asked = new Map();
    for (const [direction, at, name, itsPlace, ranges] of await tsv('call_cases.tsv')) {
        const key = `${direction} ${at}`;
        if (!asked.has(key))
            asked.set(key, []);
        if (name !== '-')
            asked.get(key).push(`${name} ${itsPlace} ${ranges}`);
    }
    for (const [key, want] of asked) {
        const [direction, at] = key.split(' ');
        const [file, l, c] = at.split(':');
        const items = await vscode.commands.executeCommand('vscode.prepareCallHierarchy', inRen(file),
                                                            new vscode.Position(Number(l) - 1, Number(c) - 1));
        if (!items || items.length !== 1) {
            check(`call hierarchy ${key}`, false, `items ${JSON.stringify(items)}`);
            continue;
        }
        const calls = await vscode.commands.executeCommand(
            direction === 'in' ? 'vscode.provideIncomingCalls' : 'vscode.provideOutgoingCalls', items[0]);
        const got = (calls || []).map(call => {
            const item = direction === 'in' ? call.from : call.to;
            const places = call.fromRanges.map(r => `${r.start.line + 1}:${r.start.character + 1}-${r.end.character}`);
            return `${item.name} ${inRenPath(item.uri)}:${item.range.start.line + 1} ${places.join(' ')}`;
        });
        check(`call hierarchy ${key}`, JSON.stringify(got) === JSON.stringify(want), JSON.stringify(got));
    }

    // Rename's cases.
    for (const [what, file, line, text, , newName, by, want] of await tsv('rename_cases.tsv')) {
        const pos = await place(inRen(file), Number(line), text);
        const prepared = await attempt('vscode.prepareRename', inRen(file), pos);
        const renamed = await attempt('vscode.executeDocumentRenameProvider', inRen(file), pos, newName);
        if (by === 'prepare')
            check(`rename: ${what}`, prepared.error === want && renamed.error === want,
                  `prepareRename: ${JSON.stringify(prepared)}, rename: ${JSON.stringify(renamed)}`);
        else if (by === 'rename')
            check(`rename: ${what}`, prepared.value && prepared.value.placeholder !== undefined && renamed.error === want,
                  `prepareRename: ${JSON.stringify(prepared)}, rename: ${JSON.stringify(renamed)}`);
        else
            check(`rename: ${what}`, renamed.value && editedLines(renamed.value) === want,
                  `edited ${renamed.value ? editedLines(renamed.value) : JSON.stringify(renamed)}`);
    }
    const playerAt = await place(inRen('engine/player.asm'), 2, 'UpdatePlayer');
    for (const bad of ['Update\tPlayer', 'Update\nPlayer', 'Update\0Player']) {
        const refused = await attempt('vscode.executeDocumentRenameProvider', inRen('engine/player.asm'), playerAt, bad);
        check(`rename: a new name with ${JSON.stringify(bad)}`,
              refused.error === 'Cannot rename UpdatePlayer: the new name holds a tab, a line end or a NUL.', JSON.stringify(refused));
    }
    const placeholder = (await attempt('vscode.prepareRename', inRen('engine/battle.asm'), await place(inRen('engine/battle.asm'), 10, 'done'))).value;
    check('prepareRename: the whole name and its range', placeholder && placeholder.placeholder === 'PlayerStep.done' &&
          placeholder.range.start.character === 4 && placeholder.range.end.character === 19, JSON.stringify(placeholder));

    // Once applied, the new names answer as the old ones did, until the
    // next build: a global label, then its local label.
    const applied = (await attempt('vscode.executeDocumentRenameProvider', inRen('engine/player.asm'),
                                   await place(inRen('engine/player.asm'), 12, 'PlayerStep'), 'Player_Step')).value;
    check('rename applied', applied && await vscode.workspace.applyEdit(applied), 'not applied');
    const renWhere = async (file, l, text) =>
        (await definitions(inRen(file), l, text)).map(loc => `${inRenPath(loc.uri)}:${loc.range.start.line + 1}`).join(' ');
    check('the new name\'s definition', await renWhere('engine/overworld.asm', 11, 'Player_Step') === 'engine/player.asm:12',
          await renWhere('engine/overworld.asm', 11, 'Player_Step'));
    check('its local label, written out', await renWhere('engine/battle.asm', 10, 'Player_Step.done') === 'engine/player.asm:18',
          await renWhere('engine/battle.asm', 10, 'Player_Step.done'));
    const renHover = await hoverText(inRen('engine/player.asm'), 3, 'Player_Step');
    check('the new name\'s hover', renHover.includes('` Player_Step ` at ` engine/player.asm:12 `'), JSON.stringify(renHover));
    const second = await attempt('vscode.executeDocumentRenameProvider', inRen('engine/player.asm'),
                                 await place(inRen('engine/player.asm'), 15, '.done'), '.finish');
    const local = second.value;
    check('a second rename, of its local label', local && editedLines(local) ===
          'data/pointers.asm:4 engine/battle.asm:10 engine/player.asm:11 engine/player.asm:15 engine/player.asm:18' &&
          await vscode.workspace.applyEdit(local), local ? editedLines(local) : JSON.stringify(second));
    check('the local label\'s new name', await renWhere('data/pointers.asm', 4, 'Player_Step.finish') === 'engine/player.asm:18',
          await renWhere('data/pointers.asm', 4, 'Player_Step.finish'));

    // Builds: quillmark.build, the engine's command (the client registers
    // it), in the rename project, whose buildCommand replays a message of
    // RGBDS 1.0: the problem at its innermost place, the INCLUDE beside it.
    const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
    await vscode.commands.executeCommand('quillmark.build', ren.toString());
    let built = [];
    for (let i = 0; i < 100 && !built.length; i++) {
        await sleep(100);
        built = vscode.languages.getDiagnostics(inRen('home/copy.asm'));
    }
    check('quillmark.build: the problem at its innermost place, from the engine', built.length === 1 &&
          built[0].source === 'rgblink' && built[0].message === 'Undefined symbol `Nowhere`' &&
          built[0].range.start.line === 2 && built[0].relatedInformation && built[0].relatedInformation.length === 1 &&
          built[0].relatedInformation[0].message === 'included from here' &&
          inRenPath(built[0].relatedInformation[0].location.uri) === 'main.asm' &&
          built[0].relatedInformation[0].location.range.start.line === 29, JSON.stringify(built));

    // The problem matchers $rgbds and $rgbds-line, for a build in tasks.json:
    // the output of each form (RGBDS 0.6.1, 0.9.4 and 1.0.3), printed by a
    // task in the broken project's folder, gives the places of
    // build_cases.tsv (the folders after the first three are projects of
    // tests/fixtures/builds).
    const rows = await tsv('build_cases.tsv');
    const outputs = path.join(process.env.QUILLMARK_SUITE_CASES || '', '..', 'fixtures', 'builds', 'outputs');
    for (const folder of vscode.workspace.workspaceFolders.slice(3)) {
        const want = rows.filter(r => r[0] === folder.name && r[1])
            .map(r => `${r[1]}:${r[2]} ${r[3] === 'error' ? 'E' : 'W'}`).sort();
        for (const release of ['0.6.1', '0.9.4', '1.0.3']) {
            const task = new vscode.Task({ type: 'shell', replay: `${folder.name} ${release}` }, folder,
                                         `${folder.name} ${release}`, 'quillmark-tests',
                                         new vscode.ShellExecution('cat', [path.join(outputs, release, `${folder.name}.out`)]),
                                         ['$rgbds', '$rgbds-line']);
            const ended = new Promise(resolve => {
                const listener = vscode.tasks.onDidEndTaskProcess(e => {
                    if (e.execution.task.name === task.name) {
                        listener.dispose();
                        resolve(undefined);
                    }
                });
            });
            await vscode.tasks.executeTask(task);
            await Promise.race([ended, sleep(20000)]);
            const inFolder = () => vscode.languages.getDiagnostics()
                .filter(([uri]) => uri.path.startsWith(folder.uri.path + '/'))
                .flatMap(([uri, list]) => list.map(d =>
                    `${uri.path.slice(folder.uri.path.length + 1)}:${d.range.start.line + 1} ` +
                    `${d.severity === vscode.DiagnosticSeverity.Error ? 'E' : 'W'}`))
                .sort();
            let got = inFolder();
            for (let i = 0; i < 50 && JSON.stringify(got) !== JSON.stringify(want); i++) {
                await sleep(100);
                got = inFolder();
            }
            check(`problem matchers: ${folder.name}, RGBDS ${release}`, JSON.stringify(got) === JSON.stringify(want),
                  `got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
        }
    }

    const failed = results.filter(r => r.startsWith('FAIL'));
    results.push(`${results.length - failed.length} of ${results.length} checks passed`);
}

// Runs the checks in the suite's own window only, once.
exports.activate = function activate() {
    const out = process.env.QUILLMARK_SUITE_RESULTS;
    const file = vscode.workspace.workspaceFile;
    if (!out || !file || !file.path.endsWith('/suite.code-workspace') || fs.existsSync(out))
        return;
    run().then(() => fs.writeFileSync(out, results.join('\n') + '\n'), e => {
        results.push(`FAIL the suite: ${e && e.stack ? e.stack : e}`);
        fs.writeFileSync(out, results.join('\n') + '\n');
    });
};
