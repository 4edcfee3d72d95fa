// What the workbench scripts share: Debian's chromium started headless for
// Playwright, and a page opened on code-server, which may still be
// starting.
'use strict';

const { chromium } = require('playwright-core');

async function launch(executablePath) {
    return chromium.launch({
        executablePath,
        headless: true,
        // The machine may have no network: nothing is fetched in the
        // background, which would only fail.
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
}

async function open(browser, url) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
    for (let tries = 0; ; tries++) {
        try {
            await page.goto(url);
            return page;
        } catch (e) {
            if (tries > 100)
                throw e;
            await page.waitForTimeout(300);
        }
    }
}

module.exports = { launch, open };
