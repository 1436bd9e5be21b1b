// The page's engine: the WebAssembly module (libpd with rondel~ compiled in,
// built from page_api.cpp) and the Pd patch it runs. The same code runs in
// the page's AudioWorklet and under node, so both give the same samples.

const kSelectors = { val: 0, dist: 1, line: 2 };

export class Engine {
  /**
   * Starts the module from its compiled bytes, synchronously (the module is
   * built for it: no fetch, no threads), and Pd at `rate`. `print` takes
   * each line Pd prints.
   */
  constructor(createModule, wasmBinary, rate, print) {
    this.module = { wasmBinary, print, printErr: print };
    createModule(this.module);
    if (typeof this.module._rondel_web_init !== 'function' || this.module._rondel_web_init(rate) !== 0)
      throw new Error('rondel~: Pd did not start');
    this.frames = this.module._rondel_web_frames();
    this.channels = this.module._rondel_web_channels();
    this.gainChannel = this.channels / 2;
    this.outputs = 0;
  }

  /**
   * A new patch with [rondel~ n], or where `turns` is not 0 with
   * [rondel~ -s n] whose position a [phasor~] turns that many turns a
   * second; the number of outputs the object made.
   */
  open(n, turns = 0) {
    this.outputs = this.module._rondel_web_open(n, turns);
    return this.outputs;
  }

  /** A new speed for a rotating patch, in turns per second (not 0). */
  rotate(turns) {
    this.module._rondel_web_rotate(turns);
  }

  /** `val`, `dist` or `line` with a float, to the patch's objects. */
  message(selector, value) {
    if (selector in kSelectors)
      this.module._rondel_web_message(kSelectors[selector], value);
  }

  /** The object's stored position (turns) and distance. */
  get position() { return this.module._rondel_web_position(); }
  get distance() { return this.module._rondel_web_distance(); }

  /**
   * One quantum: `input` (or silence) through the patch; each output's
   * samples into `outputs[k]`, the gain each output ends the quantum with
   * into `gains[k]`.
   */
  process(input, outputs, gains) {
    const m = this.module, frames = this.frames, channels = this.channels;
    const heap = m.HEAPF32;  // anew each time: memory may have grown
    const inAt = m._rondel_web_input() >> 2;
    if (input && input.length === frames)
      heap.set(input, inAt);
    else
      heap.fill(0, inAt, inAt + frames);
    m._rondel_web_process();
    const outAt = m._rondel_web_output() >> 2;
    for (let k = 0; k < this.outputs && k < outputs.length; k++) {
      const out = outputs[k];
      for (let i = 0, at = outAt + k; i < frames; i++, at += channels)
        out[i] = heap[at];
    }
    if (gains) {
      const last = outAt + (frames - 1) * channels + this.gainChannel;
      for (let k = 0; k < this.outputs; k++)
        gains[k] = heap[last + k];
    }
  }
}
