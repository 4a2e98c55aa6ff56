// The page end to end, as a person uses it, in the Chromium found on PATH
// (or $CHROMIUM), headless. Serves the built page (index.html, page.js,
// draxum.js, draxum.wasm) on 127.0.0.1 and checks: the banner and the prompt
// in the panel, a black screen until a key, the lines in palette colours
// after it, the speed keys' pauses, Esc ending the program and the page
// saying so, and the failure path of a browser without a 2D canvas.
//
//   node e2e.mjs PAGEDIR [SCREENSHOT.png]
//
// Exits 0 when every case passed, 1 when one failed or could not run.
import fs from 'node:fs';
import process from 'node:process';

import {HANG, canvascolours, openpage, paneltext, startpage, statustext, stretch} from './page.mjs';

const TIMELIMIT = 150000; // ms for the whole run, whatever hangs
const CASELIMIT = 60000;  // ms for one case: a page that froze fails its case

const BANNER = new RegExp(
    '^\\nDRAXUM - A VGA Demonstration Of Bouncing Lines\\n' +
    '\\n[^\\n]+\\n' + // the credit line, in whatever words
    '\\nWHILE RUNNING \\[1\\]-FASTEST \\[0\\]-SLOWEST \\{DISPLAY SPEED\\}\\n' +
    '\\nPRESS A KEY TO BEGIN$');
const NOTINITIALIZED = "\nBGI Error: Graphics not initialized (use 'initgraph')\n\n";

// The standard 16-colour palette, as the canvas must show it.
const PALETTE = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];

const check = (ok, what) => {
  if (!ok) throw new Error(what);
};

const ended = (page, code) =>
  page.waitForFunction((code) => document.body.dataset.exitstatus === code, String(code),
                       {timeout: HANG});

const PAUSE1 = 1, PAUSE5 = 19, PAUSE0 = 64; // ms, the speed table's rows for '1', '5' and '0'
const WINDOW = 1000; // ms a stretch of frames at a pause
const QUIET = 300;   // ms the screen is watched for anything drawn before a key

// Most frames that fit a stretch of ms milliseconds at a pause: the first may
// come at once, each after it one pause later. A busy machine only draws fewer.
const mostframes = (ms, pause) => Math.floor(ms / pause) + 1;

// The canvas takes at most one picture a browser frame, however fast the
// program draws (one more for the stretch's edges).
const oncepertick = (r, when) =>
  check(r.shown <= r.ticks + 1, `${when}: ${r.shown} pictures in ${r.ticks} animation frames`);

const describe = (r) => `${r.frames} frames, ${r.shown} pictures and ${r.ticks} animation ` +
  `frames in ${r.seconds.toFixed(2)} s; at most ${r.burst.frames} frames in ` +
  `${r.burst.ms.toFixed(1)} ms between two animation frames`;

// Stretches of ms until one holds(stretch), each checked on the way; that
// one. Fails after HANG.
async function waitstretch(page, what, ms, holds, checkeach) {
  const end = Date.now() + HANG;
  for (;;) {
    const r = await stretch(page, ms);
    checkeach(r);
    if (holds(r)) return r;
    if (Date.now() > end) throw new Error(`no stretch ${what} in ${HANG / 1000} s: ${describe(r)}`);
  }
}

// After a speed key: a stretch begun before the program took it (once a
// frame, later on a busy machine) may hold frames at the old speed; once it
// has, no stretch holds more than the pause allows, so a pause cut short
// never gets here. Then the frames still come.
async function paused(page, key, pause) {
  await page.keyboard.press(key);
  const r = await waitstretch(page, `as slow as ${pause} ms pauses after ${key}`, WINDOW,
                              (r) => r.frames <= mostframes(r.seconds * 1000, pause),
                              (r) => oncepertick(r, `after ${key}`));
  const version = await page.evaluate(() => Module._webscreenversion());
  await page.waitForFunction((v) => Module._webscreenversion() >= v + 2, version,
                             {timeout: HANG});
  return r;
}

// Canvas reads until holds(colours); every one in palette colours only.
async function waitcanvas(page, what, holds) {
  const end = Date.now() + HANG;
  for (;;) {
    const lit = await canvascolours(page);
    const strays = Object.keys(lit.counts).map(Number).filter((c) => !PALETTE.includes(c));
    check(strays.length === 0, `colours outside the palette: ${strays.map((c) => c.toString(16))}`);
    if (holds(lit)) return lit;
    if (Date.now() > end) {
      throw new Error(`the canvas never showed ${what}: ${JSON.stringify(lit).slice(0, 300)}`);
    }
    await page.waitForTimeout(50);
  }
}

const CASES = {
  async 'banner, black screen, lines, speed keys, Esc'(browser, url, out) {
    const {page, errors, toprompt} = await openpage(browser, url);
    out.loadtoprompt = toprompt;

    const banner = await paneltext(page);
    check(BANNER.test(banner), `panel shows ${JSON.stringify(banner)}`);

    // Nothing to wait for here: a while with nothing drawn.
    await page.waitForTimeout(QUIET);
    const before = await canvascolours(page);
    check(before.counts[0] === 640 * 480, 'the screen is not all black before a key');

    await page.keyboard.press('x');
    await page.waitForFunction(() => Module.webcanvas && Module.webcanvas.shown > 0, null,
                               {timeout: HANG});
    // No pause at all: between two animation frames the program draws more
    // frames than even the shortest pause would let it, and the page goes on
    // taking animation frames and pictures meanwhile (a program that never
    // gave the browser its turn would freeze it).
    out.fullspeed = await waitstretch(
        page, 'at full speed', WINDOW / 2,
        (r) => r.burst.frames > mostframes(r.burst.ms, PAUSE1) && r.ticks >= 3 && r.shown >= 3,
        (r) => oncepertick(r, 'full speed'));

    // Two lines bouncing edge to edge in changing colours, trails kept.
    await waitcanvas(page, 'three lit colours from edge to edge', (lit) =>
      Object.keys(lit.counts).filter((c) => Number(c) !== 0).length >= 3 &&
        lit.spanx >= 600 && lit.spany >= 440);
    if (out.screenshot) {
      const shot = await page.screenshot();
      fs.writeFileSync(out.screenshot, shot);
    }

    out.pause19 = await paused(page, '5', PAUSE5);
    out.pause64 = await paused(page, '0', PAUSE0);

    await page.keyboard.press('Escape');
    await ended(page, 0);
    const said = await statustext(page);
    check(/The demo ended/.test(said), `the page says ${JSON.stringify(said)}`);
    const after = await canvascolours(page);
    check(after.counts[0] === 640 * 480, 'the picture stays after the end');
    check(errors.length === 0, `page errors: ${errors}`);

    // Start again: the page loads anew and the banner comes back.
    await page.getByRole('button', {name: 'Start again'}).click();
    await page.waitForFunction(
        () => document.getElementById('panel').textContent.endsWith('PRESS A KEY TO BEGIN') &&
            !document.body.dataset.exitstatus,
        null, {timeout: 2 * HANG});
    await page.close();
  },

  async 'Esc as the start key: graphics opens and closes, nothing drawn'(browser, url) {
    const {page, errors} = await openpage(browser, url);
    await page.keyboard.press('Escape');
    await ended(page, 0);
    const after = await canvascolours(page);
    check(after.counts[0] === 640 * 480, 'something was drawn');
    check(errors.length === 0, `page errors: ${errors}`);
    await page.close();
  },

  async 'no 2D canvas: the error in the panel, exit status 255'(browser, url) {
    const nocanvas = () => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === '2d' ? null : original.call(this, kind, ...rest);
      };
    };
    const {page, errors} = await openpage(browser, url, nocanvas);
    await page.keyboard.press('Enter');
    await ended(page, 255);
    const text = await paneltext(page);
    check(text.endsWith('PRESS A KEY TO BEGIN' + NOTINITIALIZED),
          `panel ends ${JSON.stringify(text.slice(-80))}`);
    const said = await statustext(page);
    check(/exit status 255/.test(said), `the page says ${JSON.stringify(said)}`);
    check(errors.length === 0, `page errors: ${errors}`);
    await page.close();
  },
};

async function main() {
  const [pagedir, screenshot] = process.argv.slice(2);
  const started = await startpage(pagedir);
  if (typeof started === 'string') {
    console.error(`usage: node e2e.mjs PAGEDIR [SCREENSHOT.png]: ${started}`);
    return 1;
  }
  const {browser, url, close} = started;

  let passed = 0, failed = 0;
  const out = {screenshot};
  try {
    for (const [name, run] of Object.entries(CASES)) {
      let timer;
      const limit = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no result in ${CASELIMIT / 1000} s`)), CASELIMIT);
      });
      try {
        await Promise.race([run(browser, url, out), limit]);
        console.log(`ok   ${name}`);
        passed++;
      } catch (e) {
        console.log(`FAIL ${name}: ${e.message}`);
        failed++;
      } finally {
        clearTimeout(timer);
      }
    }
  } finally {
    await close();
  }
  // What this run saw, for the log; make bench measures these properly.
  if (out.loadtoprompt) console.log(`load to prompt: ${out.loadtoprompt.toFixed(0)} ms`);
  for (const [name, r] of [['full speed', out.fullspeed], ['after 5 (19 ms)', out.pause19],
                           ['after 0 (64 ms)', out.pause64]]) {
    if (r) console.log(`${name}: ${describe(r)}`);
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed ? 1 : 0;
}

setTimeout(() => {
  console.log(`FAIL: no result in ${TIMELIMIT / 1000} s`);
  process.exit(1);
}, TIMELIMIT);

process.exit(await main());
