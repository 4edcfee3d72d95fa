// Real keys in VS Code's workbench (code-server, in chromium), with the
// extension loaded and quillmark-lsp behind it:
// Ctrl+T finds a name before any source is open, F12 on a .local reference
// moves the cursor to its label (the status bar's "Ln"), Go Back
// (Ctrl+Alt+-) returns, Shift+F12 peeks a label's uses, and F2 renames a
// label (or says why it cannot); in the rename project (RENAMES_URL), the
// command Go to Address asks for an address in its input box and goes
// there, Ctrl+T lists the label at an address, and Show Call Hierarchy
// (Shift+Alt+H) lists a label's callers.
// Prints "ok WHAT" or "FAIL WHAT: why" for each check; exits 1 when one
// failed.
//
//   node ui.js URL CHROMIUM RENAMES_URL
'use strict';

const { launch, open } = require('./browser');

const fs = require('fs');
const [url, executablePath, renamesUrl] = process.argv.slice(2);
const results = [];

function check(what, ok, why) {
    results.push(ok ? `ok ${what}` : `FAIL ${what}: ${why}`);
    console.log(results[results.length - 1]);
}

async function main() {
    const browser = await launch(executablePath);
    try {
        let page = await open(browser, url);
        await page.waitForSelector('.monaco-workbench .part.statusbar', { timeout: 120000 });
        // The explorer shows the folder once the workbench is ready.
        await page.waitForSelector('.explorer-folders-view .monaco-list-row', { timeout: 120000 });

        const where = async () => {
            const text = await page.locator('.statusbar-item').allInnerTexts();
            const pos = text.map(t => /Ln (\d+), Col (\d+)/.exec(t)).find(Boolean);
            const tab = await page.locator('.tabs-container .tab.active').innerText().catch(() => '');
            return `${tab.trim().split('\n')[0]}:${pos ? pos[1] : '?'}`;
        };
        const waitFor = async (want, ms = 15000) => {
            const end = Date.now() + ms;
            let got = await where();
            while (got !== want && Date.now() < end) {
                await page.waitForTimeout(200);
                got = await where();
            }
            return got;
        };

        // A key that opens the quick input, then text typed into it.
        const quickInput = async (key, text) => {
            await page.keyboard.press(key);
            await page.waitForSelector('.quick-input-widget input', { state: 'visible' });
            await page.keyboard.type(text);
        };

        // A file opened by Quick Open (Ctrl+P), by its name.
        const openFile = async (name) => {
            await quickInput('Control+P', name);
            const row = page.locator('.quick-input-list .monaco-list-row', { hasText: name }).first();
            await row.waitFor({ state: 'visible', timeout: 15000 });
            await page.keyboard.press('Enter');
            return waitFor(`${name}:1`);
        };

        let got;
        // Ctrl+T finds a name by a part of it, in any case, and goes there.
        // No source is open yet: the extension started with the workspace,
        // which holds a tags file.
        // The extension and its engine may still be starting (on a loaded
        // machine the extension host can take a minute): the query again,
        // for a minute, and once more after a restart of the engine.
        const row = page.locator('.quick-input-list .monaco-list-row', { hasText: 'Main.explicit' });
        let found = false;
        const ask = async tries => {
            for (let t = 0; t < tries && !found; t++) {
                await page.keyboard.press('Escape');
                await quickInput('Control+T', 'main.expl');
                found = await row.first().waitFor({ state: 'visible', timeout: 5000 }).then(() => true, () => false);
            }
        };
        await ask(12);
        if (!found) {
            // What the window says, and which engines run, for the log;
            // then the engine once more, restarted by its command.
            await page.keyboard.press('Escape');
            const said = await page.locator('.notifications-toasts, .notification-list-item').allInnerTexts().catch(() => []);
            const engines = require('child_process')
                .execSync('ps -eo pid,ppid,etime,args | grep "[q]uillmark-lsp" || true').toString();
            const settings = process.env.QUILLMARK_USER_SETTINGS
                ? fs.readFileSync(process.env.QUILLMARK_USER_SETTINGS, 'utf8') : '';
            console.log(`NOTE no answer after a minute; the notifications: ${JSON.stringify(said)}; the user's settings: ` +
                        `${settings}; the engines:\n${engines}`);
            // The window's extensions started again, the engine with them.
            await quickInput('F1', 'Developer: Restart Extension Host');
            await page.locator('.quick-input-list .monaco-list-row', { hasText: 'Restart Extension Host' }).first()
                .waitFor({ state: 'visible', timeout: 15000 }).catch(() => undefined);
            await page.keyboard.press('Enter');
            await page.waitForTimeout(3000);
            await ask(12);
            if (found)
                console.log('NOTE the engine answered once the extension host started again');
        }
        check('Ctrl+T lists Main.explicit', found, 'not listed');
        if (found) {
            await page.keyboard.press('Enter');
            got = await waitFor('rom_labels.asm:14');
            check('Ctrl+T then Enter goes to it', got === 'rom_labels.asm:14', `at ${got}`);
        }

        // Open refs.asm, and go to line 14, on ".loop".
        await openFile('refs.asm');
        await quickInput('Control+G', '14:13');
        await page.keyboard.press('Enter');
        got = await waitFor('refs.asm:14');
        check('Quick Open and Go to Line reach refs.asm:14', got === 'refs.asm:14', `at ${got}`);

        // F12 on .loop under Main: the label Main.loop, rom_labels.asm:11.
        await page.keyboard.press('F12');
        got = await waitFor('rom_labels.asm:11');
        check('F12 on .loop reaches its label', got === 'rom_labels.asm:11', `at ${got}`);

        // Go Back.
        await page.keyboard.press('Control+Alt+Minus');
        got = await waitFor('refs.asm:14');
        check('Go Back returns to the reference', got === 'refs.asm:14', `at ${got}`);

        // F12 on a field that a macro laid out: the macro call's line.
        await quickInput('Control+G', '18:14');
        await page.keyboard.press('Enter');
        await waitFor('refs.asm:18');
        await page.keyboard.press('F12');
        got = await waitFor('macros.asm:27');
        check('F12 on a macro-made field reaches the macro call', got === 'macros.asm:27', `at ${got}`);

        // Shift+F12 on a label: the peek lists its uses from the uses file,
        // and the label itself.
        await openFile('uses.asm');
        await quickInput('Control+G', '29:1');
        await page.keyboard.press('Enter');
        got = await waitFor('uses.asm:29');
        await page.keyboard.press('Shift+F12');
        const peek = page.locator('.peekview-widget');
        const title = await peek.locator('.peekview-title').first().innerText({ timeout: 15000 }).catch(() => '');
        const rows = await peek.locator('.ref-tree .monaco-list-row').allInnerTexts().catch(() => []);
        check('Shift+F12 peeks the uses of a label', /uses\.asm/.test(title) && /References \(7\)/.test(title),
              `title ${JSON.stringify(title)}, rows ${JSON.stringify(rows)}`);
        check('the peek lists the use in a macro call', rows.some(r => /farcall Far/.test(r)), JSON.stringify(rows));
        await page.keyboard.press('Escape');

        // F2 on a name without a tag: the refusal, said where the cursor is.
        // The editor's visible lines, its non-breaking spaces as spaces.
        const lines = async () => (await page.locator('.editor-instance .view-line').allInnerTexts())
            .map(l => l.replace(/\u00a0/g, ' '));
        await quickInput('Control+G', '30:6');
        await page.keyboard.press('Enter');
        await waitFor('uses.asm:30');
        // The message shows for a few seconds; F2 again if it was missed
        // (the first request may still be reading the files).
        let said = '';
        for (let tries = 0; tries < 3 && !said; tries++) {
            await page.keyboard.press('F2');
            const message = page.locator('.monaco-editor-overlaymessage', { hasText: 'Cannot rename' }).first();
            said = await message.innerText({ timeout: 8000 }).catch(() => '');
        }
        // A message read as it faded may come back empty: the overlays
        // still shown count too.
        const overlays = said ? [] : await page.locator('.monaco-editor-overlaymessage').allInnerTexts();
        said = said || overlays.find(o => o.includes('Cannot rename')) || '';
        check('F2 where no name has a tag says why', said.includes('Cannot rename call: it has no tag.'),
              `said ${JSON.stringify(said)}, overlays ${JSON.stringify(overlays)}`);
        await page.keyboard.press('Escape');

        // F2 on the label Far, a new name typed: the label and its uses,
        // not the strings that name it.
        await quickInput('Control+G', '29:1');
        await page.keyboard.press('Enter');
        await waitFor('uses.asm:29');
        await page.keyboard.press('F2');
        const box = page.locator('.rename-box input');
        await box.waitFor({ state: 'visible', timeout: 15000 });
        const offered = await box.inputValue();
        check('F2 offers the name', offered === 'Far', JSON.stringify(offered));
        await box.fill('FarAway');
        await box.press('Enter');
        // tests/deep/above.asm names Far in a comment: the engine asks for
        // that edit to be confirmed, so VS Code shows the rename in its
        // Refactor Preview, that edit among the others, until it is applied.
        const apply = page.getByRole('button', { name: 'Apply', exact: true }).first();
        const previewed = await apply.waitFor({ state: 'visible', timeout: 15000 }).then(() => true, () => false);
        const previewText = previewed ? await page.locator('.panel').first().innerText().catch(() => '') : '';
        if (!previewed)
            await page.screenshot({ path: `${process.env.TMPDIR || '/tmp'}/quillmark-preview.png` }).catch(() => undefined);
        check('F2 with a comment to rename shows the Refactor Preview, the comment\'s edit in it',
              previewed && /REFACTOR PREVIEW/i.test(previewText) && /above\.asm/.test(previewText) && /uses\.asm/.test(previewText),
              JSON.stringify(previewText));
        if (previewed)
            await apply.click();
        let shown = [];
        for (let i = 0; i < 75 && !shown.some(l => /^FarAway:/.test(l.trim())); i++) {
            await page.waitForTimeout(200);
            shown = await lines();
        }
        check('F2 renames the label and its uses in the editor',
              shown.some(l => /^FarAway:/.test(l.trim())) && shown.some(l => /farcall FarAway/.test(l)) &&
              shown.some(l => /SECTION "Far"/.test(l)) && !shown.some(l => /\bFar\b/.test(l.replace(/"[^"]*"/g, ''))),
              JSON.stringify(shown));

        // The rename project, with its symbol files, in a window of its own.
        await page.close();
        page = await open(browser, renamesUrl);
        await page.waitForSelector('.monaco-workbench .part.statusbar', { timeout: 120000 });
        await page.waitForSelector('.explorer-folders-view .monaco-list-row', { timeout: 120000 });
        await openFile('battle.asm');

        // Show Call Hierarchy (Shift+Alt+H) on StartBattle: the side bar's
        // "Callers of" tree, its caller UpdatePlayer under it.
        await quickInput('Control+G', '1:3');
        await page.keyboard.press('Enter');
        await waitFor('battle.asm:1');
        const tree = page.locator('.sidebar .monaco-list-row');
        let callers = [];
        for (let tries = 0; tries < 3 && !callers.some(r => /UpdatePlayer/.test(r)); tries++) {
            await page.keyboard.press('Shift+Alt+H');
            await tree.filter({ hasText: 'UpdatePlayer' }).first().waitFor({ state: 'visible', timeout: 10000 })
                .catch(() => undefined);
            callers = await tree.allInnerTexts().catch(() => []);
        }
        const heading = await page.locator('.sidebar .title').first().innerText().catch(() => '');
        check('Show Call Hierarchy lists the callers of a label', /callers of/i.test(heading) &&
              callers.some(r => /StartBattle/.test(r)) && callers.some(r => /UpdatePlayer/.test(r)),
              `${JSON.stringify(heading)} ${JSON.stringify(callers)}`);
        await page.keyboard.press('Escape');

        // Go to Address from the Command Palette: its input box, an address
        // typed, the label's line. The engine may still be starting: the
        // command again, a few times.
        const prompt = page.locator('.quick-input-widget', { hasText: 'ROM offset' });
        got = '';
        for (let tries = 0; tries < 4 && got !== 'player.asm:12'; tries++) {
            if (tries)
                await openFile('battle.asm');
            await quickInput('F1', 'quillmark: Go to Address');
            await page.locator('.quick-input-list .monaco-list-row', { hasText: 'Go to Address' }).first()
                .waitFor({ state: 'visible', timeout: 15000 });
            await page.keyboard.press('Enter');
            await prompt.waitFor({ state: 'visible', timeout: 15000 });
            await page.keyboard.type('01:4013');
            await page.keyboard.press('Enter');
            got = await waitFor('player.asm:12', 8000);
        }
        check('Go to Address asks for an address and goes to its label', got === 'player.asm:12', `at ${got}`);

        // Ctrl+T asked an address: VS Code's own filter keeps the label,
        // whose name holds the address as typed.
        await quickInput('Control+T', '02:4049');
        const symbol = page.locator('.quick-input-list .monaco-list-row', { hasText: 'PlayerSprite+$3' });
        const listed = await symbol.first().waitFor({ state: 'visible', timeout: 15000 }).then(() => true, () => false);
        check('Ctrl+T lists the label at an address', listed,
              JSON.stringify(await page.locator('.quick-input-list .monaco-list-row').allInnerTexts()));
        if (listed) {
            await page.keyboard.press('Enter');
            got = await waitFor('sprites.asm:1');
            check('Ctrl+T then Enter goes to the label at an address', got === 'sprites.asm:1', `at ${got}`);
        } else {
            await page.keyboard.press('Escape');
        }

        // A save builds (the project's quillmark.buildCommand replays a
        // message of rgblink's): the Problems panel (Ctrl+Shift+M) lists it
        // under the file of its innermost place.
        await openFile('copy.asm');
        // An edit, so that the save writes the file (a blank at the end of
        // its first line, a comment's).
        await page.locator('.monaco-editor .view-line').first().click();
        await page.keyboard.press('End');
        await page.keyboard.type(' ');
        await page.keyboard.press('Control+S');
        const problem = page.locator('.markers-panel', { hasText: 'Undefined symbol' });
        let listedProblem = false;
        for (let tries = 0; tries < 3 && !listedProblem; tries++) {
            await quickInput('F1', 'View: Focus on Problems View');
            await page.locator('.quick-input-list .monaco-list-row', { hasText: 'Focus on Problems View' }).first()
                .waitFor({ state: 'visible', timeout: 15000 }).catch(() => undefined);
            await page.keyboard.press('Enter');
            listedProblem = await problem.first().waitFor({ state: 'visible', timeout: 10000 }).then(() => true, () => false);
        }
        if (!listedProblem)
            await page.screenshot({ path: `${process.env.TMPDIR || '/tmp'}/quillmark-problems.png` }).catch(() => undefined);
        const panel = listedProblem ? await problem.first().innerText().catch(() => '') : '';
        check('a save builds, and the Problems panel lists the error at its file', listedProblem &&
              /copy\.asm/.test(panel) && /Undefined symbol `Nowhere`/.test(panel) && /rgblink/.test(panel),
              JSON.stringify(panel));
    } finally {
        await browser.close();
    }
}

main().then(() => {
    const failed = results.filter(r => r.startsWith('FAIL')).length;
    console.log(`${results.length - failed} of ${results.length} workbench checks passed`);
    process.exit(failed || results.length === 0 ? 1 : 0);
}, e => {
    console.log(`FAIL the workbench tests: ${e && e.stack ? e.stack : e}`);
    process.exit(1);
});
