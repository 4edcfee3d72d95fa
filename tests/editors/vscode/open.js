// Opens a code-server window in chromium and keeps it open until a file
// appears (the extension-host suite's results), so that the window's
// extension host runs: exits 0 once it is there, 1 after five minutes.
//
//   node open.js URL CHROMIUM FILE
'use strict';

const fs = require('fs');
const { launch, open } = require('./browser');

const [url, executablePath, file] = process.argv.slice(2);

async function main() {
    const browser = await launch(executablePath);
    try {
        const page = await open(browser, url);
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
