// The built page in the Chromium found on PATH (or $CHROMIUM), headless,
// served on 127.0.0.1: what the end-to-end test (e2e.mjs) and make bench
// (bench.mjs) both drive, and how they read what the page shows.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import process from 'node:process';

function findchromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], {encoding: 'utf8'}).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : path.normalize(name));
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// The page in PAGEDIR served and a browser started: {browser, url, close}, or
// a string saying why not.
export async function startpage(pagedir) {
  if (!pagedir || !fs.existsSync(path.join(pagedir, 'draxum.wasm'))) {
    return `no draxum.wasm in ${pagedir}`;
  }
  const executablePath = findchromium();
  if (!executablePath) {
    return "no chromium on PATH (set CHROMIUM to its path; 'make test-deps' installs it)";
  }
  const {chromium} = await import('playwright-core');
  const server = await serve(path.resolve(pagedir));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({executablePath, headless: true, args});
  const close = async () => {
    await browser.close();
    server.close();
  };
  return {browser, url, close};
}

// Milliseconds any one wait for the page may take before it counts as a hang.
export const HANG = 10000;

// A new page, loaded as far as the prompt. prepare runs in it before its own
// scripts.
export async function openpage(browser, url, prepare) {
  const page = await browser.newPage({viewport: {width: 800, height: 760}});
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  if (prepare) await page.addInitScript(prepare);
  await page.goto(url);
  await page.waitForFunction(
      () => document.getElementById('panel').textContent.endsWith('PRESS A KEY TO BEGIN'),
      null, {timeout: 2 * HANG, polling: 10});
  const toprompt = await page.evaluate(() => performance.now());
  return {page, errors, toprompt};
}

export const paneltext = (page) =>
  page.evaluate(() => document.getElementById('panel').textContent);
export const statustext = (page) =>
  page.evaluate(() => document.getElementById('status').textContent);

// Every canvas pixel by colour ({rgb: count}), and how far the lit ones span.
export function canvascolours(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const counts = {};
    let minx = canvas.width, maxx = -1, miny = canvas.height, maxy = -1;
    for (let i = 0; i < data.length; i += 4) {
      const rgb = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      counts[rgb] = (counts[rgb] || 0) + 1;
      if (rgb !== 0) {
        const p = i / 4, x = p % canvas.width, y = Math.floor(p / canvas.width);
        minx = Math.min(minx, x), maxx = Math.max(maxx, x);
        miny = Math.min(miny, y), maxy = Math.max(maxy, y);
      }
    }
    return {counts, spanx: maxx - minx + 1, spany: maxy - miny + 1};
  });
}

// A stretch of about ms milliseconds of the running program: its frames (its
// screen version goes up once a line, two lines a frame), the pictures the
// canvas took, the browser's animation frames, and the burst: of the times
// between two animation frames, the one in which the program drew the most
// frames a millisecond.
export function stretch(page, ms) {
  return page.evaluate(async (ms) => {
    const version = () => Module._webscreenversion();
    const shown = () => (Module.webcanvas ? Module.webcanvas.shown : 0);
    let ticks = 0, counting = true, lastv = version(), lastt = performance.now();
    let burst = {frames: 0, ms: 1};
    const tick = () => {
      if (!counting) return;
      ticks++;
      const v = version(), t = performance.now();
      const frames = (v - lastv) / 2;
      if (frames * burst.ms > burst.frames * (t - lastt)) burst = {frames, ms: t - lastt};
      lastv = v, lastt = t;
      requestAnimationFrame(tick);
    };
    const v0 = version(), s0 = shown(), t0 = performance.now();
    requestAnimationFrame(tick);
    await new Promise((resolve) => setTimeout(resolve, ms));
    const v1 = version(), s1 = shown(), t1 = performance.now();
    counting = false;
    const seconds = (t1 - t0) / 1000;
    return {
      seconds,
      frames: (v1 - v0) / 2,
      shown: s1 - s0,
      ticks,
      burst,
      fps: (v1 - v0) / 2 / seconds,
      pictures: (s1 - s0) / seconds,
      animationframes: ticks / seconds,
    };
  }, ms);
}
