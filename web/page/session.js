// A scripted session for the page's engine: the same input and the same
// messages at the same quanta give the same samples wherever it runs (node,
// or the page's audio path in a browser). Also the digest both sides compare.

/** Sample rate the session is rendered at. */
export const kSessionRate = 44100;

/** Web Audio's render quantum, the engine's step. */
export const kQuantum = 128;

/**
 * [rondel~ 8] through moves, ramp times, and values the object clamps
 * (negative and huge positions and distances, a ramp longer than the
 * session, NaN): [quantum, message, value], applied before that quantum.
 */
export const kPageSession = {
  n: 8,
  quanta: 320,
  events: [
    [0, 'line', 0], [0, 'val', 0.1], [0, 'dist', 1],
    [20, 'line', 30], [20, 'val', 0.4],
    [60, 'dist', 0.3],
    [100, 'line', 5], [100, 'val', 2.75],
    [140, 'val', -1], [140, 'dist', 1e30],
    [180, 'line', 1e30], [180, 'val', 0.5],
    [220, 'line', 10], [220, 'val', 0.625], [220, 'dist', 0.6],
    [260, 'dist', NaN], [261, 'val', Infinity],
    [300, 'line', 0], [300, 'dist', 1], [300, 'val', 0.3],
  ],
};

/** The session's input: xorshift32 noise in [-1, 1), as the shared test vectors make it. */
export function sessionInput(frames) {
  const out = new Float32Array(frames);
  let state = 0x2545f491;
  for (let i = 0; i < frames; i++) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    out[i] = (state >>> 8) * 2 ** -23 - 1;
  }
  return out;
}

/** The session's messages due before each quantum, in order. */
export class Player {
  constructor(events) {
    this.events = events;
    this.next = 0;
  }

  due(quantum) {
    const out = [];
    while (this.next < this.events.length && this.events[this.next][0] <= quantum)
      out.push(this.events[this.next++]);
    return out;
  }
}

/** FNV-1a over the 32-bit patterns of every sample, channel after channel: 16 hex digits. */
export function digest(channels) {
  let h = 14695981039346656037n;
  const prime = 1099511628211n, mask = (1n << 64n) - 1n;
  for (const channel of channels) {
    const bytes = new Uint8Array(Float32Array.from(channel).buffer);
    for (const b of bytes) {
      h ^= BigInt(b);
      h = (h * prime) & mask;
    }
  }
  return '0x' + h.toString(16).padStart(16, '0');
}
