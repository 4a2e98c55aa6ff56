// make bench's look at the page: how fast the program runs in the browser at
// full speed, after "5" (19 ms) and after "0" (64 ms), and how often the page
// gets its animation frames and the canvas its pictures meanwhile. Several
// stretches at each, one JSON line a setting on standard output.
//
//   node bench.mjs PAGEDIR [STRETCHES] [MS]
import process from 'node:process';

import {HANG, openpage, startpage, stretch} from './page.mjs';

// The key, and how long to let its pause settle before the stretches count.
const SETTINGS = [['full', 'x', 500], ['5', '5', 300], ['0', '0', 300]];

async function main() {
  const [pagedir, stretches = '5', ms = '1000'] = process.argv.slice(2);
  const started = await startpage(pagedir);
  if (typeof started === 'string') {
    console.error(`usage: node bench.mjs PAGEDIR [STRETCHES] [MS]: ${started}`);
    return 1;
  }
  const {browser, url, close} = started;
  try {
    const {page, toprompt} = await openpage(browser, url);
    console.log(JSON.stringify({setting: 'load', toprompt}));
    for (const [setting, key, settle] of SETTINGS) {
      await page.keyboard.press(key);
      await page.waitForTimeout(settle);
      const runs = [];
      for (let i = 0; i < Number(stretches); i++) runs.push(await stretch(page, Number(ms)));
      console.log(JSON.stringify({setting, runs}));
    }
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.body.dataset.exitstatus === '0', null,
                               {timeout: HANG});
  } finally {
    await close();
  }
  return 0;
}

process.exit(await main());
