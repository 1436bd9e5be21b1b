// The page's engine (libpd + rondel~ in WebAssembly) under node:
//  - [rondel~ N] as the page makes it has the outputs Pd's object would
//    (N clamped to 2 ... 16, fraction dropped);
//  - a move with no ramp lands on the law's gains (law.mjs), read from the
//    page's gain channels, for a table of N, positions and distances;
//  - the scripted session's last moves leave every output at its law gain
//    times the input, sample by sample, and no sample is NaN or infinite;
//  - rotating ([rondel~ -s 8] turned by the patch's [phasor~]) the source
//    passes through every loudspeaker in turn at constant power, starts
//    where it stood, and stopping leaves it where the rotation got to.
// Prints the session's digest, the one the browser's render must give.
// Usage: node page_engine.mjs PAGE_DIR
import { lawGains, largestDifference } from './law.mjs';
import { loadPage, renderInNode, startEngine } from './render_node.mjs';

const page = await loadPage(process.argv[2]);
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

const log = [];
const engine = startEngine(page, 48000, log);
for (const [arg, outputs] of [[2, 2], [3.7, 3], [16, 16], [16.5, 16], [1, 2], [-5, 2], [1e30, 16], [Infinity, 16], [NaN, 2]])
  check(engine.open(arg) === outputs, `[rondel~ ${arg}] made ${engine.outputs} outputs, not ${outputs}`);

// [N, position, distance]
const moves = [[4, 0.1, 1], [4, 0.875, 1], [5, 0, 1], [8, 0.0625, 0.25], [8, 0.3, 0.5], [3, 0.3, 0],
               [16, 12.5, 0.7], [6, 0.99, 0.9], [2, 0.125, 1], [13, 0.5, 0.05]];
for (const [n, position, distance] of moves) {
  engine.open(n);
  engine.message('line', 0);
  engine.message('val', position);
  engine.message('dist', distance);
  const gains = new Float32Array(n);
  engine.process(null, [], gains);
  const d = largestDifference(Array.from(gains), lawGains(n, position, distance));
  check(d < 1e-3, `N ${n}, val ${position}, dist ${distance}: gains ${Array.from(gains)} are ${d} from the law's`);
}

// Rotating at half a turn a second on the circle for 2.2 s: every quantum's
// gains sum to power 1 (within float rounding), each loudspeaker in turn is
// the loudest, reaching 1, and the source starts at the position it stood at.
{
  engine.open(8);
  engine.message('line', 0);
  engine.message('val', 0.25);
  engine.message('dist', 1);
  engine.process(null, [], new Float32Array(8));
  check(engine.open(8, 0.5) === 8, 'a rotating [rondel~ -s 8] made 8 outputs');
  engine.message('val', 0.25);
  engine.message('dist', 1);
  const gains = new Float32Array(8), peak = new Float32Array(8), order = [];
  let powerOff = 0;
  engine.process(null, [], gains);
  check(gains[2] > 0.99, `rotating from position 0.25: loudspeaker 3 first, gains ${Array.from(gains)}`);
  for (let q = 0; q < Math.round(2.2 * 48000 / 128); q++) {
    engine.process(null, [], gains);
    powerOff = Math.max(powerOff, Math.abs(gains.reduce((a, g) => a + g * g, 0) - 1));
    const loudest = gains.indexOf(Math.max(...gains));
    if (order.at(-1) !== loudest) order.push(loudest);
    gains.forEach((g, k) => { peak[k] = Math.max(peak[k], g); });
  }
  check(powerOff < 1e-5, `rotating, the summed power strays ${powerOff} from 1`);
  check(peak.every((p) => p > 0.99), `rotating, every loudspeaker reaches 1: peaks ${Array.from(peak)}`);
  check(order.every((k, i) => i === 0 || k === (order[i - 1] + 1) % 8), `rotating, loudspeakers in turn: ${order}`);
  const where = engine.position;
  engine.open(8, 0);
  engine.message('line', 0);
  engine.message('val', where);
  engine.process(null, [], gains);
  check(Math.abs(engine.position - where) < 1e-6, `stopped at ${engine.position}, not where it turned to (${where})`);
}

const s = page.session.kPageSession;
const { input, channels, n } = renderInNode(page, s);
check(n === s.n, `the session's object has ${n} outputs`);
const last = s.events.filter(([q]) => q === s.events.at(-1)[0]);
const at = Object.fromEntries(last.map(([, sel, v]) => [sel, v]));
const law = lawGains(n, at.val, at.dist);
const from = s.events.at(-1)[0] * page.session.kQuantum;
let worst = 0, finite = true;
channels.forEach((channel, k) => {
  for (let i = 0; i < channel.length; i++) {
    finite &&= Number.isFinite(channel[i]);
    if (i >= from) worst = Math.max(worst, Math.abs(channel[i] - law[k] * input[i]));
  }
});
check(finite, 'a sample of the session is NaN or infinite');
check(worst < 1e-3, `after the last move the outputs are ${worst} from the law's gain times the input`);

console.log(`page session digest: ${page.session.digest(channels)} (${n} outputs, ${channels[0].length} frames)`);
for (const f of failures) console.log(`FAIL: ${f}`);
process.exitCode = failures.length ? 1 : 0;
