// The page around the program: the panel its text goes to, the canvas its
// screen goes to, the keys it is given, and what the page says when it ends.
// The program itself (draxum.js and draxum.wasm) finds all of it on Module.
'use strict';

(() => {
  const SCREENW = 640;
  const SCREENH = 480;
  const MARGIN = 16; // CSS pixels kept free beside the screen
  const CTRL = 1, ALT = 2, META = 4; // as the program's web keys read them
  // A phone on its side: the panel stands beside the screen (index.html).
  const SIDEBYSIDE = '(orientation: landscape) and (max-height: 560px)';

  const panel = document.getElementById('panel');
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const keys = document.getElementById('keys');
  const status = document.getElementById('status');

  let text = '';
  const decoders = new Map();
  let running = false;
  let over = false;

  // The screen at the largest whole number of device pixels per screen pixel
  // that fits the room left to it, as long as that is at least a CSS pixel's
  // worth; where even that does not fit (a phone, a narrow window), scaled
  // down to fit, still nearest-neighbour. Runs again whenever the room may
  // have changed: a resize, more text in the panel, the status line.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const beside = window.matchMedia(SIDEBYSIDE).matches;
    const roomw = stage.clientWidth - MARGIN;
    if (!beside) panel.style.width = `${Math.max(0, Math.min(SCREENW, roomw))}px`;
    else panel.style.width = '';
    const top = canvas.getBoundingClientRect().top + window.scrollY;
    const roomh = window.innerHeight - top - keys.offsetHeight - status.offsetHeight - MARGIN / 2;
    const whole = Math.floor(Math.min(roomw * dpr / SCREENW, roomh * dpr / SCREENH));
    let width;
    if (whole >= 1 && whole >= Math.floor(dpr)) {
      width = SCREENW * whole / dpr;
    } else {
      const fits = Math.max(0, Math.min(roomw, roomh * SCREENW / SCREENH));
      width = Math.floor(fits * dpr) / dpr;
    }
    canvas.style.width = `${width}px`;
    canvas.style.height = `${width * SCREENH / SCREENW}px`;
    // A wider panel wraps less and only gets shorter, so the screen still fits.
    if (!beside && width > SCREENW) panel.style.width = `${width}px`;
  }

  // Standard output and error, byte for byte, as a console shows them.
  function write(fd, bytes) {
    if (!decoders.has(fd)) decoders.set(fd, new TextDecoder());
    text += decoders.get(fd).decode(bytes, {stream: true});
    panel.textContent = text;
    panel.scrollTop = panel.scrollHeight;
    fit();
  }

  // A string on the C stack, for the length of one call.
  function cstring(s) {
    const size = Module.lengthBytesUTF8(s) + 1;
    const at = Module.stackAlloc(size);
    Module.stringToUTF8(s, at, size);
    return at;
  }

  // The one way a key reaches the program, whatever gave it: the DOM's key
  // and code names and the modifier bits. True when the program took it.
  function post(key, code, mods) {
    if (!running) return false;
    const stack = Module.stackSave();
    const taken = Module._webkeydown(cstring(key), cstring(code), mods);
    Module.stackRestore(stack);
    return taken !== 0;
  }

  function keydown(event) {
    if (!running || event.isComposing) return;
    const mods = (event.ctrlKey ? CTRL : 0) | (event.altKey ? ALT : 0) |
                 (event.metaKey ? META : 0);
    if (post(event.key, event.code, mods)) event.preventDefault();
  }

  // A tap (or a click) anywhere but on a button, while the program waits for
  // its start key, is that key: Space. Once graphics is up it is nothing, and
  // so is the click that ends selecting the banner's text.
  function tap(event) {
    if (event.target.closest('button') || Module.webcanvas) return;
    if (String(window.getSelection())) return;
    post(' ', 'Space', 0);
  }

  // The on-screen keys type what the keyboard's would. Pressing one leaves
  // the focus where it was, so Enter or Space never presses it again.
  function setupkeys() {
    const touch = window.matchMedia('(pointer: coarse)').matches ||
                  navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
    document.body.classList.toggle('touch', touch);
    for (const button of keys.querySelectorAll('button')) {
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => post(button.dataset.key, button.dataset.code, 0));
    }
  }

  function say(message, withrestart) {
    status.textContent = message;
    if (withrestart) {
      const again = document.createElement('button');
      again.textContent = 'Start again';
      again.addEventListener('click', () => location.reload());
      status.append(again);
      again.focus();
    }
    fit();
  }

  // Over: the on-screen keys have nothing left to press.
  function stop() {
    over = true;
    running = false;
    for (const button of keys.querySelectorAll('button')) button.disabled = true;
  }

  function end(code) {
    if (over) return;
    stop();
    document.body.dataset.exitstatus = String(code);
    say(`The demo ended (exit status ${code}).`, true);
  }

  function failed(what) {
    if (over) return;
    stop();
    document.body.dataset.exitstatus = 'failed';
    say(`The demo could not run: ${what}`, true);
  }

  const isexit = (e) => e && e.name === 'ExitStatus';

  // main may sleep, so it runs as an async call; returning from it still has
  // to end the program as a return from main does.
  function start() {
    running = true;
    status.textContent = '';
    fit();
    Module.ccall('main', 'number', [], [], {async: true}).then(
        (code) => {
          try {
            Module._webexit(code);
          } catch (e) {
            if (!isexit(e)) throw e;
          }
          end(code);
        },
        (e) => (isexit(e) ? end(e.status) : failed(e)));
  }

  // Opened as a file, the browser refuses to fetch the program's WebAssembly:
  // say how to serve it instead of loading it.
  function servedonly() {
    stop();
    document.body.dataset.exitstatus = 'unserved';
    status.innerHTML =
        'This page must be served over HTTP: browsers will not load its program from a ' +
        'file. In the source tree run <code>make serve-web</code> and open ' +
        'http://127.0.0.1:8000/, or run <code>python3 -m http.server</code> in this ' +
        'page\'s folder and open http://localhost:8000/.';
    fit();
  }

  const context = canvas.getContext('2d');
  if (context) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, SCREENW, SCREENH);
  }
  setupkeys();
  fit();
  window.addEventListener('resize', fit);
  window.addEventListener('keydown', keydown);
  document.addEventListener('click', tap);

  window.Module = {
    canvas: canvas,
    noInitialRun: true,
    webwrite: write,
    onRuntimeInitialized: start,
    onExit: end,
    onAbort: (what) => failed(what),
  };

  if (location.protocol === 'file:') {
    servedonly();
  } else {
    const program = document.createElement('script');
    program.src = 'draxum.js';
    program.addEventListener('error', () => failed('draxum.js did not load'));
    document.body.append(program);
  }
})();
