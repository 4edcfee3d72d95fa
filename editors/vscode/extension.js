// @ts-check
// quillmark for VS Code: a client of quillmark-lsp, the engine that every
// quillmark editor client shares. Every rule that reads RGBDS source
// (names, scopes, references, rename) is the engine's; the extension
// finds the engine, starts it through vscode-languageclient (which starts
// it again when it ends), and passes it the settings.
'use strict';

const fs = require('fs');
const path = require('path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

/** @type {LanguageClient | undefined} */
let client;
/** The engine that client runs. */
let running = '';
/** Starts and restarts, one after another. */
let queue = Promise.resolve();

/** The files the engine serves, whatever language a syntax extension gives them. */
const documentSelector = [{ scheme: 'file', pattern: '**/*.{asm,inc,z80,sm83,ASM,INC,Z80,SM83}' }];

/**
 * The engine: quillmark.serverPath, else quillmark-lsp on the PATH, else
 * the one shipped in a platform's .vsix; undefined for none.
 * @param {vscode.ExtensionContext} context
 */
function findServer(context) {
    const exe = process.platform === 'win32' ? 'quillmark-lsp.exe' : 'quillmark-lsp';
    const isFile = (/** @type {string} */ p) => {
        try {
            return fs.statSync(p).isFile();
        } catch {
            return false;
        }
    };
    const setting = vscode.workspace.getConfiguration('quillmark').get('serverPath', '');
    if (setting)
        return isFile(setting) ? setting : undefined;
    for (const dir of (process.env.PATH || '').split(path.delimiter))
        if (dir && isFile(path.join(dir, exe)))
            return path.join(dir, exe);
    const shipped = path.join(context.extensionPath, 'server', exe);
    if (!isFile(shipped))
        return undefined;
    // An unpacked .vsix need not keep the file's mode.
    if (process.platform !== 'win32')
        try {
            fs.accessSync(shipped, fs.constants.X_OK);
        } catch {
            fs.chmodSync(shipped, 0o755);
        }
    return shipped;
}

/** The settings the engine reads, under "quillmark". */
function settings() {
    const config = vscode.workspace.getConfiguration('quillmark');
    return {
        quillmark: {
            tagsFile: config.get('tagsFile', ''),
            usesFile: config.get('usesFile', ''),
            symFiles: config.get('symFiles', null),
            buildCommand: config.get('buildCommand', null),
            buildOnSave: config.get('buildOnSave', true),
            buildTimeout: config.get('buildTimeout', 600),
        },
    };
}

/**
 * Go to Address: the label that the engine finds at an address (asked in
 * an input box, or given), opened at its line.
 * @param {unknown} given
 */
async function goToAddress(given) {
    const address = typeof given === 'string' ? given : await vscode.window.showInputBox({
        title: 'Go to Address',
        prompt: 'A bank and an address (3a:4123, $3A:$4123) or a ROM offset (0x1037c2, $1037c2)',
        placeHolder: '3a:4123',
    });
    if (!address || !client)
        return undefined;
    // The engine answers an address first with its label.
    /** @type {{ name: string, location: { uri: string, range: any } }[] | null} */
    const found = await client.sendRequest('workspace/symbol', { query: address });
    const first = found && found[0];
    if (!first || !first.location || !first.location.range) {
        vscode.window.showInformationMessage(`quillmark: no label at ${address.trim()}.`);
        return undefined;
    }
    const location = client.protocol2CodeConverter.asLocation(/** @type {any} */ (first.location));
    await vscode.window.showTextDocument(location.uri, { selection: location.range });
    vscode.window.setStatusBarMessage(first.name, 10000);
    return first.name;
}

/** @param {vscode.ExtensionContext} context */
async function start(context) {
    const server = findServer(context);
    if (!server) {
        const setting = vscode.workspace.getConfiguration('quillmark').get('serverPath', '');
        vscode.window.showErrorMessage(setting
            ? `quillmark: no quillmark-lsp at ${setting}, which quillmark.serverPath names.`
            : 'quillmark: quillmark-lsp was not found on the PATH. Set quillmark.serverPath to its path.');
        return;
    }
    running = server;
    client = new LanguageClient('quillmark', 'quillmark', { command: server, args: [] }, {
        documentSelector,
        initializationOptions: settings(),
        synchronize: { configurationSection: 'quillmark' },
        outputChannelName: 'quillmark',
    });
    await client.start();
}

/**
 * Runs step after the starts and stops before it.
 * @param {() => Promise<void>} step
 */
function inTurn(step) {
    queue = queue.then(step, step);
    return queue;
}

/** @param {vscode.ExtensionContext} context */
async function stopAndStart(context) {
    if (client)
        await client.stop().catch(() => undefined);
    client = undefined;
    running = '';
    await start(context);
}

/** @param {vscode.ExtensionContext} context */
async function activate(context) {
    context.subscriptions.push(
        vscode.commands.registerCommand('quillmark.restartServer', () => inTurn(() => stopAndStart(context))),
        vscode.commands.registerCommand('quillmark.goToAddress', goToAddress),
        vscode.workspace.onDidChangeConfiguration(e => {
            // Another engine: the client starts it in the old one's place.
            // The same one again (the settings file read anew) changes nothing.
            if (e.affectsConfiguration('quillmark.serverPath') && (findServer(context) || '') !== running)
                return inTurn(() => stopAndStart(context));
            return undefined;
        }),
        { dispose: () => client && client.stop() },
    );
    await inTurn(() => start(context));
}

function deactivate() {
    return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
