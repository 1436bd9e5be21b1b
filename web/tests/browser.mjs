// The page in headless Chromium, driven through the DevTools protocol. Each
// run serves the page folder on the loopback interface, opens it in a fresh
// Chromium profile and checks one thing; every check also asks for a clean
// console (no message, warning, error or uncaught exception from the page).
//   render      the scripted session (session.js) rendered off-line through
//               the page's audio path gives the node run's samples, bit for bit
//   drag        mouse drags on the ring move the gains to the law's (law.mjs,
//               from the pixel the mouse reached); with a ramp they move
//               there over time, and the shown position is the object's
//   bad_input   typed text, NaN, infinities and huge numbers in every field
//               are refused or clamped as Pd's object does, and the page
//               still plays and follows drags afterwards
//   before_sound  before Start sound the table and the ring show what a new
//               [rondel~ N] holds, output 1 at 1 and the others at 0, for
//               the page's N and for an N typed in; no sound is started
//   screenshot  the page playing, after a drag, as a PNG (web.png in DIR)
// Usage: node [--experimental-websocket] browser.mjs CHECK PAGE_DIR CHROMIUM DIR
// (node 20 needs the flag for its WebSocket)
import { spawn } from 'node:child_process';
import { createReadStream, mkdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import { lawGains, largestDifference } from './law.mjs';
import { loadPage, renderInNode } from './render_node.mjs';

const [check, pageDir, chromium, workDir] = process.argv.slice(2);
const failures = [];
const expect = (ok, what) => { if (!ok) failures.push(what); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/* ----------------------------- static server ------------------------------ */

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
                 '.wasm': 'application/wasm' };
function serve(root) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '') || 'index.html';
    const file = join(root, path);
    let size;
    try { size = statSync(file).size; } catch { res.writeHead(404).end(); return; }
    res.writeHead(200, { 'content-type': kTypes[extname(file)] || 'application/octet-stream', 'content-length': size });
    if (req.method === 'HEAD') res.end(); else createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/* ------------------------------ DevTools link ----------------------------- */

async function launch() {
  const profile = join(workDir, 'profile');
  rmSync(profile, { recursive: true, force: true });
  mkdirSync(profile, { recursive: true });
  const child = spawn(chromium, ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
    '--remote-debugging-address=127.0.0.1', '--remote-debugging-port=0', `--user-data-dir=${profile}`,
    '--autoplay-policy=no-user-gesture-required', '--window-size=1200,900', 'about:blank'],
    // its own process group, so that its helper processes end with it
    { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    child.stderr.on('data', (d) => {
      text += d;
      const m = /DevTools listening on ws:\/\/127\.0\.0\.1:(\d+)\//.exec(text);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`chromium exited (${code}): ${text.slice(-2000)}`)));
  });
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === 'page');
  const ws = new WebSocket(page.webSocketDebuggerUrl);
  await new Promise((resolve, reject) => { ws.onopen = resolve; ws.onerror = reject; });
  let id = 0;
  const pending = new Map(), listeners = [];
  ws.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.id && pending.has(m.id)) {
      const { resolve, reject } = pending.get(m.id);
      pending.delete(m.id);
      if (m.error) reject(new Error(JSON.stringify(m.error))); else resolve(m.result);
    } else if (m.method) {
      for (const l of listeners) l(m);
    }
  };
  const send = (method, params = {}) => new Promise((resolve, reject) => {
    const n = ++id;
    pending.set(n, { resolve, reject });
    ws.send(JSON.stringify({ id: n, method, params }));
  });
  return { child, send, on: (f) => listeners.push(f), close: async () => {
    ws.close();
    const gone = new Promise((r) => child.once('exit', r));
    child.kill();
    await gone;
    // Chromium's helpers (renderer, zygote, crash handler) would go on writing to the profile.
    try { process.kill(-child.pid, 'SIGKILL'); } catch { /* the group has ended already */ }
  } };
}

/* --------------------------------- the run -------------------------------- */

const server = await serve(pageDir);
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launch();
const consoleLines = [];
browser.on((m) => {
  if (m.method === 'Runtime.consoleAPICalled')
    consoleLines.push(`console.${m.params.type}: ${m.params.args.map((a) => a.value ?? a.description).join(' ')}`);
  else if (m.method === 'Runtime.exceptionThrown')
    consoleLines.push(`exception: ${m.params.exceptionDetails.exception?.description ?? m.params.exceptionDetails.text}`);
  else if (m.method === 'Log.entryAdded')
    consoleLines.push(`${m.params.entry.level}: ${m.params.entry.text} ${m.params.entry.url ?? ''}`);
});

/** A JavaScript expression's value in the page, awaited. */
async function evaluate(expression) {
  const r = await browser.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
  if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
  return r.result.value;
}

/** Waits until the expression is true in the page; false after `ms`. */
async function until(expression, ms = 5000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(20))
    if (await evaluate(expression)) return true;
  return false;
}

const mouse = (type, x, y) => browser.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', buttons: type === 'mouseReleased' ? 0 : 1, clickCount: 1 });

async function click(selector) {
  const r = await evaluate(`(() => { const r = document.querySelector('${selector}').getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()`);
  await mouse('mousePressed', ...r);
  await mouse('mouseReleased', ...r);
}

/** Types `text` into a field, as a user would, and leaves it (which commits it). */
async function type(id, text) {
  await evaluate(`(() => { const f = document.getElementById('${id}'); f.focus(); f.select(); })()`);
  await browser.send('Input.insertText', { text });
  await evaluate(`document.getElementById('${id}').blur()`);
}

/** Reports the page has had from the worklet so far. */
const reports = () => evaluate('rondelPage.state.reports');

/** Waits for `count` more reports from the worklet (quanta of sound played). */
async function played(count) {
  const from = await reports();
  return until(`rondelPage.state.reports >= ${from + count}`);
}

async function startSound() {
  await click('#start');
  expect(await until('rondelPage.state.reports > 2'), 'no report from the audio path after Start');
}

/**
 * A mouse drag on the ring ending on the whole pixel nearest to position
 * `turn`, distance `dist`; the position and distance that pixel means, from
 * the ring's centre and radius on the page.
 */
async function drag(turn, dist) {
  const g = await evaluate('(() => { const g = rondelPage.geometry(); return [g.rect.x, g.rect.y, g.cx, g.cy, g.radius]; })()');
  const [left, top, cx, cy, radius] = g;
  const at = (t, d) => [Math.round(left + cx + radius * d * Math.sin(2 * Math.PI * t)), Math.round(top + cy - radius * d * Math.cos(2 * Math.PI * t))];
  const start = at(turn + 0.05, dist), end = at(turn, dist);
  await mouse('mousePressed', ...start);
  for (let i = 1; i <= 4; i++)
    await mouse('mouseMoved', start[0] + (end[0] - start[0]) * i / 4, start[1] + (end[1] - start[1]) * i / 4);
  await mouse('mouseReleased', ...end);
  const x = end[0] - left - cx, y = end[1] - top - cy;
  let t = Math.atan2(x, -y) / (2 * Math.PI);
  if (t < 0) t += 1;
  return [t, Math.min(1, Math.hypot(x, y) / radius)];
}

/** The shown gains, once the object's position and distance are `turn` and `dist`. */
async function settledGains(turn, dist) {
  const arrived = await until(`Math.abs(rondelPage.state.position - ${turn}) < 1e-6 && Math.abs(rondelPage.state.distance - ${dist}) < 1e-6`);
  expect(arrived, `the object's position and distance did not become ${turn}, ${dist}`);
  await played(3);
  return evaluate('Array.from(rondelPage.state.gains)');
}

try {
  await browser.send('Runtime.enable');
  await browser.send('Log.enable');
  await browser.send('Page.enable');
  await browser.send('Page.navigate', { url: `${origin}/index.html` });
  expect(await until('!!window.rondelPage', 10000), 'the page did not load');
  await evaluate('rondelPage.ready');

  if (check === 'render') {
    const page = await loadPage(pageDir);
    const s = page.session.kPageSession;
    const node = page.session.digest(renderInNode(page, s).channels);
    const browserDigest = await evaluate(`import('./session.js').then((s) => rondelPage.renderSession(s.kPageSession))`);
    console.log(`page session digest: node ${node}, Chromium ${browserDigest}`);
    expect(node === browserDigest, `the off-line render gives ${browserDigest}, node ${node}`);
  } else if (check === 'drag') {
    await startSound();
    await type('line', '0');
    for (const [n, turn, dist] of [[8, 0.1, 1], [8, 0.3, 0.5], [5, 0.6, 0.9], [16, 0.77, 0.3], [3, 0.0, 0.05]]) {
      await type('n', String(n));
      expect(await until(`rondelPage.state.gains.length === ${n}`), `N ${n} did not take`);
      const [t, d] = await drag(turn, dist);
      const gains = await settledGains(t, d);
      const off = largestDifference(gains, lawGains(n, t, d));
      expect(off < 1e-4, `N ${n}, drag to ${t}, ${d}: gains ${gains} are ${off} from the law's`);
    }
    // With a ramp the shown gains pass between the old and the new ones.
    await type('n', '4');
    const [t0, d0] = await drag(0, 1);
    await settledGains(t0, d0);
    await type('line', '400');
    const [t1, d1] = await drag(0.25, 1);
    await played(4);
    const midway = await evaluate('Array.from(rondelPage.state.gains)');
    expect(midway[0] > 0.05 && midway[0] < 0.99 && midway[1] > 0.01 && midway[1] < 0.95,
      `400 ms after a move began the gains ${midway} were not on their way`);
    const law = JSON.stringify(lawGains(4, t1, d1));
    const arrived = await until(`${law}.every((g, k) => Math.abs(rondelPage.state.gains[k] - g) < 1e-4)`, 5000);
    const end = await evaluate('Array.from(rondelPage.state.gains)');
    expect(arrived, `after the ramp the gains ${end} are not the law's ${law}`);
  } else if (check === 'bad_input') {
    await startSound();
    // [field, typed, expected: 'refused', or the value the object keeps]
    const cases = [
      ['n', 'abc', 'refused'], ['n', 'nan', 'refused'], ['n', '', 'refused'], ['n', '0x10', 'refused'],
      ['n', '3.7', 3], ['n', '1e30', 16], ['n', '-5', 2], ['n', '1e999', 16], ['n', '8', 8],
      ['val', 'NaN', 'refused'], ['val', '1e999', 0], ['val', '-3', 0], ['val', '2.25', 2.25], ['val', '1e30', 1e30],
      ['dist', 'inf', 'refused'], ['dist', '1e30', 1], ['dist', '-1', 0], ['dist', '0.5', 0.5], ['dist', '1e-50', 0],
      ['line', 'x', 'refused'], ['line', '-1e30', 'taken'], ['line', '1e39', 'taken'],
    ];
    const read = { n: 'rondelPage.state.gains.length', val: 'rondelPage.state.position', dist: 'rondelPage.state.distance' };
    for (const [field, text, want] of cases) {
      const before = await evaluate(`document.getElementById('${field}').value`);
      await type(field, text);
      await played(2);
      const shown = await evaluate(`document.getElementById('${field}').value`);
      const refusal = await evaluate(`document.getElementById('refusal').textContent`);
      if (want === 'refused') {
        expect(shown === before && refusal.includes('refused'), `${field} "${text}": not refused (field "${shown}", "${refusal}")`);
        continue;
      }
      expect(refusal === '', `${field} "${text}": refused`);
      if (want !== 'taken') {
        const kept = await evaluate(read[field]);
        expect(Math.abs(kept - want) <= 1e-6 * Math.abs(want), `${field} "${text}": the object keeps ${kept}, Pd's keeps ${want}`);
      }
    }
    // A ramp as long as the object allows (clamped, about 13 h): a move
    // then barely starts; a new ramp time applies to the next move, so the
    // page is not stuck.
    await type('line', '1e30');
    await type('n', '4');
    const [ta, da] = await drag(0.25, 1);
    await played(20);
    const crawling = await evaluate('Array.from(rondelPage.state.gains)');
    expect(crawling[1] < 0.01, `with the longest ramp output 2 reached ${crawling[1]} at once`);
    await type('line', '0');
    const [tb, db] = await drag(0.625, 1);
    const gains = await settledGains(tb, db);
    expect(largestDifference(gains, lawGains(4, tb, db)) < 1e-4, `after the bad input a drag gives ${gains}, not the law's`);
    expect(gains.every(Number.isFinite), 'a gain is not finite');
    expect(await played(10), 'the audio path stopped');
    void ta; void da;
  } else if (check === 'before_sound') {
    const table = `Array.from(document.getElementById('gains').tBodies[0].rows, (r) => r.cells[1].textContent)`;
    // [typed N or null for the page's own, outputs made]
    for (const [typed, n] of [[null, 8], ['5', 5], ['3.7', 3], ['1e30', 16], ['2', 2]]) {
      if (typed !== null) await type('n', typed);
      const first = JSON.stringify(['1.0000', ...Array(n - 1).fill('0.0000')]);
      const shown = await until(`JSON.stringify(${table}) === '${first}'`);
      expect(shown, `N ${typed ?? 'as the page opens'}: the table shows ${await evaluate(table)}, not a new [rondel~ ${n}]'s ${first}`);
      expect(await evaluate(`document.getElementById('n').value`) === String(n), `N ${typed}: the field does not show ${n}`);
    }
    expect(await evaluate('rondelPage.state.context === null && rondelPage.state.reports === 0'), 'sound was started');
  } else if (check === 'screenshot') {
    await startSound();
    await type('n', '8');
    await type('line', '0');
    const [t, d] = await drag(0.16, 0.72);
    await settledGains(t, d);
    await evaluate(`(() => { document.getElementById('line').value = '50'; })()`);
    const shot = await browser.send('Page.captureScreenshot', { format: 'png' });
    const png = Buffer.from(shot.data, 'base64');
    writeFileSync(join(workDir, 'web.png'), png);
    expect(png.length > 20000, `the screenshot has ${png.length} bytes`);
    console.log(`screenshot: ${join(workDir, 'web.png')} (${png.length} bytes)`);
  } else {
    failures.push(`no check named ${check}`);
  }
  await sleep(200);
  expect(consoleLines.length === 0, `the console was not clean:\n  ${consoleLines.join('\n  ')}`);
} catch (err) {
  failures.push(err.stack || String(err));
} finally {
  await browser.close();
  server.close();
  // Chromium's helper processes may still be leaving the profile.
  rmSync(join(workDir, 'profile'), { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}
for (const f of failures) console.log(`FAIL: ${f}`);
console.log(failures.length ? `${check}: FAILED` : `${check}: passed`);
process.exit(failures.length ? 1 : 0);
