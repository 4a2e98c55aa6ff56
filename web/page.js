// The page around the program: the panel its text goes to, the canvas its
// screen goes to, the keys it is given, and what the page says when it ends.
// The program itself (draxum.js and draxum.wasm) finds all of it on Module.
'use strict';

const draxumpage = (() => {
  const SCREENW = 640;
  const SCREENH = 480;
  const CTRL = 1, ALT = 2, META = 4; // as the program's web keys read them

  const panel = document.getElementById('panel');
  const canvas = document.getElementById('screen');
  const status = document.getElementById('status');

  let text = '';
  const decoders = new Map();
  let running = false;
  let over = false;

  // Standard output and error, byte for byte, as a console shows them.
  function write(fd, bytes) {
    if (!decoders.has(fd)) decoders.set(fd, new TextDecoder());
    text += decoders.get(fd).decode(bytes, {stream: true});
    panel.textContent = text;
    panel.scrollTop = panel.scrollHeight;
  }

  // The largest whole number of device pixels per screen pixel that fits
  // below the panel, at least one CSS pixel's worth.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const margin = 16;
    const top = canvas.getBoundingClientRect().top + window.scrollY;
    const roomw = (document.documentElement.clientWidth - margin) * dpr;
    const roomh = (window.innerHeight - top - status.offsetHeight - margin) * dpr;
    const scale = Math.max(Math.floor(dpr) || 1,
                           Math.floor(Math.min(roomw / SCREENW, roomh / SCREENH)));
    canvas.style.width = `${SCREENW * scale / dpr}px`;
    canvas.style.height = `${SCREENH * scale / dpr}px`;
    panel.style.width = canvas.style.width;
  }

  // A string on the C stack, for the length of one call.
  function cstring(s) {
    const size = Module.lengthBytesUTF8(s) + 1;
    const at = Module.stackAlloc(size);
    Module.stringToUTF8(s, at, size);
    return at;
  }

  function keydown(event) {
    if (!running || event.isComposing) return;
    const mods = (event.ctrlKey ? CTRL : 0) | (event.altKey ? ALT : 0) |
                 (event.metaKey ? META : 0);
    const stack = Module.stackSave();
    const taken = Module._webkeydown(cstring(event.key), cstring(event.code), mods);
    Module.stackRestore(stack);
    if (taken) event.preventDefault();
  }

  function say(message, withrestart) {
    status.textContent = message;
    if (!withrestart) return;
    const again = document.createElement('button');
    again.textContent = 'Start again';
    again.addEventListener('click', () => location.reload());
    status.append(again);
    again.focus();
  }

  function end(code) {
    if (over) return;
    over = true;
    running = false;
    document.body.dataset.exitstatus = String(code);
    say(`The demo ended (exit status ${code}).`, true);
  }

  function failed(what) {
    if (over) return;
    over = true;
    running = false;
    document.body.dataset.exitstatus = 'failed';
    say(`The demo could not run: ${what}`, true);
  }

  const isexit = (e) => e && e.name === 'ExitStatus';

  // main may sleep, so it runs as an async call; returning from it still has
  // to end the program as a return from main does.
  function start() {
    running = true;
    status.textContent = '';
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

  const context = canvas.getContext('2d');
  if (context) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, SCREENW, SCREENH);
  }
  fit();
  window.addEventListener('resize', fit);
  window.addEventListener('keydown', keydown);

  window.Module = {
    canvas: canvas,
    noInitialRun: true,
    webwrite: write,
    onRuntimeInitialized: start,
    onExit: end,
    onAbort: (what) => failed(what),
  };

  return {failed};
})();
