// The page's frame loop at framedelay 0 in headless Chromium, for make bench.
// Rounds on request, so the suite can run the native loop between them:
//
//   node webpage.mjs PAGEDIR
//
// says "ready", then for every line "round SETTLEMS COUNTMS" on standard input
// opens the page afresh, starts the demo, lets it run SETTLEMS (the engine
// compiles the hot code meanwhile), counts frames over COUNTMS, ends it with
// Esc and prints one line: fps=... frames=... seconds=... pictures=...
// Standard input ending ends it.
import path from 'node:path';
import process from 'node:process';
import readline from 'node:readline';

import {findchromium, launchbrowser, serve} from '../web/test/browser.mjs';

const PROMPT = 'PRESS A KEY TO BEGIN';
const WAITMS = 20000; // for the page to load, start or end; a hang guard

async function round(browser, url, settlems, countms) {
  const page = await browser.newPage({viewport: {width: 1280, height: 800}});
  try {
    await page.goto(url);
    await page.waitForFunction(
        (prompt) => document.getElementById('panel').textContent.endsWith(prompt), PROMPT,
        {timeout: WAITMS});
    await page.keyboard.press('Space');
    await page.waitForFunction(() => Module.webcanvas && Module.webcanvas.shown > 0, null,
                               {timeout: WAITMS});
    await page.waitForTimeout(settlems);
    // Two lines a frame, each bumping the screen's version once.
    const r = await page.evaluate(async (ms) => {
      const v0 = Module._webscreenversion(), s0 = Module.webcanvas.shown, t0 = performance.now();
      await new Promise((resolve) => setTimeout(resolve, ms));
      const v1 = Module._webscreenversion(), s1 = Module.webcanvas.shown, t1 = performance.now();
      return {frames: (v1 - v0) / 2, pictures: s1 - s0, seconds: (t1 - t0) / 1000};
    }, countms);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.body.dataset.exitstatus === '0', null,
                               {timeout: WAITMS});
    return `fps=${(r.frames / r.seconds).toFixed(0)} frames=${r.frames} ` +
           `seconds=${r.seconds.toFixed(3)} pictures=${r.pictures}`;
  } finally {
    await page.close();
  }
}

async function main() {
  const pagedir = process.argv[2];
  const executablePath = findchromium();
  if (!pagedir || !executablePath) {
    console.error('usage: node webpage.mjs PAGEDIR (and a chromium on PATH or in $CHROMIUM)');
    return 2;
  }
  const server = await serve(path.resolve(pagedir));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchbrowser(executablePath);
  try {
    console.log('ready');
    for await (const line of readline.createInterface({input: process.stdin})) {
      const [word, settle, count] = line.trim().split(/\s+/);
      if (word !== 'round') continue;
      console.log(await round(browser, url, Number(settle), Number(count)));
    }
  } finally {
    await browser.close();
    server.close();
  }
  return 0;
}

process.exit(await main());
