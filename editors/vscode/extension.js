// @ts-check
// Go to Definition, Find References, Go to Symbol in Workspace and in
// Editor, and Hover on RGBDS names, from the tags file and the uses file
// that quillmark writes. One file for desktop VS Code and VS Code for the
// Web: files are read only through vscode.workspace.fs.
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

/** A comment line of RGBDS source. */
const COMMENT_RE = /^\s*;/;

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
 * Adds a Scope.x name to the names of its local part .x.
 * @param {Map<string, string[]>} locals
 * @param {string} name
 */
function addByLocalPart(locals, name) {
    const dot = name.lastIndexOf('.');
    if (dot < 0 || dot === name.length - 1)
        return;
    const local = name.slice(dot);
    const same = locals.get(local);
    if (same)
        same.push(name);
    else
        locals.set(local, [name]);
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
                    addByLocalPart(locals, name);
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

/** No uses file: names stand for themselves (see resolveName). */
const NO_USES = parseTags('');

/**
 * The code of a line: comments blanked, from ; to the end and block
 * comments (across lines: state.comment carries one), and the insides of
 * string literals, their quotes kept. With comments, comments.text is the
 * text of the line's comments, everything else blanked.
 * @param {string} line
 * @param {{ comment: boolean }} state
 * @param {{ text: string }} [comments]
 * @returns {string}
 */
function codeOf(line, state, comments) {
    // Most lines hold no string and no block comment.
    if (!state.comment && !/["/]/.test(line)) {
        const semi = line.indexOf(';');
        if (comments)
            comments.text = semi < 0 ? '' : ' '.repeat(semi) + line.slice(semi);
        return semi < 0 ? line : line.slice(0, semi);
    }
    let code = '';
    let com = '';
    let inString = false;
    for (let i = 0; i < line.length; i++) {
        const c = line[i];
        if (state.comment) {
            if (c === '*' && line[i + 1] === '/') {
                state.comment = false;
                code += ' ';
                com += ' ';
                i++;
                code += ' ';
                com += ' ';
            } else {
                code += ' ';
                com += c;
            }
        } else if (inString) {
            if (c === '"') {
                inString = false;
                code += c;
                com += ' ';
            } else {
                code += ' ';
                com += ' ';
                if (c === '\\' && i + 1 < line.length) {
                    code += ' ';
                    com += ' ';
                    i++;
                }
            }
        } else if (c === '"') {
            inString = true;
            code += c;
            com += ' ';
        } else if (c === ';') {
            com += line.slice(i);
            break;
        } else if (c === '/' && line[i + 1] === '*') {
            state.comment = true;
            code += '  ';
            com += '  ';
            i++;
        } else {
            code += c;
            com += ' ';
        }
    }
    if (comments)
        comments.text = com;
    return code;
}

/** The first word of a line's code after its label, if any. */
const WORD_RE = /^[ \t]*(?:[A-Za-z0-9_.#@$]+:+[ \t:]*)?([A-Za-z0-9_.#@$]*)/;

/**
 * The first word of code after its label, as written.
 * @param {string} code
 * @returns {string}
 */
function wordOf(code) {
    const m = WORD_RE.exec(code);
    return m ? m[1] : '';
}

/**
 * Reads a text one line after another, as the assembler does, for the
 * scope in force on each (see scopeAt).
 * @typedef {{ scope: string | undefined, beforeLoad: string | undefined, inMacro: boolean,
 *   inLoad: boolean, inBody: boolean, state: { comment: boolean } }} ScopeReader
 */

/** @returns {ScopeReader} */
function scopeReader() {
    return { scope: undefined, beforeLoad: undefined, inMacro: false, inLoad: false, inBody: false, state: { comment: false } };
}

/**
 * Reads line l (its text), and returns its code and the scope in force on
 * it: undefined for none, and inside a macro's body (then r.inBody).
 * @param {ScopeReader} r
 * @param {string} text
 * @param {number} l
 * @param {Map<number, string>} [made] labels by line, from 0
 * @param {{ text: string }} [comments] the line's comments, as codeOf gives them
 * @returns {{ code: string, scope: string | undefined }}
 */
function readScopeLine(r, text, l, made, comments) {
    const code = codeOf(text, r.state, comments);
    const keyword = wordOf(code).toUpperCase();
    r.inBody = r.inMacro;
    if (r.inBody) {
        r.inMacro = keyword !== 'ENDM';
        return { code, scope: undefined };
    }
    if (keyword === 'MACRO') {
        r.inMacro = true;
        return { code, scope: r.scope };
    }
    const m = GLOBAL_LABEL_RE.exec(code);
    if (m)
        r.scope = m[1];
    const label = made && made.get(l);
    if (label !== undefined)
        r.scope = label;
    if (keyword === 'LOAD' && !r.inLoad) {
        r.beforeLoad = r.scope;
        r.inLoad = true;
    } else if (keyword === 'ENDL' && r.inLoad) {
        r.scope = r.beforeLoad;
        r.inLoad = false;
    }
    return { code, scope: r.scope };
}

/**
 * The global label in force at line, as the assembler reads the text: the
 * last Name: or Name:: on or above it, outside comments and macro bodies
 * (Name: MACRO defines a macro); a line where made places a label (a macro
 * call that defined it) opens its scope; ENDL puts back the scope that
 * stood before its LOAD; above the file's first global label, first (the
 * label that the tags give all its local labels). Undefined for none, and
 * inside a macro's body, whose scope is its caller's.
 * @param {(line: number) => string} lineText
 * @param {number} line
 * @param {Map<number, string>} [made] labels by line, from 0
 * @param {string} [first]
 * @returns {string | undefined}
 */
function scopeAt(lineText, line, made, first) {
    const states = lineStates(lineText, line + 1, made || new Map(), first);
    return states.body[line] ? undefined : states.local[line];
}

/** A run of the characters of RGBDS names, the dot among them. */
const NAME_RUN_RE = /[A-Za-z0-9_.#@$]+/g;

/**
 * Calls found(name, line, start, end, inComment, inBody) for each name
 * written whole in code in a text's lines (withComments, in its comments
 * too): a global name and a written-out Scope.x as themselves, a local .x
 * as Scope.x with its line's scope (firstScope above the first global
 * label; none inside a macro's body, where it is left out). Whole: the
 * characters on either side are no name characters, a dot among them. In
 * a comment a name may end a sentence: its last dots are not its own.
 * @param {(line: number) => string} lineText
 * @param {number} lineCount
 * @param {Map<number, string>} made
 * @param {string | undefined} firstScope
 * @param {(name: string, line: number, start: number, end: number, inComment: boolean, inBody: boolean) => void} found
 * @param {boolean} [withComments]
 */
function forEachName(lineText, lineCount, made, firstScope, found, withComments = false) {
    const r = scopeReader();
    let globalSeen = false;
    const comments = withComments ? { text: '' } : undefined;
    for (let l = 0; l < lineCount; l++) {
        const { code, scope } = readScopeLine(r, lineText(l), l, made, comments);
        globalSeen = globalSeen || r.scope !== undefined;
        namesOfLine(code, comments && comments.text, l, globalSeen ? scope : firstScope, r.inBody, found);
    }
}

/**
 * Calls found for each name written whole in a line's code and, given
 * them, its comments (see forEachName), local its scope.
 * @param {string} code
 * @param {string | undefined} comments
 * @param {number} l
 * @param {string | undefined} local
 * @param {boolean} inBody
 * @param {(name: string, line: number, start: number, end: number, inComment: boolean, inBody: boolean) => void} found
 */
function namesOfLine(code, comments, l, local, inBody, found) {
    const report = (/** @type {string} */ text, /** @type {boolean} */ inComment) => {
        NAME_RUN_RE.lastIndex = 0;
        for (let m = NAME_RUN_RE.exec(text); m; m = NAME_RUN_RE.exec(text)) {
            const run = inComment ? m[0].replace(/\.+$/, '') : m[0];
            const dot = run.indexOf('.');
            // At most one dot, and not the last character.
            if (run === '' || (dot >= 0 && run.indexOf('.', dot + 1) >= 0) || run.endsWith('.'))
                continue;
            if (dot !== 0)
                found(run, l, m.index, m.index + run.length, inComment, inBody);
            else if (run.length >= 2 && local !== undefined && !inBody)
                found(local + run, l, m.index, m.index + run.length, inComment, inBody);
        }
    };
    report(code, false);
    if (comments !== undefined)
        report(comments, true);
}

/**
 * What forEachName knows of each line before its names: whether it starts
 * inside a block comment, the scope of its local labels, and whether it
 * lies in a macro's body; so that a later search looks only into the lines
 * that hold what it looks for.
 * @typedef {{ comment: Uint8Array, body: Uint8Array, local: (string | undefined)[] }} LineStates
 * @param {(line: number) => string} lineText
 * @param {number} lineCount
 * @param {Map<number, string>} made
 * @param {string | undefined} firstScope
 * @returns {LineStates}
 */
function lineStates(lineText, lineCount, made, firstScope) {
    const r = scopeReader();
    let globalSeen = false;
    const states = { comment: new Uint8Array(lineCount), body: new Uint8Array(lineCount), local: new Array(lineCount) };
    for (let l = 0; l < lineCount; l++) {
        states.comment[l] = r.state.comment ? 1 : 0;
        const { scope } = readScopeLine(r, lineText(l), l, made);
        globalSeen = globalSeen || r.scope !== undefined;
        states.local[l] = globalSeen ? scope : firstScope;
        states.body[l] = r.inBody ? 1 : 0;
    }
    return states;
}

/**
 * The scope of the local labels above a file's first global label: the
 * one that the tags give all the file's local labels (as the text now
 * names it), or undefined.
 * @param {Tags} tags
 * @param {{ name: string, def: Def }[]} defs the tags of the file
 * @returns {string | undefined}
 */
function firstScope(tags, defs) {
    /** @type {string | undefined} */
    let scope;
    for (const { name } of defs) {
        const dot = name.indexOf('.');
        if (dot <= 0)
            continue;
        if (scope !== undefined && name.slice(0, dot) !== scope)
            return undefined;
        scope = name.slice(0, dot);
    }
    return scope === undefined ? undefined : currentName(tags, scope);
}

/**
 * The global labels (kind f or v, no dot) that tags place on the macro
 * call lines of a document, by line from 0: lines whose first word is a
 * name the tags hold (the assembler records macros too) and whose own
 * label is another. As the text now names them.
 * @param {Tags} tags
 * @param {{ name: string, def: Def }[]} defs the tags of the document's file
 * @param {(line: number) => string} lineText
 * @param {number} lineCount
 * @returns {Map<number, string>}
 */
function madeLabels(tags, defs, lineText, lineCount) {
    const made = new Map();
    for (const { name, def } of defs) {
        if (def.line < 1 || def.line > lineCount || (def.kind !== 'f' && def.kind !== 'v') || name.includes('.'))
            continue;
        const code = codeOf(lineText(def.line - 1), { comment: false });
        const own = GLOBAL_LABEL_RE.exec(code);
        if ((!own || own[1] !== name) && tags.names.has(wordOf(code)))
            made.set(def.line - 1, currentName(tags, name));
    }
    return made;
}

/**
 * The names a reference stands for: name itself, or for a local .name the
 * scoped Scope.name when it has a tag, else every other Scope.name. With
 * uses (the uses file, read as tags), the names whose uses are wanted: a
 * name stands for itself even without a tag, and the uses file knows
 * names too.
 * @param {Tags} tags
 * @param {string} name
 * @param {() => string | undefined} scope
 * @param {Tags} [uses]
 * @returns {string[]}
 */
function resolveName(tags, name, scope, uses) {
    const known = (/** @type {string} */ n) => tags.names.has(n) || (uses !== undefined && uses.names.has(n));
    if (!LOCAL_RE.test(name))
        return uses !== undefined || tags.names.has(name) ? [name] : [];
    const s = scope();
    if (s !== undefined && known(s + name))
        return [s + name];
    const others = tags.locals.get(name) || [];
    if (uses === undefined)
        return others;
    return [...new Set([...others, ...(uses.locals.get(name) || [])])];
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
/** The definitions by file of each Tags, made when first asked for. */
/** @type {WeakMap<Tags, Map<string, { name: string, def: Def }[]>>} */
const byFileCache = new WeakMap();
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
 * The uses file of a workspace folder: the setting quillmark.usesFile,
 * relative to the folder, else uses beside the tags file.
 * @param {vscode.WorkspaceFolder} folder
 * @returns {vscode.Uri}
 */
function usesUri(folder) {
    const setting = vscode.workspace.getConfiguration('quillmark', folder.uri).get('usesFile');
    if (typeof setting === 'string' && setting.trim() !== '')
        return fileUri(folder.uri, setting.trim());
    return vscode.Uri.joinPath(tagsUri(folder), '..', 'uses');
}

/**
 * The tags of a tags file (or the uses of a uses file, which has the same
 * form), read when first asked for and again whenever its modification
 * time or size has changed; undefined when it cannot be read, which the
 * output channel tells.
 * @param {vscode.Uri} uri
 * @param {'tags' | 'uses'} [what]
 * @returns {Promise<Tags | undefined>}
 */
async function loadTags(uri, what = 'tags') {
    const key = uri.toString();
    let stat;
    try {
        stat = await vscode.workspace.fs.stat(uri);
    } catch (e) {
        cache.delete(key);
        say(key, what === 'tags' ? `No tags file at ${key}: run quillmark, or set quillmark.tagsFile.`
            : `No uses file at ${key}: run quillmark -u, or set quillmark.usesFile.`);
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
            say(key, `No ${what === 'tags' ? 'tag' : 'uses'} lines in ${key}.`);
        else
            say(key, `Read ${tags.lines} ${what} from ${key}.`);
    } catch (e) {
        say(key, `Cannot read the ${what} file ${key}: ${e instanceof Error ? e.message : e}`);
        tags = undefined;
    }
    cache.set(key, { mtime: stat.mtime, size: stat.size, tags });
    return tags;
}

/**
 * The tags files for a document: its workspace folder's, else every
 * folder's.
 * @param {vscode.Uri} uri
 * @returns {Promise<{ tags: Tags, base: vscode.Uri, folder: vscode.WorkspaceFolder }[]>}
 */
async function tagsFor(uri) {
    const own = vscode.workspace.getWorkspaceFolder(uri);
    const folders = own ? [own] : vscode.workspace.workspaceFolders || [];
    return allTags(folders);
}

/**
 * @param {readonly vscode.WorkspaceFolder[]} folders
 * @returns {Promise<{ tags: Tags, base: vscode.Uri, folder: vscode.WorkspaceFolder }[]>}
 */
async function allTags(folders) {
    const found = [];
    for (const folder of folders) {
        const uri = tagsUri(folder);
        const tags = await loadTags(uri);
        if (tags)
            found.push({ tags, base: vscode.Uri.joinPath(uri, '..'), folder });
    }
    return found;
}

/**
 * The uses of a workspace folder, and the folder their file names are
 * relative to; undefined without a uses file.
 * @param {vscode.WorkspaceFolder} folder
 * @returns {Promise<{ uses: Tags, base: vscode.Uri } | undefined>}
 */
async function usesOf(folder) {
    const uri = usesUri(folder);
    const uses = await loadTags(uri, 'uses');
    return uses ? { uses, base: vscode.Uri.joinPath(uri, '..') } : undefined;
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
 * The definitions of the whole RGBDS name at position and, with withUses,
 * its uses: those of every name it stands for (uses is undefined where no
 * folder has a uses file).
 * @param {vscode.TextDocument} document
 * @param {vscode.Position} position
 * @param {boolean} [withUses]
 * The names are those the tags hold, shown the text's.
 * @returns {Promise<{
 *   range: vscode.Range,
 *   name: string,
 *   scope: () => string | undefined,
 *   defs: { name: string, shown: string, def: Def, base: vscode.Uri, tags: Tags }[],
 *   uses: { name: string, def: Def, base: vscode.Uri }[] | undefined,
 *   folders: { tags: Tags, base: vscode.Uri, folder: vscode.WorkspaceFolder, uses: Tags | undefined, usesBase: vscode.Uri | undefined, names: string[] }[]
 * } | undefined>}
 */
async function definitionsAt(document, position, withUses = false) {
    const range = document.getWordRangeAtPosition(position, NAME_RE);
    if (!range)
        return undefined;
    const name = document.getText(range);
    const local = LOCAL_RE.test(name);
    const lineText = (/** @type {number} */ l) => document.lineAt(l).text;
    const defs = [];
    /** @type {{ name: string, def: Def, base: vscode.Uri }[] | undefined} */
    let uses;
    /** @type {{ tags: Tags, base: vscode.Uri, folder: vscode.WorkspaceFolder, uses: Tags | undefined, usesBase: vscode.Uri | undefined, names: string[] }[]} */
    const folders = [];
    /** @type {(() => string | undefined) | undefined} */
    let textScope;
    for (const { tags, base, folder } of await tagsFor(document.uri)) {
        await confirmRenames(tags);
        const own = defsOfDocument(tags, base, document.uri);
        const scopeHere = () => scopeAt(lineText, range.start.line, madeLabels(tags, own, lineText, document.lineCount),
            firstScope(tags, own));
        textScope = textScope || scopeHere;
        // The name and scope as the tags hold them.
        let tagged = name;
        let scope = scopeHere;
        if (renamesOf(tags)) {
            const s = local ? scopeHere() : undefined;
            if (!local) {
                tagged = taggedName(tags, name);
            } else if (s !== undefined) {
                const full = taggedName(tags, s + name);
                const dot = full.indexOf('.');
                tagged = full.slice(dot);
                scope = () => full.slice(0, dot);
            }
        }
        for (const n of resolveName(tags, tagged, scope))
            for (const def of tags.names.get(n) || [])
                defs.push({ name: n, shown: currentName(tags, n), def, base, tags });
        const found = withUses ? await usesOf(folder) : undefined;
        if (found) {
            uses = uses || [];
            for (const n of resolveName(tags, tagged, scope, found.uses))
                for (const def of found.uses.names.get(n) || [])
                    uses.push({ name: n, def, base: found.base });
        }
        if (withUses)
            folders.push({ tags, base, folder, uses: found && found.uses, usesBase: found && found.base,
                           names: resolveName(tags, tagged, scope, found ? found.uses : NO_USES).map(n => currentName(tags, n)) });
    }
    const scopeOfName = local && textScope ? textScope : () => undefined;
    return { range, name, scope: scopeOfName, defs, uses, folders };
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

// ---------------------------------------------------------------------------
// The sources of a workspace folder, which Find References searches: every
// file that its tags or uses file names, and every .asm and .inc file in
// it (hidden folders skipped), each with the names written in it.

/**
 * @typedef {{ uri: vscode.Uri, stamp: string, text: string, names: Map<string, number[]> | undefined, locals: Map<string, string[]>,
 *   states: LineStates | undefined }} SourceFile
 * @typedef {{ tags: Tags, uses: Tags | undefined, generation: number, files: SourceFile[] }} Sources
 */

/** @type {Map<string, Sources>} */
const sourcesCache = new Map();
/** The definitions of each Tags by the URI of their file. */
/** @type {WeakMap<Tags, Map<string, { name: string, def: Def }[]>>} */
const byUriCache = new WeakMap();
const MAX_SOURCE_BYTES = 64 * 1024 * 1024;

/**
 * @param {Tags} tags
 * @param {vscode.Uri} base
 * @returns {Map<string, { name: string, def: Def }[]>}
 */
function defsByUri(tags, base) {
    let byUri = byUriCache.get(tags);
    if (!byUri) {
        byUri = new Map();
        for (const [file, list] of defsByFile(tags)) {
            const key = fileUri(base, file).toString();
            byUri.set(key, [...(byUri.get(key) || []), ...list]);
        }
        byUriCache.set(tags, byUri);
    }
    return byUri;
}

/**
 * Every .asm and .inc file below dir, hidden folders skipped.
 * @param {vscode.Uri} dir
 * @param {vscode.Uri[]} out
 * @returns {Promise<void>}
 */
async function findSources(dir, out) {
    let entries;
    try {
        entries = await vscode.workspace.fs.readDirectory(dir);
    } catch (e) {
        return;
    }
    const below = [];
    for (const [name, type] of entries) {
        const uri = vscode.Uri.joinPath(dir, name);
        if (type & vscode.FileType.Directory) {
            if (!name.startsWith('.') && !(type & vscode.FileType.SymbolicLink))
                below.push(findSources(uri, out));
        } else if (/\.(asm|inc)$/i.test(name)) {
            out.push(uri);
        }
    }
    await Promise.all(below);
}

/**
 * Reads a source again when it changed: an open document's text, else the
 * file's; a file that cannot be read holds no name, one over 64 MiB is
 * left out and logged once. Its names are indexed when first needed.
 * @param {SourceFile} file
 * @param {Map<string, vscode.TextDocument>} open
 */
async function readSource(file, open) {
    const key = file.uri.toString();
    const doc = open.get(key);
    /** @type {string} */
    let stamp;
    /** @type {string} */
    let text = '';
    if (doc) {
        stamp = `open ${doc.version}`;
        if (stamp === file.stamp)
            return;
        text = doc.getText();
    } else {
        let st;
        try {
            st = await vscode.workspace.fs.stat(file.uri);
        } catch (e) {
            st = undefined;
        }
        stamp = st ? `${st.mtime} ${st.size}` : 'none';
        if (stamp === file.stamp)
            return;
        if (st && st.size > MAX_SOURCE_BYTES) {
            say(key, `${key} is larger than 64 MiB and is not searched.`);
        } else if (st) {
            try {
                text = new TextDecoder('utf-8').decode(await vscode.workspace.fs.readFile(file.uri));
            } catch (e) {
                text = '';
            }
        }
    }
    file.stamp = stamp;
    file.text = text;
    file.names = undefined;
    file.states = undefined;
}

/**
 * The names written in a source, by line, indexed when first needed: a
 * request looks only into the files whose text holds what it looks for.
 * @param {SourceFile} file
 * @param {Tags} tags
 * @param {vscode.Uri} base
 * @returns {Map<string, number[]>}
 */
function namesOf(file, tags, base) {
    if (file.names)
        return file.names;
    const names = new Map();
    /** @type {Map<string, string[]>} */
    const locals = new Map();
    const lines = file.text.split(/\r\n|\r|\n/);
    const lineText = (/** @type {number} */ l) => lines[l];
    const defs = defsByUri(tags, base).get(file.uri.toString()) || [];
    forEachName(lineText, lines.length, madeLabels(tags, defs, lineText, lines.length), firstScope(tags, defs), (name, line) => {
        const list = names.get(name);
        if (!list)
            names.set(name, [line]);
        else if (list[list.length - 1] !== line)
            list.push(line);
    });
    for (const name of names.keys())
        addByLocalPart(locals, name);
    file.names = names;
    file.locals = locals;
    return names;
}

/**
 * The sources of a folder, each read again where it changed; the list is
 * made again when its tags or uses file was.
 * @param {{ tags: Tags, base: vscode.Uri, folder: vscode.WorkspaceFolder, uses: Tags | undefined, usesBase: vscode.Uri | undefined }} f
 * @returns {Promise<Sources>}
 */
async function sourcesOf(f) {
    const key = f.folder.uri.toString();
    let sources = sourcesCache.get(key);
    if (!sources || sources.tags !== f.tags || sources.uses !== f.uses) {
        /** @type {Map<string, vscode.Uri>} */
        const uris = new Map();
        for (const file of defsByFile(f.tags).keys()) {
            const uri = fileUri(f.base, file);
            uris.set(uri.toString(), uri);
        }
        if (f.uses && f.usesBase)
            for (const file of defsByFile(f.uses).keys()) {
                const uri = fileUri(f.usesBase, file);
                uris.set(uri.toString(), uri);
            }
        /** @type {vscode.Uri[]} */
        const found = [];
        await findSources(f.folder.uri, found);
        for (const uri of found)
            uris.set(uri.toString(), uri);
        sources = { tags: f.tags, uses: f.uses, generation: renamesGeneration(f.tags), files: [...uris.values()].map(uri => ({ uri, stamp: '', text: '', names: undefined, locals: new Map(), states: undefined })) };
        sourcesCache.set(key, sources);
    }
    // The names in the text depend on the renames (a scope above a file's
    // first global label, labels that macro calls made).
    const generation = renamesGeneration(f.tags);
    if (sources.generation !== generation) {
        sources.generation = generation;
        for (const file of sources.files) {
            file.names = undefined;
            file.states = undefined;
        }
    }
    const open = new Map(vscode.workspace.textDocuments.map(d => [d.uri.toString(), d]));
    await Promise.all(sources.files.map(file => readSource(file, open)));
    return sources;
}

/**
 * The lines (from 0) of each source where one of names is written.
 * @param {Sources} sources
 * @param {string[]} names
 * @param {Tags} tags
 * @param {vscode.Uri} base
 * @returns {{ uri: vscode.Uri, line: number }[]}
 */
function sourcePlaces(sources, names, tags, base) {
    const found = [];
    const wanted = new Set(names);
    // Every Other.loop: each file's own Scope.loop names, not each name.
    const locals = names.length > 16 ? sharedLocalPart(names) : undefined;
    // What the text of a file must hold for a name to be written in it:
    // a Scope.x may be written .x.
    const needles = locals !== undefined ? [locals]
        : [...new Set(names.map(n => (n.indexOf('.') > 0 ? n.slice(n.indexOf('.')) : n)))];
    for (const file of sources.files) {
        if (!needles.some(n => file.text.includes(n)))
            continue;
        const fileNames = namesOf(file, tags, base);
        const here = locals !== undefined ? (file.locals.get(locals) || []).filter(n => wanted.has(n)) : names;
        for (const name of here)
            for (const line of fileNames.get(name) || [])
                found.push({ uri: file.uri, line });
    }
    return found;
}

/**
 * The local part .x that every one of names has (Scope.x), or undefined.
 * @param {string[]} names
 * @returns {string | undefined}
 */
function sharedLocalPart(names) {
    /** @type {string | undefined} */
    let part;
    for (const name of names) {
        const dot = name.indexOf('.');
        if (dot <= 0 || (part !== undefined && name.slice(dot) !== part))
            return undefined;
        part = name.slice(dot);
    }
    return part;
}

/**
 * Every place where the name at position is used: each use that the uses
 * files record, and beside them each place in the sources where it is
 * written whole in code, which the assembler may have folded away (a jump
 * it resolved, a constant). A definition's own line only withDeclarations,
 * or where a use is recorded. Each line once, by file, then line.
 * @param {vscode.TextDocument} document
 * @param {vscode.Position} position
 * @param {boolean} withDeclarations
 * @returns {Promise<{ found: NonNullable<Awaited<ReturnType<typeof definitionsAt>>>, places: vscode.Location[],
 *   defs: vscode.Location[], uses: vscode.Location[] } | undefined>}
 */
async function referencePlaces(document, position, withDeclarations) {
    const found = await definitionsAt(document, position, true);
    if (!found)
        return undefined;
    /** @type {Map<string, vscode.Location>} */
    const places = new Map();
    const keyOf = (/** @type {vscode.Uri} */ uri, /** @type {number} */ line) => `${uri.toString()}\n${line}`;
    const uses = await locations(found.uses || []);
    for (const place of uses)
        places.set(keyOf(place.uri, place.range.start.line), place);
    const defs = await locations(found.defs);
    const defKeys = new Set(defs.map(d => keyOf(d.uri, d.range.start.line)));
    for (const f of found.folders) {
        for (const { uri, line } of sourcePlaces(await sourcesOf(f), f.names, f.tags, f.base)) {
            const key = keyOf(uri, line);
            if ((withDeclarations || !defKeys.has(key)) && !places.has(key))
                places.set(key, new vscode.Location(uri, new vscode.Position(line, 0)));
        }
    }
    if (withDeclarations)
        for (const d of defs)
            places.set(keyOf(d.uri, d.range.start.line), d);
    const sorted = [...places.values()].sort((a, b) => {
        const ua = a.uri.toString(), ub = b.uri.toString();
        return ua < ub ? -1 : ua > ub ? 1 : a.range.start.line - b.range.start.line;
    });
    return { found, places: sorted, defs, uses };
}

/** @type {vscode.ReferenceProvider} */
const referenceProvider = {
    async provideReferences(document, position, context) {
        const refs = await referencePlaces(document, position, context.includeDeclaration);
        return refs ? refs.places : undefined;
    },
};

/**
 * The places of Find References within the document, where the name is
 * written: a write where it is defined, a read elsewhere.
 * @type {vscode.DocumentHighlightProvider}
 */
const highlightProvider = {
    async provideDocumentHighlights(document, position) {
        const found = await definitionsAt(document, position, true);
        if (!found)
            return undefined;
        const target = document.uri.toString();
        const defLines = new Set((await locations(found.defs)).filter(d => d.uri.toString() === target).map(d => d.range.start.line));
        const lineText = (/** @type {number} */ l) => document.lineAt(l).text;
        /** @type {vscode.DocumentHighlight[]} */
        const marks = [];
        const seen = new Set();
        for (const f of found.folders) {
            const names = new Set(f.names);
            const defs = defsByUri(f.tags, f.base).get(target) || [];
            forEachName(lineText, document.lineCount, madeLabels(f.tags, defs, lineText, document.lineCount), firstScope(f.tags, defs),
                (name, line, start, end) => {
                    const key = `${line} ${start}`;
                    if (!names.has(name) || seen.has(key))
                        return;
                    seen.add(key);
                    marks.push(new vscode.DocumentHighlight(new vscode.Range(line, start, line, end),
                        defLines.has(line) ? vscode.DocumentHighlightKind.Write : vscode.DocumentHighlightKind.Read));
                });
        }
        return marks;
    },
};

/**
 * The source line of a definition and the comment lines directly above it.
 * @param {vscode.Location} place
 * @returns {Promise<string | undefined>}
 */
async function sourceLines(place) {
    let text;
    try {
        const open = vscode.workspace.textDocuments.find(d => d.uri.toString() === place.uri.toString());
        text = open ? open.getText() : new TextDecoder('utf-8').decode(await vscode.workspace.fs.readFile(place.uri));
    } catch (e) {
        return undefined;
    }
    const lines = text.split(/\r?\n/);
    const line = place.range.start.line;
    if (line >= lines.length)
        return undefined;
    let first = line;
    while (first > 0 && COMMENT_RE.test(lines[first - 1]))
        first--;
    return lines.slice(first, line + 1).join('\n');
}

/** @type {vscode.HoverProvider} */
const hoverProvider = {
    async provideHover(document, position) {
        const refs = await referencePlaces(document, position, false);
        if (!refs || refs.found.defs.length === 0)
            return undefined;
        const found = refs.found;
        const shown = found.defs.slice(0, MAX_HOVER);
        const places = refs.defs;
        // A name that a patch used before its definition: the assembler
        // recorded that first use as its place, and the tag points there.
        const firstUses = new Set(refs.uses.map((p, i) => `${(found.uses || [])[i].name}\n${p.uri.toString()}\n${p.range.start.line}`));
        const md = new vscode.MarkdownString();
        shown.forEach(({ name, shown: now, def }, i) => {
            const kind = KIND_TEXT[/** @type {keyof KIND_TEXT} */ (def.kind)] || (def.kind ? `kind ${def.kind}` : 'tag');
            const where = places[i].range.start.line;
            const first = firstUses.has(`${name}\n${places[i].uri.toString()}\n${where}`)
                ? ', where the assembler recorded it first used, before its definition' : '';
            md.appendMarkdown(`${i ? '  \n' : ''}**${kind}** ${codeSpan(now)} at ${codeSpan(`${def.file}:${where + 1}`)}${first}`);
        });
        if (found.defs.length > MAX_HOVER)
            md.appendMarkdown(`  \nand ${found.defs.length - MAX_HOVER} more`);
        if (found.uses || refs.places.length > 0)
            md.appendMarkdown(`  \n${usesText(refs.places.length)}`);
        const source = await sourceLines(places[0]);
        if (source !== undefined)
            md.appendCodeblock(source, 'rgbds');
        return new vscode.Hover(md, found.range);
    },
};

/**
 * @param {number} count
 * @returns {string}
 */
function usesText(count) {
    return count === 0 ? 'no uses recorded' : count === 1 ? '1 use' : `${count} uses`;
}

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

/**
 * The definitions of tags, by the file they are in, made once per Tags.
 * @param {Tags} tags
 * @returns {Map<string, { name: string, def: Def }[]>}
 */
function defsByFile(tags) {
    let byFile = byFileCache.get(tags);
    if (!byFile) {
        byFile = new Map();
        for (const [name, defs] of tags.names)
            for (const def of defs) {
                const list = byFile.get(def.file);
                if (list)
                    list.push({ name, def });
                else
                    byFile.set(def.file, [{ name, def }]);
            }
        byFileCache.set(tags, byFile);
    }
    return byFile;
}

/**
 * The tags of the file of a document, as a tags file read from base names it.
 * @param {Tags} tags
 * @param {vscode.Uri} base
 * @param {vscode.Uri} uri
 * @returns {{ name: string, def: Def }[]}
 */
function defsOfDocument(tags, base, uri) {
    const target = uri.toString();
    const found = [];
    for (const [file, list] of defsByFile(tags))
        if (fileUri(base, file).toString() === target)
            found.push(...list);
    return found;
}

/**
 * Go to Symbol in Editor and the outline: the document's definitions from
 * the tags file, by line, each local label Scope.local under the global
 * label Scope when that is defined in the same file.
 * @type {vscode.DocumentSymbolProvider}
 */
const documentSymbolProvider = {
    async provideDocumentSymbols(document) {
        /** @type {{ name: string, def: Def, line: number }[]} */
        const defs = [];
        for (const { tags, base } of await tagsFor(document.uri))
            for (const { name, def } of defsOfDocument(tags, base, document.uri))
                defs.push({ name, def, line: def.pattern !== undefined ? patternLine(document.getText(), def.pattern) : Math.max(def.line - 1, 0) });
        defs.sort((a, b) => a.line - b.line);
        /** @type {Map<string, vscode.DocumentSymbol>} */
        const globals = new Map();
        const top = [];
        const symbolOf = (/** @type {string} */ name, /** @type {Def} */ def, /** @type {number} */ line) => {
            const range = document.lineAt(Math.min(line, document.lineCount - 1)).range;
            return new vscode.DocumentSymbol(name, KIND_TEXT[/** @type {keyof KIND_TEXT} */ (def.kind)] || '', symbolKind(def.kind), range, range);
        };
        for (const { name, def, line } of defs)
            if (!name.includes('.')) {
                const symbol = symbolOf(name, def, line);
                if (!globals.has(name))
                    globals.set(name, symbol);
                top.push(symbol);
            }
        for (const { name, def, line } of defs) {
            const dot = name.indexOf('.');
            if (dot < 0)
                continue;
            const parent = globals.get(name.slice(0, dot));
            if (parent) {
                const child = symbolOf(name.slice(dot), def, line);
                parent.children.push(child);
                if (child.range.end.isAfter(parent.range.end))
                    parent.range = new vscode.Range(parent.range.start, child.range.end);
            } else {
                top.push(symbolOf(name, def, line));
            }
        }
        top.sort((a, b) => a.range.start.line - b.range.start.line);
        return top;
    },
};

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

// ---------------------------------------------------------------------------
// Names renamed since a tags file was read: the tags and uses still hold
// the old names, and the text the new ones, until the next build. A rename
// counts once the text shows it (an edit may be undone or never applied);
// all are forgotten with the Tags they were made for.

/**
 * @typedef {{ current: string, before: string, uri: vscode.Uri, line: number, applied: boolean }} RenameNote
 * @typedef {{ notes: Map<string, RenameNote>, generation: number,
 *   globalsNew: Map<string, string>, globalsOld: Map<string, string>,
 *   localsNew: Map<string, string>, localsOld: Map<string, string> }} Renames
 */

/** @type {WeakMap<Tags, Renames>} */
const renameStates = new WeakMap();

/**
 * The renames of tags, or undefined while there are none.
 * @param {Tags} tags
 * @returns {Renames | undefined}
 */
function renamesOf(tags) {
    const r = renameStates.get(tags);
    return r && r.notes.size > 0 ? r : undefined;
}

/**
 * A Scope.x name's dot, or -1 for a global name (or a lone .x).
 * @param {string} name
 */
function scopeDot(name) {
    const dot = name.indexOf('.');
    return dot <= 0 ? -1 : dot;
}

/**
 * The name in the text of a name in the tags.
 * @param {Tags} tags
 * @param {string} tagged
 * @returns {string}
 */
function currentName(tags, tagged) {
    const r = renamesOf(tags);
    if (!r)
        return tagged;
    const dot = scopeDot(tagged);
    if (dot < 0)
        return r.globalsNew.get(tagged) || tagged;
    const local = r.localsNew.get(tagged) || tagged;
    const scope = tagged.slice(0, dot);
    return (r.globalsNew.get(scope) || scope) + local.slice(dot);
}

/**
 * The name in the tags of a name in the text.
 * @param {Tags} tags
 * @param {string} current
 * @returns {string}
 */
function taggedName(tags, current) {
    const r = renamesOf(tags);
    if (!r)
        return current;
    const dot = scopeDot(current);
    if (dot < 0)
        return r.globalsOld.get(current) || current;
    const scope = current.slice(0, dot);
    const full = (r.globalsOld.get(scope) || scope) + current.slice(dot);
    return r.localsOld.get(full) || full;
}

/** @param {Renames} r */
function rebuildRenames(r) {
    for (const map of [r.globalsNew, r.globalsOld, r.localsNew, r.localsOld])
        map.clear();
    for (const [tagged, note] of r.notes) {
        if (!note.applied)
            continue;
        const dot = scopeDot(tagged);
        if (dot < 0) {
            r.globalsNew.set(tagged, note.current);
            r.globalsOld.set(note.current, tagged);
        } else {
            // Within its old scope: the scope's own rename maps the rest.
            const now = tagged.slice(0, dot) + note.current.slice(note.current.indexOf('.'));
            r.localsNew.set(tagged, now);
            r.localsOld.set(now, tagged);
        }
    }
    r.generation++;
}

/**
 * Whether line writes name: a global name whole (or as the scope of a
 * local), a Scope.x name by its local part, alone or written out.
 * @param {string} line
 * @param {string} name
 */
function writesName(line, name) {
    const dot = scopeDot(name);
    const local = dot < 0 ? '' : name.slice(dot);
    return (line.match(NAME_RUN_RE) || []).some(word => local === ''
        ? word === name || word.startsWith(name + '.')
        : word.endsWith(local) && word.indexOf('.') === word.length - local.length);
}

/**
 * The text of a file: an open document's, else the file's ('' when it
 * cannot be read).
 * @param {vscode.Uri} uri
 * @returns {Promise<string>}
 */
async function textOf(uri) {
    const open = vscode.workspace.textDocuments.find(d => d.uri.toString() === uri.toString());
    if (open)
        return open.getText();
    try {
        return new TextDecoder('utf-8').decode(await vscode.workspace.fs.readFile(uri));
    } catch (e) {
        return '';
    }
}

/**
 * Whether each rename of tags is applied: its definition's line writes the
 * new name and not the one before.
 * @param {Tags} tags
 */
async function confirmRenames(tags) {
    const r = renamesOf(tags);
    if (!r)
        return;
    let changed = false;
    for (const note of r.notes.values()) {
        const line = (await textOf(note.uri)).split(/\r\n|\r|\n/)[note.line] || '';
        const applied = writesName(line, note.current) && !writesName(line, note.before);
        changed = changed || applied !== note.applied;
        note.applied = applied;
    }
    if (changed)
        rebuildRenames(r);
}

/**
 * Notes that tagged, defined at line of uri, is now called current.
 * @param {Tags} tags
 * @param {string} tagged
 * @param {string} current
 * @param {vscode.Uri} uri
 * @param {number} line
 */
function noteRename(tags, tagged, current, uri, line) {
    let r = renameStates.get(tags);
    if (!r) {
        r = { notes: new Map(), generation: 0, globalsNew: new Map(), globalsOld: new Map(), localsNew: new Map(), localsOld: new Map() };
        renameStates.set(tags, r);
    }
    const before = currentName(tags, tagged);
    const was = r.notes.get(tagged);
    // It counts once the text shows it (confirmRenames).
    if (current === tagged)
        r.notes.delete(tagged);
    else
        r.notes.set(tagged, { current, before, uri, line, applied: false });
    if (was && was.applied)
        rebuildRenames(r);
}

/** The generation of the renames of tags, which the names in the text depend on. */
function renamesGeneration(/** @type {Tags} */ tags) {
    const r = renameStates.get(tags);
    return r ? r.generation : 0;
}

// ---------------------------------------------------------------------------
// Rename (F2): the definition, the places that Find References finds, and
// for a global label the scope part of its locals' written-out names, in
// code and in comments, never inside a string literal. All or nothing: a
// rename that could change what the assembler makes is refused, with the
// place that blocks it.

/** Every word that rgbasm 0.6.1 to 1.0.3 refuse as a label, in capitals. */
const KEYWORDS = new Set(('A ACOS ADC ADD AF ALIGN AND ASIN ASSERT ATAN ATAN2 B BANK BC BIT BITWIDTH BREAK BYTELEN C ' +
    'CALL CCF CEIL CHARCMP CHARLEN CHARMAP CHARSIZE CHARSUB CHARVAL COS CP CPL D DAA DB DE DEC DEF DI DIV DL DS DW E EI ' +
    'ELIF ELSE ENDC ENDL ENDM ENDR ENDSECTION ENDU EQU EQUS EXPORT FAIL FATAL FLOOR FMOD FOR FRAGMENT H HALT HIGH HL HLD ' +
    'HLI HRAM IF INC INCBIN INCHARMAP INCLUDE ISCONST JP JR L LD LDD LDH LDI LDIO LOAD LOG LOW MACRO MUL NC NEWCHARMAP ' +
    'NEXTU NOP NZ OAM OPT OR POP POPC POPO POPS POW PRINT PRINTLN PURGE PUSH PUSHC PUSHO PUSHS RB READFILE REDEF REPT RES ' +
    'RET RETI REVCHAR RL RLA RLC RLCA ROM0 ROMX ROUND RR RRA RRC RRCA RSRESET RSSET RST RW SBC SCF SECTION SET SETCHARMAP ' +
    'SHIFT SIN SIZEOF SLA SP SRA SRAM SRL STARTOF STATIC_ASSERT STOP STRBYTE STRCAT STRCHAR STRCMP STRFIND STRFMT STRIN ' +
    'STRLEN STRLWR STRRFIND STRRIN STRRPL STRSLICE STRSUB STRUPR SUB SWAP TAN TZCOUNT UNION VRAM WARN WRAM0 WRAMX XOR Z').split(' '));
/** The built-in symbols, in their own case. */
const BUILTINS = new Set(('_NARG _RS __DATE__ __FILE__ __ISO_8601_LOCAL__ __ISO_8601_UTC__ __LINE__ __RGBDS_MAJOR__ ' +
    '__RGBDS_MINOR__ __RGBDS_PATCH__ __RGBDS_RC__ __RGBDS_VERSION__ __TIME__ __UTC_DAY__ __UTC_HOUR__ __UTC_MINUTE__ ' +
    '__UTC_MONTH__ __UTC_SECOND__ __UTC_YEAR__').split(' '));
// A global name: a letter or _ first, then letters, digits, _, #, $ and @.
const GLOBAL_NAME_RE = /^[A-Za-z_][A-Za-z0-9_#$@]*$/;

/**
 * Why newName cannot replace a name of scope (undefined for a global
 * name), or undefined when it can.
 * @param {string} newName
 * @param {string | undefined} scope
 * @returns {string | undefined}
 */
function newNameFault(newName, scope) {
    if (/[\t\n\r\0]/.test(newName))
        return 'the new name holds a tab, a line end or a NUL';
    const shown = `"${newName}"`;
    if (scope === undefined) {
        if (!GLOBAL_NAME_RE.test(newName))
            return `${shown} is not a global name: a letter or _ first, then letters, digits, _, #, $ or @`;
        if (KEYWORDS.has(newName.toUpperCase()) || BUILTINS.has(newName))
            return `${shown} is reserved in RGBDS`;
        return undefined;
    }
    const dot = newName.indexOf('.');
    if (dot < 0 || (dot !== 0 && newName.slice(0, dot) !== scope) || !GLOBAL_NAME_RE.test(newName.slice(dot + 1)))
        return `${shown} is not a local name of ${scope}: .name or ${scope}.name, a letter or _ after the dot, then ` +
            'letters, digits, _, #, $ or @';
    return undefined;
}

/**
 * A place as the messages show it: its path in the workspace, and its line.
 * @param {vscode.Location} place
 */
function shownPlace(place) {
    return `${vscode.workspace.asRelativePath(place.uri, false)}:${place.range.start.line + 1}`;
}

/** @param {vscode.Location} a @param {vscode.Location} b */
function byPlace(a, b) {
    const ua = a.uri.toString(), ub = b.uri.toString();
    return ua < ub ? -1 : ua > ub ? 1 : a.range.start.line - b.range.start.line;
}

/**
 * @typedef {{ uri: vscode.Uri, line: number, text: string, start: number, end: number, written: 'whole' | 'local' | 'scope',
 *   inCode: boolean, inBody: boolean }} Occurrence
 * @typedef {{ found: NonNullable<Awaited<ReturnType<typeof definitionsAt>>>, tags: Tags, tagged: string,
 *   current: string, scope: string | undefined, definition: vscode.Location, occurrences: Occurrence[] }} RenamePlan
 */

/**
 * What a rename of the name at position edits, whatever its new name;
 * undefined where there is no name. Throws the refusal.
 * @param {vscode.TextDocument} document
 * @param {vscode.Position} position
 * @returns {Promise<RenamePlan | undefined>}
 */
async function planRename(document, position) {
    const found = await definitionsAt(document, position, true);
    if (!found)
        return undefined;
    const s = found.scope();
    const asked = s !== undefined ? s + found.name : found.name;
    const refuse = (/** @type {string} */ name, /** @type {string} */ why) => new Error(`Cannot rename ${name}: ${why}.`);
    const located = await locations(found.defs);
    /** @type {Map<string, { place: vscode.Location, def: typeof found.defs[0] }>} */
    const unique = new Map();
    located.forEach((place, i) => unique.set(`${place.uri.toString()}\n${place.range.start.line}`, { place, def: found.defs[i] }));
    const defs = [...unique.values()].sort((a, b) => byPlace(a.place, b.place));
    if (defs.length === 0)
        throw refuse(asked, 'it has no tag');
    if (defs.length > 1)
        throw refuse(asked, `it has ${defs.length} definitions, at ${shownPlace(defs[0].place)} and ${shownPlace(defs[1].place)}`);
    const { place: definition, def } = defs[0];
    const current = def.shown;
    const dot = scopeDot(current);
    const scope = dot < 0 ? undefined : current.slice(0, dot);

    // Every place that writes the name, or for a global name the scope part
    // of its locals: most files are passed over by their text, and in the
    // others only the lines that hold it are looked into.
    const needle = scope !== undefined ? current.slice(dot) : current;
    /** @type {Occurrence[]} */
    const occurrences = [];
    const seen = new Set();
    for (const f of found.folders) {
        for (const file of (await sourcesOf(f)).files) {
            const key = file.uri.toString();
            if (seen.has(key) || !file.text.includes(needle))
                continue;
            seen.add(key);
            const lines = file.text.split(/\r\n|\r|\n/);
            if (!file.states) {
                const lineText = (/** @type {number} */ l) => lines[l];
                const own = defsByUri(f.tags, f.base).get(key) || [];
                file.states = lineStates(lineText, lines.length, madeLabels(f.tags, own, lineText, lines.length),
                    firstScope(f.tags, own));
            }
            const states = file.states;
            const found = (/** @type {string} */ name, /** @type {number} */ line, /** @type {number} */ start,
                           /** @type {number} */ end, /** @type {boolean} */ inComment, /** @type {boolean} */ inBody) => {
                const first = lines[line][start];
                /** @type {Occurrence['written']} */
                let written;
                if (name === current)
                    written = first === '.' ? 'local' : 'whole';
                else if (scope === undefined && first !== '.' && name.startsWith(current + '.'))
                    [written, end] = ['scope', start + current.length];
                else
                    return;
                occurrences.push({ uri: file.uri, line, text: lines[line], start, end, written, inCode: !inComment, inBody });
            };
            const comments = { text: '' };
            for (let l = 0; l < lines.length; l++) {
                // A local label's .x counts only under its scope.
                if (!lines[l].includes(needle) || (scope !== undefined && states.local[l] !== scope && !lines[l].includes(current)))
                    continue;
                const code = codeOf(lines[l], { comment: states.comment[l] === 1 }, comments);
                namesOfLine(code, comments.text, l, states.local[l], states.body[l] === 1, found);
            }
        }
    }
    occurrences.sort((a, b) => {
        const ua = a.uri.toString(), ub = b.uri.toString();
        return ua < ub ? -1 : ua > ub ? 1 : a.line - b.line || a.start - b.start;
    });

    const holding = new Set();
    let inBody = false;
    for (const o of occurrences)
        if (o.inCode && o.written !== 'scope') {
            holding.add(`${o.uri.toString()}\n${o.line}`);
            inBody = inBody || o.inBody;
        }
    if (!holding.has(`${definition.uri.toString()}\n${definition.range.start.line}`))
        throw refuse(current, `its definition at ${shownPlace(definition)} does not hold the name: a macro made it, or the ` +
            'file changed since the tags file was written');

    // A recorded use where the text does not write the name comes from a
    // macro: its body must write it, or the rename would miss it.
    const uses = (found.uses || []).filter(u => u.name === def.name);
    const usePlaces = (await locations(uses)).sort(byPlace);
    for (const use of usePlaces)
        if (!holding.has(`${use.uri.toString()}\n${use.range.start.line}`) && !inBody)
            throw refuse(current, `the assembler recorded a use of it at ${shownPlace(use)}, a line that does not hold the ` +
                'name, and no macro\'s body writes it');

    // A macro called on an edited line that builds a longer name out of
    // this one would build another name after the rename.
    const tags = def.tags;
    const folder = found.folders.find(f => f.tags === tags);
    for (const o of occurrences) {
        const here = folder ? defsByUri(tags, folder.base).get(o.uri.toString()) || [] : [];
        for (const other of here) {
            if (other.def.line !== o.line + 1 || other.name === def.name || !other.name.includes(def.name) ||
                (scope === undefined && other.name.startsWith(def.name + '.')))
                continue;
            const otherNow = currentName(tags, other.name);
            if (!Array.from(o.text.matchAll(NAME_RUN_RE), m => m[0]).includes(otherNow))
                throw refuse(current, `at ${shownPlace(new vscode.Location(o.uri, new vscode.Position(o.line, 0)))} a macro ` +
                    `defines ${otherNow}, which holds the name but is not written there: renaming would change it`);
        }
    }
    return { found, tags, tagged: def.name, current, scope, definition, occurrences };
}

/** @type {vscode.RenameProvider} */
const renameProvider = {
    async prepareRename(document, position) {
        const plan = await planRename(document, position);
        if (!plan)
            throw new Error('There is no name to rename there.');
        return { range: plan.found.range, placeholder: plan.found.name };
    },
    async provideRenameEdits(document, position, newName) {
        const plan = await planRename(document, position);
        if (!plan)
            throw new Error('There is no name to rename there.');
        const fault = newNameFault(newName, plan.scope);
        if (fault)
            throw new Error(`Cannot rename ${plan.current}: ${fault}.`);
        const full = plan.scope !== undefined && newName.startsWith('.') ? plan.scope + newName : newName;
        for (const f of plan.found.folders) {
            const tagged = taggedName(f.tags, full);
            const defs = f.tags.names.get(tagged);
            if (defs && currentName(f.tags, tagged) === full) {
                const [where] = await locations([{ def: defs[0], base: f.base }]);
                throw new Error(`Cannot rename ${plan.current}: "${full}" is already defined, at ${shownPlace(where)}.`);
            }
        }
        const local = plan.scope !== undefined ? newName.slice(newName.indexOf('.')) : '';
        const edit = new vscode.WorkspaceEdit();
        for (const o of plan.occurrences)
            edit.replace(o.uri, new vscode.Range(o.line, o.start, o.line, o.end),
                plan.scope === undefined ? newName : o.written === 'local' ? local : plan.scope + local);
        noteRename(plan.tags, plan.tagged, full, plan.definition.uri, plan.definition.range.start.line);
        return edit;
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
        vscode.languages.registerReferenceProvider(selector, referenceProvider),
        vscode.languages.registerDocumentHighlightProvider(selector, highlightProvider),
        vscode.languages.registerDocumentSymbolProvider(selector, documentSymbolProvider),
        vscode.languages.registerWorkspaceSymbolProvider(symbolProvider),
        vscode.languages.registerRenameProvider(selector, renameProvider),
    );
}

function deactivate() {
    cache.clear();
    said.clear();
}

module.exports = {
    activate, deactivate, parseTags, resolveName, scopeAt, matchNames, patternLine, searchPattern,
    // For bench/vscode.js, which times whole requests.
    referenceProvider, renameProvider, sourcesCache,
};
