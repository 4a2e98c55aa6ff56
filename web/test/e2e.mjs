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
import path from 'node:path';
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

  async "the page's icons are the program's"(browser, url) {
    const {page, errors} = await openpage(browser, url);
    const icons = await page.evaluate(async () => {
      const links = [...document.querySelectorAll('link[rel=icon]')];
      return Promise.all(links.map(async (l) => {
        const r = await fetch(l.href);
        return {sizes: l.sizes.value, status: r.status,
                bytes: [...new Uint8Array(await r.arrayBuffer())]};
      }));
    });
    check(icons.length === 2, `${icons.length} icons on the page`);
    for (const icon of icons) {
      const size = icon.sizes.split('x')[0];
      const want = fs.readFileSync(new URL(`../../packaging/icons/${size}.png`, import.meta.url));
      check(icon.status === 200, `the ${icon.sizes} icon: status ${icon.status}`);
      check(Buffer.from(icon.bytes).equals(want), `the ${icon.sizes} icon is not ${size}.png`);
    }
    check(errors.length === 0, `page errors: ${errors}`);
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

// ---- any screen, touch, a file ----

// What a person would see of the page: the viewport, the canvas and the
// on-screen keys as boxes in CSS pixels, and a box for each line of the
// panel's text as laid out.
function layout(page) {
  return page.evaluate(() => {
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return {x: r.left, y: r.top, w: r.width, h: r.height};
    };
    const panel = document.getElementById('panel');
    const canvas = document.getElementById('screen');
    const keys = document.getElementById('keys');
    const text = document.createRange();
    text.selectNodeContents(panel);
    return {
      vw: document.documentElement.clientWidth,
      vh: window.innerHeight,
      innerwidth: window.innerWidth,
      scrollwidth: document.documentElement.scrollWidth,
      canvas: box(canvas),
      rendering: getComputedStyle(canvas).imageRendering,
      lines: [...text.getClientRects()].filter((r) => r.width > 0).map((r) => ({
        x: r.left, y: r.top, w: r.width, h: r.height})),
      panelclipped: panel.scrollHeight > panel.clientHeight + 1 ||
          panel.scrollWidth > panel.clientWidth + 1,
      keys: keys.offsetHeight > 0 ? [...keys.querySelectorAll('button')].map(box) : [],
    };
  });
}

const within = (b, l) =>
  b.x >= -0.5 && b.y >= -0.5 && b.x + b.w <= l.vw + 0.5 && b.y + b.h <= l.vh + 0.5;
const showbox = (b) => `${b.w.toFixed(1)}x${b.h.toFixed(1)} at ${b.x.toFixed(1)},${b.y.toFixed(1)}`;

// Everything in view and nothing cut, at the scale the viewport allows: a
// whole number of CSS pixels a screen pixel, or below 1 to fit a narrow one.
function checklayout(l, view, when) {
  check(l.innerwidth === view.width && l.scrollwidth <= l.vw,
        `${when}: laid out ${l.scrollwidth} px wide in a ${view.width} px viewport`);
  check(within(l.canvas, l), `${when}: the canvas is ${showbox(l.canvas)} in ${l.vw}x${l.vh}`);
  check(Math.abs(l.canvas.w * 3 - l.canvas.h * 4) < 1,
        `${when}: the canvas is ${showbox(l.canvas)}, not 4:3`);
  check(l.rendering === 'pixelated', `${when}: the canvas is scaled ${l.rendering}`);
  const scale = l.canvas.w / 640;
  if (view.scale) {
    check(scale === view.scale, `${when}: scale ${scale}, should be ${view.scale}`);
  } else {
    check(scale < 1 && l.canvas.w >= view.spans * l.vw, `${when}: the canvas is ` +
          `${showbox(l.canvas)} in a ${l.vw} px viewport: it should be scaled down to fit`);
  }
  check(l.lines.length >= 4, `${when}: only ${l.lines.length} lines of text in the panel`);
  const cut = l.lines.filter((r) => !within(r, l));
  check(cut.length === 0 && !l.panelclipped,
        `${when}: the panel's text is cut: ${cut.map(showbox).join(', ') || 'it overflows'}`);
  check(l.keys.length === (view.touch ? 11 : 0),
        `${when}: ${l.keys.length} on-screen keys on a ${view.touch ? 'touch' : 'desktop'} screen`);
  const cutkeys = l.keys.filter((b) => !within(b, l));
  check(cutkeys.length === 0, `${when}: keys out of view: ${cutkeys.map(showbox).join(', ')}`);
}

// A context of the viewport's size, with touch where the view has it.
async function openat(browser, url, view) {
  const context = await browser.newContext({
    viewport: {width: view.width, height: view.height},
    deviceScaleFactor: view.dpr,
    hasTouch: view.touch,
    isMobile: view.touch,
  });
  const opened = await openpage(context, url);
  return {context, ...opened};
}

const started = (page) =>
  page.waitForFunction(() => Module.webcanvas && Module.webcanvas.shown > 0, null,
                       {timeout: 10000});

// Frames drawn so far, from the screen's version (two lines a frame).
const framesnow = (page) => page.evaluate(() => Module._webscreenversion() / 2);

// Waits until the program has drawn n more frames than at start.
const framespast = (page, start, n) =>
  page.waitForFunction((want) => Module._webscreenversion() / 2 >= want, start + n,
                       {timeout: 10000});

// A phone held upright and on its side, a laptop and a large monitor;
// started by a tap, a click on the screen and a key. A scale of 0: scaled
// down to fit, spanning at least that share of the viewport's width.
const VIEWS = [
  {name: '390x844', width: 390, height: 844, dpr: 3, touch: true, scale: 0, spans: 0.9,
   start: (page) => page.tap('#screen')},
  {name: '844x390', width: 844, height: 390, dpr: 3, touch: true, scale: 0, spans: 0.4,
   start: (page) => page.tap('#panel')},
  {name: '1280x800', width: 1280, height: 800, dpr: 1, touch: false, scale: 1,
   start: (page) => page.click('#screen')},
  {name: '2560x1440', width: 2560, height: 1440, dpr: 1, touch: false, scale: 2,
   start: (page) => page.keyboard.press('Enter')},
];

const shotpath = (out, name) => out.screenshot && out.screenshot.replace(/\.png$/, `-${name}.png`);

Object.assign(CASES, {
  async 'any screen: all in view at 390x844, 844x390, 1280x800, 2560x1440'(browser, url, out) {
    for (const view of VIEWS) {
      const {context, page, errors} = await openat(browser, url, view);
      checklayout(await layout(page), view, `${view.name} at the prompt`);
      await view.start(page);
      await started(page);
      checklayout(await layout(page), view, `${view.name} running`);
      if (shotpath(out, view.name)) await page.screenshot({path: shotpath(out, view.name)});
      await page.keyboard.press('Escape');
      await ended(page, 0);
      checklayout(await layout(page), view, `${view.name} after the end`);
      check(errors.length === 0, `${view.name}: page errors: ${errors}`);
      await context.close();
    }
  },

  async 'touch: a tap starts it, its keys type the keyboard\'s, Esc ends it'(browser, url) {
    const {context, page, errors} = await openat(browser, url, VIEWS[0]);
    // What reaches the program's key path, as DOM key and code names.
    await page.evaluate(() => {
      // The runtime swaps its export in on the first call; a call with no key
      // does that, and nothing else.
      Module._webkeydown(0, 0, 0);
      const real = Module._webkeydown;
      const text = (at) => {
        let s = '';
        for (; Module.HEAPU8[at]; at++) s += String.fromCharCode(Module.HEAPU8[at]);
        return s;
      };
      window.posted = [];
      Module._webkeydown = (key, code, mods) => {
        window.posted.push([text(key), text(code), mods]);
        return real(key, code, mods);
      };
    });
    const posted = () => page.evaluate(() => window.posted.splice(0));

    await page.tap('#panel');
    await started(page);
    check(JSON.stringify(await posted()) === JSON.stringify([[' ', 'Space', 0]]),
          'a tap is not one Space key');

    // At full speed the program draws many frames between two pictures.
    const shown0 = await page.evaluate(() => Module.webcanvas.shown);
    const frames0 = await framesnow(page);
    await page.waitForFunction((s) => Module.webcanvas.shown >= s + 5, shown0, {timeout: 10000});
    const fast = (await framesnow(page) - frames0) /
                 (await page.evaluate(() => Module.webcanvas.shown) - shown0);
    check(fast >= 16, `only ${fast.toFixed(1)} frames a picture at full speed`);
    // Tapping the screen while it runs is not a key.
    await page.tap('#screen');
    check((await posted()).length === 0, 'a tap while running reached the program');

    // Each button passes what the keyboard passes for its key; the keyboard's
    // own presses are recorded the same way. The focus stays where it was.
    const labels = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'Esc'];
    const keyboard = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'Escape'];
    const focused = () => page.evaluate(() => document.activeElement.tagName);
    for (let i = 0; i < labels.length - 1; i++) {
      await page.keyboard.press(keyboard[i]);
      const typed = await posted();
      await page.getByRole('button', {name: labels[i], exact: true}).tap();
      const tapped = await posted();
      check(typed.length === 1 && JSON.stringify(tapped) === JSON.stringify(typed),
            `button ${labels[i]} passed ${JSON.stringify(tapped)}, ` +
                `the key ${JSON.stringify(typed)}`);
      check(await focused() === 'BODY', `button ${labels[i]} took the focus`);
    }

    // The last digit was 0: a 64 ms pause from the frame after it was read.
    // However slow the machine, no more frames than that fit a stretch of time.
    const frames1 = await framesnow(page);
    await framespast(page, frames1, 2);
    const r = await page.evaluate(async () => {
      const f0 = Module._webscreenversion() / 2, t0 = performance.now();
      await new Promise((resolve) => setTimeout(resolve, 800));
      return {frames: Module._webscreenversion() / 2 - f0, ms: performance.now() - t0};
    });
    check(r.frames <= Math.floor(r.ms / PAUSE0) + 1,
          `${r.frames} frames in ${r.ms.toFixed(0)} ms after the 0 button: no pause`);
    // And it still runs.
    await framespast(page, await framesnow(page), 2);

    await page.getByRole('button', {name: 'Esc', exact: true}).tap();
    check(JSON.stringify(await posted()) === JSON.stringify([['Escape', 'Escape', 0]]),
          'the Esc button is not the Esc key');
    await ended(page, 0);
    check(/The demo ended \(exit status 0\)/.test(await statustext(page)),
          `the page says ${JSON.stringify(await statustext(page))}`);
    check(await page.evaluate(() => [...document.querySelectorAll('#keys button')]
                                        .every((b) => b.disabled)),
          'the on-screen keys can still be pressed after the end');
    check(errors.length === 0, `page errors: ${errors}`);
    await context.close();
  },

  async 'opened as a file: it says to serve it, and how'(browser) {
    const index = path.join(path.resolve(process.argv[2]), 'index.html');
    const page = await browser.newPage({viewport: {width: 390, height: 844}});
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    const fetched = [];
    page.on('request', (r) => fetched.push(r.url()));
    await page.goto(`file://${index}`);
    await page.waitForFunction(() => document.body.dataset.exitstatus === 'unserved', null,
                               {timeout: 10000});
    const said = await statustext(page);
    check(/served/.test(said) && said.includes('make serve-web') &&
              said.includes('python3 -m http.server'),
          `the page says ${JSON.stringify(said)}`);
    const status = await page.evaluate(() => {
      const r = document.getElementById('status').getBoundingClientRect();
      return {x: r.left, y: r.top, w: r.width, h: r.height};
    });
    check(within(status, {vw: 390, vh: 844}), `the message is ${showbox(status)}`);
    check(!fetched.some((u) => /draxum\.(js|wasm)$/.test(u)), `fetched ${fetched}`);
    check(errors.length === 0, `page errors: ${errors}`);
    await page.close();
  },
});

// ---- Esc behind a backlog of keys ----

// At the slowest speed the program takes a key a frame, some 15 a second.
// Keys typed faster wait in a buffer of 15, the rest dropped, and a typed Esc
// goes ahead of them: after 400 keys, or a key held down for 400 repeats,
// Esc still ends the demo after the frame in which it came (HANG is a
// hang's guard: a queue of 256 in front of Esc lost it).
Object.assign(CASES, {
  async 'Esc behind 400 keys, and behind a held key, ends it'(browser, url) {
    for (const how of ['typed', 'held']) {
      const {page, errors} = await openpage(browser, url);
      await page.keyboard.press('x');
      await page.waitForFunction(() => Module.webcanvas && Module.webcanvas.shown > 0, null,
                                 {timeout: HANG});
      await paused(page, '0', PAUSE0);
      if (how === 'typed') {
        for (let i = 0; i < 400; i++) await page.keyboard.press('x');
      } else {
        // A key already down goes down again as a repeat.
        for (let i = 0; i < 400; i++) await page.keyboard.down('x');
        await page.keyboard.up('x');
      }
      await page.keyboard.press('Escape');
      await ended(page, 0);
      check(errors.length === 0, `${how}: page errors: ${errors}`);
      await page.close();
    }
  },
});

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
