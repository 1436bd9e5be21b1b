// How long the page's engine takes per 128-frame quantum under node:
// [rondel~ 16] twice through libpd (sound and gains), a new position every
// 50 quanta; best of 5 runs of 20000 quanta. To compare builds (for
// instance RONDEL_WASM_LANES=portable and simd128).
// Usage: node web/engine_time.mjs PAGE_DIR
import { loadPage, startEngine } from './tests/render_node.mjs';

const pageDir = process.argv[2];
const engine = startEngine(await loadPage(pageDir), 48000);
const n = engine.open(16);
const outs = Array.from({ length: n }, () => new Float32Array(128));
const input = new Float32Array(128).map((_, i) => Math.sin(i));
const gains = new Float32Array(16);
let best = Infinity;
for (let run = 0; run < 5; run++) {
  const start = performance.now();
  for (let q = 0; q < 20000; q++) {
    if (q % 50 === 0) {
      engine.message('line', 20);
      engine.message('val', q / 977);
    }
    engine.process(input, outs, gains);
  }
  best = Math.min(best, performance.now() - start);
}
console.log(`${pageDir}: ${(best / 20000 * 1000).toFixed(1)} us per quantum (best of 5 runs of 20000)`);
