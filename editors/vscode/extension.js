// @ts-check
// Go to Definition, Go to Symbol in Workspace and Hover on RGBDS names,
// from the tags file that quillmark writes. One file for desktop VS Code
// and VS Code for the Web: files are read only through vscode.workspace.fs.
'use strict';

const vscode = require('vscode');

/** RGBDS sources, whatever language another extension gives them. */
const SOURCE_GLOB = '**/*.{asm,inc,z80,sm83,ASM,INC,Z80,SM83}';

/** The characters of an RGBDS name. */
const NAME_RE = /[A-Za-z0-9_.#@$]+/;
/** A local reference: a dot and a name without another dot. */
const LOCAL_RE = /^\.[A-Za-z0-9_#@$]+$/;
/** A line that defines a global label, Name: or Name::, which opens the
 * scope of the local labels after it (Name.local: opens none). */
const GLOBAL_LABEL_RE = /^[ \t]*([A-Za-z_][A-Za-z0-9_#@$]*)::?/;

const MAX_SYMBOLS = 500;
const MAX_HOVER = 5;

const KIND_TEXT = { f: 'label in ROM', v: 'variable', d: 'constant' };

/**
 * Where one tag points: a file name as the tags file holds it, and either
 * a line (from 1) or a search pattern of another generator.
 * @typedef {{ file: string, line: number, pattern: string | undefined, kind: string }} Def
 */

/**
 * One tags file's lines.
 * @typedef {{
 *   names: Map<string, Def[]>,
 *   locals: Map<string, string[]>,
 *   list: string[],
 *   lower: string[],
 *   lines: number
 * }} Tags
 */

/**
 * The pattern of a search address, from its delimiter on: up to the same
 * delimiter not escaped by a backslash, without either.
 * @param {string} address
 * @returns {string}
 */
function searchPattern(address) {
    const delim = address[0];
    let i = 1;
    while (i < address.length && address[i] !== delim)
        i += address[i] === '\\' ? 2 : 1;
    return address.slice(1, Math.min(i, address.length));
}

/**
 * Reads the text of a tags file: LF or CR LF line ends, quillmark's lines
 * and other generators' (with line numbers or search patterns).
 * @param {string} text
 * @returns {Tags}
 */
function parseTags(text) {
    /** @type {Map<string, Def[]>} */
    const names = new Map();
    /** @type {Map<string, string[]>} */
    const locals = new Map();
    let lines = 0;
    let start = 0;
    while (start < text.length) {
        let end = text.indexOf('\n', start);
        if (end < 0)
            end = text.length;
        const lineEnd = end > start && text.charCodeAt(end - 1) === 13 ? end - 1 : end;
        const t1 = text.indexOf('\t', start);
        const t2 = t1 >= 0 && t1 < lineEnd ? text.indexOf('\t', t1 + 1) : -1;
        if (t1 > start && t2 > t1 + 1 && t2 < lineEnd - 1 && !text.startsWith('!_TAG_', start)) {
            const name = text.slice(start, t1);
            const file = text.slice(t1 + 1, t2);
            const first = text.charCodeAt(t2 + 1);
            /** @type {Def | undefined} */
            let def;
            let kindAt = -1;
            if (first >= 48 && first <= 57) {
                let i = t2 + 1;
                let line = 0;
                for (let c = text.charCodeAt(i); c >= 48 && c <= 57 && i < lineEnd; c = text.charCodeAt(++i))
                    line = line * 10 + (c - 48);
                def = { file, line, pattern: undefined, kind: '' };
                kindAt = i;
            } else if (first === 47 || first === 63) {
                const address = text.slice(t2 + 1, lineEnd);
                const pattern = searchPattern(address);
                def = { file, line: 0, pattern, kind: '' };
                kindAt = t2 + 1 + pattern.length + 2;
            }
            if (def) {
                // The kind is the field after ;" and a tab.
                if (text.startsWith(';"\t', kindAt)) {
                    const k = text.indexOf('\t', kindAt + 3);
                    def.kind = text.slice(kindAt + 3, k >= 0 && k < lineEnd ? k : lineEnd);
                }
                let defs = names.get(name);
                if (!defs) {
                    names.set(name, (defs = []));
                    const dot = name.lastIndexOf('.');
                    if (dot >= 0 && dot < name.length - 1) {
                        const local = name.slice(dot);
                        const scoped = locals.get(local);
                        if (scoped)
                            scoped.push(name);
                        else
                            locals.set(local, [name]);
                    }
                }
                defs.push(def);
                lines++;
            }
        }
        start = end + 1;
    }
    const list = Array.from(names.keys());
    return { names, locals, list, lower: list.map(n => n.toLowerCase()), lines };
}

/**
 * The nearest global label at or above line, in lines, or undefined.
 * @param {(line: number) => string} lineText
 * @param {number} line
 * @returns {string | undefined}
 */
function scopeAt(lineText, line) {
    for (let l = line; l >= 0; l--) {
        const m = GLOBAL_LABEL_RE.exec(lineText(l));
        if (m)
            return m[1];
    }
    return undefined;
}

/**
 * The names a reference stands for: name itself, or for a local .name the
 * scoped Scope.name when it has a tag, else every other Scope.name.
 * @param {Tags} tags
 * @param {string} name
 * @param {() => string | undefined} scope
 * @returns {string[]}
 */
function resolveName(tags, name, scope) {
    if (!LOCAL_RE.test(name))
        return tags.names.has(name) ? [name] : [];
    const s = scope();
    if (s !== undefined && tags.names.has(s + name))
        return [s + name];
    return tags.locals.get(name) || [];
}

/**
 * At most max names that hold query, in any case, in the tags' order.
 * @param {Tags} tags
 * @param {string} query
 * @param {number} max
 * @returns {string[]}
 */
function matchNames(tags, query, max) {
    const q = query.toLowerCase();
    const found = [];
    for (let i = 0; i < tags.lower.length && found.length < max; i++)
        if (tags.lower[i].includes(q))
            found.push(tags.list[i]);
    return found;
}

/**
 * The line (from 0) in text that a search pattern stands for: the line's
 * text with backslash escapes, anchored by ^ and $; 0 when none matches.
 * @param {string} text
 * @param {string} pattern
 * @returns {number}
 */
function patternLine(text, pattern) {
    const start = pattern.startsWith('^');
    const end = pattern.endsWith('$') && !pattern.endsWith('\\$');
    const body = pattern.slice(start ? 1 : 0, end ? pattern.length - 1 : pattern.length).replace(/\\(.)/g, '$1');
    const lines = text.split('\n');
    for (let i = 0; i < lines.length; i++) {
        const line = lines[i].endsWith('\r') ? lines[i].slice(0, -1) : lines[i];
        const found = start && end ? line === body
            : start ? line.startsWith(body)
            : end ? line.endsWith(body)
            : line.includes(body);
        if (found)
            return i;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The tags files of the workspace folders, read again when they change.

/** @type {vscode.OutputChannel | undefined} */
let output;
/** @type {Map<string, { mtime: number, size: number, tags: Tags | undefined }>} */
const cache = new Map();
/** What was last said of each tags file, so that a state is said once. */
const said = new Map();

/**
 * Writes a line to the output channel, once for each new state of a file.
 * @param {string} key
 * @param {string} message
 */
function say(key, message) {
    if (said.get(key) === message)
        return;
    said.set(key, message);
    if (output)
        output.appendLine(message);
}

/**
 * The tags file of a workspace folder: the setting quillmark.tagsFile,
 * relative to the folder, else tags at its root.
 * @param {vscode.WorkspaceFolder} folder
 * @returns {vscode.Uri}
 */
function tagsUri(folder) {
    const setting = vscode.workspace.getConfiguration('quillmark', folder.uri).get('tagsFile');
    const name = typeof setting === 'string' && setting.trim() !== '' ? setting.trim() : 'tags';
    return fileUri(folder.uri, name);
}

/**
 * The tags of a tags file, read when first asked for and again whenever
 * its modification time or size has changed; undefined when it cannot be
 * read, which the output channel tells.
 * @param {vscode.Uri} uri
 * @returns {Promise<Tags | undefined>}
 */
async function loadTags(uri) {
    const key = uri.toString();
    let stat;
    try {
        stat = await vscode.workspace.fs.stat(uri);
    } catch (e) {
        cache.delete(key);
        say(key, `No tags file at ${key}: run quillmark, or set quillmark.tagsFile.`);
        return undefined;
    }
    const known = cache.get(key);
    if (known && known.mtime === stat.mtime && known.size === stat.size)
        return known.tags;
    /** @type {Tags | undefined} */
    let tags;
    try {
        if (stat.type & vscode.FileType.Directory)
            throw new Error('it is a folder');
        const bytes = await vscode.workspace.fs.readFile(uri);
        tags = parseTags(new TextDecoder('utf-8').decode(bytes));
        if (tags.lines === 0 && bytes.length > 0)
            say(key, `No tag lines in ${key}.`);
        else
            say(key, `Read ${tags.lines} tags from ${key}.`);
    } catch (e) {
        say(key, `Cannot read the tags file ${key}: ${e instanceof Error ? e.message : e}`);
        tags = undefined;
    }
    cache.set(key, { mtime: stat.mtime, size: stat.size, tags });
    return tags;
}

/**
 * The tags files for a document: its workspace folder's, else every
 * folder's.
 * @param {vscode.Uri} uri
 * @returns {Promise<{ tags: Tags, base: vscode.Uri }[]>}
 */
async function tagsFor(uri) {
    const own = vscode.workspace.getWorkspaceFolder(uri);
    const folders = own ? [own] : vscode.workspace.workspaceFolders || [];
    return allTags(folders);
}

/**
 * @param {readonly vscode.WorkspaceFolder[]} folders
 * @returns {Promise<{ tags: Tags, base: vscode.Uri }[]>}
 */
async function allTags(folders) {
    const found = [];
    for (const folder of folders) {
        const uri = tagsUri(folder);
        const tags = await loadTags(uri);
        if (tags)
            found.push({ tags, base: vscode.Uri.joinPath(uri, '..') });
    }
    return found;
}

/**
 * A file name as a tags file or the setting holds it, relative to base
 * unless it is absolute.
 * @param {vscode.Uri} base
 * @param {string} file
 * @returns {vscode.Uri}
 */
function fileUri(base, file) {
    if (file.startsWith('/'))
        return base.with({ path: file });
    if (/^[A-Za-z]:[\\/]/.test(file))
        return vscode.Uri.file(file);
    return vscode.Uri.joinPath(base, ...file.split(/[\\/]+/));
}

/**
 * Where definitions point, with the files of search patterns read once.
 * @param {{ def: Def, base: vscode.Uri }[]} defs
 * @returns {Promise<vscode.Location[]>}
 */
async function locations(defs) {
    /** @type {Map<string, Promise<string>>} */
    const texts = new Map();
    const read = (/** @type {vscode.Uri} */ uri) => {
        const key = uri.toString();
        let text = texts.get(key);
        if (!text) {
            text = Promise.resolve(vscode.workspace.fs.readFile(uri)).then(b => new TextDecoder('utf-8').decode(b), () => '');
            texts.set(key, text);
        }
        return text;
    };
    const found = [];
    for (const { def, base } of defs) {
        const uri = fileUri(base, def.file);
        const line = def.pattern !== undefined ? patternLine(await read(uri), def.pattern) : Math.max(def.line - 1, 0);
        found.push(new vscode.Location(uri, new vscode.Position(line, 0)));
    }
    return found;
}

/**
 * The definitions of the whole RGBDS name at position.
 * @param {vscode.TextDocument} document
 * @param {vscode.Position} position
 * @returns {Promise<{ range: vscode.Range, defs: { name: string, def: Def, base: vscode.Uri }[] } | undefined>}
 */
async function definitionsAt(document, position) {
    const range = document.getWordRangeAtPosition(position, NAME_RE);
    if (!range)
        return undefined;
    const name = document.getText(range);
    const scope = () => scopeAt(l => document.lineAt(l).text, range.start.line);
    const defs = [];
    for (const { tags, base } of await tagsFor(document.uri))
        for (const n of resolveName(tags, name, scope))
            for (const def of tags.names.get(n) || [])
                defs.push({ name: n, def, base });
    return { range, defs };
}

/** @type {vscode.DefinitionProvider} */
const definitionProvider = {
    async provideDefinition(document, position) {
        const found = await definitionsAt(document, position);
        if (!found || found.defs.length === 0)
            return undefined;
        return locations(found.defs);
    },
};

/** @type {vscode.HoverProvider} */
const hoverProvider = {
    async provideHover(document, position) {
        const found = await definitionsAt(document, position);
        if (!found || found.defs.length === 0)
            return undefined;
        const shown = found.defs.slice(0, MAX_HOVER);
        const places = await locations(shown);
        const md = new vscode.MarkdownString();
        shown.forEach(({ name, def }, i) => {
            const kind = KIND_TEXT[/** @type {keyof KIND_TEXT} */ (def.kind)] || (def.kind ? `kind ${def.kind}` : 'tag');
            md.appendMarkdown(`${i ? '  \n' : ''}**${kind}** ${codeSpan(name)} at ${codeSpan(`${def.file}:${places[i].range.start.line + 1}`)}`);
        });
        if (found.defs.length > MAX_HOVER)
            md.appendMarkdown(`  \nand ${found.defs.length - MAX_HOVER} more`);
        return new vscode.Hover(md, found.range);
    },
};

/**
 * Markdown that shows text as code, whatever backticks it holds.
 * @param {string} text
 * @returns {string}
 */
function codeSpan(text) {
    const runs = text.match(/`+/g) || [];
    const fence = '`'.repeat(Math.max(0, ...runs.map(r => r.length)) + 1);
    return `${fence} ${text} ${fence}`;
}

/**
 * @param {string} kind
 * @returns {vscode.SymbolKind}
 */
function symbolKind(kind) {
    return kind === 'f' ? vscode.SymbolKind.Function
        : kind === 'v' ? vscode.SymbolKind.Variable
        : kind === 'd' ? vscode.SymbolKind.Constant
        : vscode.SymbolKind.Field;
}

/** @type {vscode.WorkspaceSymbolProvider} */
const symbolProvider = {
    async provideWorkspaceSymbols(query) {
        const defs = [];
        for (const { tags, base } of await allTags(vscode.workspace.workspaceFolders || [])) {
            for (const name of matchNames(tags, query, MAX_SYMBOLS - defs.length))
                for (const def of tags.names.get(name) || [])
                    if (defs.length < MAX_SYMBOLS)
                        defs.push({ name, def, base });
            if (defs.length >= MAX_SYMBOLS)
                break;
        }
        const places = await locations(defs);
        return defs.map(({ name, def }, i) => new vscode.SymbolInformation(name, symbolKind(def.kind), def.file, places[i]));
    },
};

/**
 * @param {vscode.ExtensionContext} context
 */
function activate(context) {
    output = vscode.window.createOutputChannel('quillmark');
    const selector = [{ pattern: SOURCE_GLOB }];
    context.subscriptions.push(
        output,
        vscode.languages.registerDefinitionProvider(selector, definitionProvider),
        vscode.languages.registerHoverProvider(selector, hoverProvider),
        vscode.languages.registerWorkspaceSymbolProvider(symbolProvider),
    );
}

function deactivate() {
    cache.clear();
    said.clear();
}

module.exports = { activate, deactivate, parseTags, resolveName, scopeAt, matchNames, patternLine, searchPattern };
