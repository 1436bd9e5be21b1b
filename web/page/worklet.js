// The page's audio path: rondel~ inside a Pd patch (libpd in WebAssembly),
// run on Web Audio's rendering thread. One input (the test sound), one
// output of 16 channels: output k is loudspeaker k, the ones past N silent.
// Messages from the page arrive by the port; a scripted session (tests)
// arrives with the options and is applied at its quanta.
import './worklet_scope.js';
import createRondelModule from './rondel_web.mjs';
import { Engine } from './engine.js';
import { Player } from './session.js';

class RondelProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.engine = new Engine(createRondelModule, o.wasm, sampleRate, (line) => this.port.postMessage({ print: line }));
    this.player = o.events ? new Player(o.events) : null;
    this.gains = new Float32Array(16);
    this.quantum = 0;
    this.reportEvery = o.reportEvery || 4;
    this.open(o.n);
    this.port.onmessage = (e) => this.receive(e.data);
  }

  open(n, turns = 0) {
    this.engine.open(n, turns);
    this.gains.fill(0);
    this.report();
  }

  // {open: n, rotate: turns} makes a new patch (rotating where turns is not
  // 0), {rotate: turns} alone a new speed; {messages: [[selector, value],
  // ...]} go to the objects in order, before the next quantum.
  receive(d) {
    if ('open' in d)
      this.open(d.open, d.rotate || 0);
    else if ('rotate' in d)
      this.engine.rotate(d.rotate);
    for (const [selector, value] of d.messages || [])
      this.engine.message(selector, value);
  }

  report() {
    const e = this.engine;
    this.port.postMessage({
      outputs: e.outputs, gains: this.gains.slice(0, e.outputs),
      position: e.position, distance: e.distance, quantum: this.quantum,
    });
  }

  process(inputs, outputs) {
    if (this.player)
      for (const [, selector, value] of this.player.due(this.quantum))
        this.engine.message(selector, value);
    const out = outputs[0];
    const input = inputs[0] && inputs[0][0];
    if (out[0].length !== this.engine.frames) {
      for (const channel of out) channel.fill(0);
    } else {
      this.engine.process(input, out, this.gains);
      for (let k = this.engine.outputs; k < out.length; k++) out[k].fill(0);
    }
    if (++this.quantum % this.reportEvery === 0)
      this.report();
    return true;
  }
}

registerProcessor('rondel', RondelProcessor);
