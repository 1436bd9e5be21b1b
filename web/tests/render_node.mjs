// The page's engine and scripted session under node, for the tests.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

/** The page folder's modules: the engine, the session, the module factory, the wasm bytes. */
export async function loadPage(pageDir) {
  const { default: createModule } = await import(pathToFileURL(`${pageDir}/rondel_web.mjs`));
  const { Engine } = await import(pathToFileURL(`${pageDir}/engine.js`));
  const session = await import(pathToFileURL(`${pageDir}/session.js`));
  const wasm = readFileSync(`${pageDir}/rondel_web.wasm`);
  return { createModule, Engine, session, wasm };
}

/** An engine at `rate`; Pd's lines go to `log`. */
export function startEngine(page, rate, log = []) {
  return new page.Engine(page.createModule, page.wasm, rate, (line) => log.push(line));
}

/** The scripted session `s` through the engine: its input and one Float32Array per output. */
export function renderInNode(page, s) {
  const { session } = page;
  const engine = startEngine(page, session.kSessionRate);
  const n = engine.open(s.n);
  const q = session.kQuantum, frames = s.quanta * q;
  const input = session.sessionInput(frames);
  const channels = Array.from({ length: n }, () => new Float32Array(frames));
  const outs = Array.from({ length: n }, () => new Float32Array(q));
  const player = new session.Player(s.events);
  for (let i = 0; i < s.quanta; i++) {
    for (const [, selector, value] of player.due(i)) engine.message(selector, value);
    engine.process(input.subarray(i * q, (i + 1) * q), outs, null);
    outs.forEach((o, k) => channels[k].set(o, i * q));
  }
  return { input, channels, n };
}
