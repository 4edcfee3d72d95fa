// Opens a code-server window in chromium and keeps it open until a file
// appears (the extension-host suite's results), so that the window's
// extension host runs: exits 0 once it is there, 1 after five minutes.
//
//   node open.js URL CHROMIUM FILE
'use strict';

const fs = require('fs');
const { chromium } = require('playwright-core');

const [url, executablePath, file] = process.argv.slice(2);

async function main() {
    const browser = await chromium.launch({
        executablePath,
        headless: true,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
    try {
        const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
        // The server may still be starting.
        for (let tries = 0; ; tries++) {
            try {
                await page.goto(url);
                break;
            } catch (e) {
                if (tries > 100)
                    throw e;
                await page.waitForTimeout(300);
            }
        }
        for (const end = Date.now() + 300000; Date.now() < end; await page.waitForTimeout(500))
            if (fs.existsSync(file))
                return 0;
        return 1;
    } finally {
        await browser.close();
    }
}

main().then(code => process.exit(code), e => {
    console.log(`open.js: ${e && e.stack ? e.stack : e}`);
    process.exit(1);
});
