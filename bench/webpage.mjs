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
import process from 'node:process';
import readline from 'node:readline';

import {startpage} from '../web/test/page.mjs';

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
  const started = await startpage(process.argv[2]);
  if (typeof started === 'string') {
    console.error(`usage: node webpage.mjs PAGEDIR: ${started}`);
    return 2;
  }
  const {browser, url, close} = started;
  try {
    console.log('ready');
    for await (const line of readline.createInterface({input: process.stdin})) {
      const [word, settle, count] = line.trim().split(/\s+/);
      if (word !== 'round') continue;
      console.log(await round(browser, url, Number(settle), Number(count)));
    }
  } finally {
    await close();
  }
  return 0;
}

process.exit(await main());
