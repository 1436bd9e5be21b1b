// The page: a ring of N loudspeakers, a source to drag, and rondel~ (in a Pd
// patch, libpd in WebAssembly, see worklet.js) spreading a test sound over
// them through Web Audio. No threads of our own: the object runs in an
// AudioWorklet, which needs no special server headers.
import { digest, kQuantum, kSessionRate, sessionInput } from './session.js';

const kMaxOutputs = 16;
const $ = (id) => document.getElementById(id);

const state = {
  wasm: null,          // the module's compiled bytes, fetched once
  context: null,       // the live AudioContext, once started
  node: null,          // the live rondel~ worklet node
  n: 8, line: 50, position: 0, distance: 1,
  rotate: 0,           // turns per second of the patch's [phasor~]; 0: moved by messages
  gains: new Float32Array(0), reports: 0,
  solo: -1, sound: 'noise', fileBuffer: null, source: null,
  lines: [],
};

/** rondel~'s audio path in `context`: the worklet node, with the patch for n. */
function makeRondelNode(context, n, events = null) {
  const node = new AudioWorkletNode(context, 'rondel', {
    numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [kMaxOutputs],
    channelCount: 1, channelCountMode: 'explicit', channelInterpretation: 'speakers',
    processorOptions: { wasm: state.wasm, n, events },
  });
  // A processor that throws stops for good: say so, never fall silent unseen.
  node.onprocessorerror = () => {
    $('status').textContent = 'Stopped: the audio path failed';
    console.error('rondel~: the audio path failed');
  };
  return node;
}

/* ------------------------------ typed values ------------------------------ */

// A number as Pd reads one in a message box: digits with an optional sign,
// point and exponent (so 1e999 is infinity); anything else, "nan" included,
// is a symbol, which rondel~'s inlets refuse.
const kPdFloat = /^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i;

function pdFloat(text) {
  const t = text.trim();
  return kPdFloat.test(t) ? Math.fround(Number(t)) : null;
}

function showFloat(x) {
  return Number.isFinite(x) ? String(Math.fround(x)).replace(/(\.\d{6})\d+/, '$1') : String(x);
}

/** The field's text as Pd's float, or null after saying it was refused and restoring `shown`. */
function readField(input, shown) {
  const value = pdFloat(input.value);
  if (value === null) {
    $('refusal').textContent = `"${input.value}" is not a number: refused, as rondel~ in Pd refuses a symbol`;
    input.classList.add('refused');
    input.value = shown;
    return null;
  }
  input.classList.remove('refused');
  $('refusal').textContent = '';
  return value;
}

/* ------------------------------ to the object ----------------------------- */

function send(...messages) {
  if (state.node) state.node.port.postMessage({ messages });
}

function setN(value) {
  state.n = value;
  if (state.node) state.node.port.postMessage({ open: value, rotate: state.rotate, messages: startMessages() });
  else showN(Math.max(2, Math.min(kMaxOutputs, Number.isNaN(value) ? 2 : Math.trunc(value))));
}

// What a new patch is told, so that it picks up where the page stands.
function startMessages() {
  return [['line', state.line], ['val', state.position], ['dist', state.distance]];
}

function showN(outputs) {
  $('n').value = String(outputs);
  if (state.gains.length !== outputs) {
    state.gains = new Float32Array(outputs);
    buildGainTable(outputs);
    buildSoloChoice(outputs);
    connectFoldDown();
  }
  draw();
}

/* ------------------------------ worklet reports --------------------------- */

function onReport(d) {
  if ('print' in d) {
    state.lines.push(d.print);
    $('console').textContent = state.lines.slice(-200).join('\n');
    return;
  }
  if (d.outputs !== state.gains.length) showN(d.outputs);
  state.gains = d.gains;
  state.position = d.position;
  state.distance = d.distance;
  state.reports++;
  if (document.activeElement !== $('val')) $('val').value = showFloat(d.position);
  if (document.activeElement !== $('dist')) $('dist').value = showFloat(d.distance);
  scheduleDraw();
}

/* ---------------------------------- sound --------------------------------- */

function pulsedNoise(context) {
  const rate = context.sampleRate, buffer = context.createBuffer(1, Math.round(rate * 0.5), rate);
  const data = buffer.getChannelData(0);
  let seed = 22222;
  for (let i = 0; i < data.length; i++) {
    seed = (seed * 1103515245 + 12345) >>> 0;
    const noise = (seed / 2 ** 31) - 1;
    data[i] = i < rate * 0.15 ? 0.6 * noise * Math.exp(-i / (rate * 0.04)) : 0;
  }
  return buffer;
}

function startSource() {
  const c = state.context;
  if (!c) return;
  if (state.source) { state.source.stop?.(); state.source.disconnect(); }
  let source;
  if (state.sound === 'tone') {
    source = new OscillatorNode(c, { frequency: 330 });
    const level = new GainNode(c, { gain: 0.3 });
    source.connect(level);
    source.start();
    level.stop = () => source.stop();
    state.source = level;
  } else {
    source = new AudioBufferSourceNode(c, { buffer: state.sound === 'file' && state.fileBuffer ? state.fileBuffer : pulsedNoise(c), loop: true });
    source.start();
    state.source = source;
  }
  state.source.connect(state.node);
}

// Output k stands at k/N of a turn, clockwise from the front; on two
// loudspeakers it is panned by its left-right place sin(angle), at constant
// power. A solo output goes to both ears alone.
let foldDown = null;
function connectFoldDown() {
  const c = state.context;
  if (!c) return;
  if (!foldDown) {
    const splitter = new ChannelSplitterNode(c, { numberOfOutputs: kMaxOutputs });
    const merger = new ChannelMergerNode(c, { numberOfInputs: 2 });
    const master = new GainNode(c, { gain: 0.7 });
    const left = [], right = [];
    for (let k = 0; k < kMaxOutputs; k++) {
      left.push(new GainNode(c, { gain: 0 }));
      right.push(new GainNode(c, { gain: 0 }));
      splitter.connect(left[k], k).connect(merger, 0, 0);
      splitter.connect(right[k], k).connect(merger, 0, 1);
    }
    merger.connect(master).connect(c.destination);
    state.node.connect(splitter);
    foldDown = { left, right };
  }
  const n = state.gains.length;
  for (let k = 0; k < kMaxOutputs; k++) {
    let l = 0, r = 0;
    if (k < n && (state.solo < 0 || state.solo === k)) {
      const x = state.solo < 0 ? Math.sin(2 * Math.PI * k / n) : 0;
      l = Math.cos((x + 1) * Math.PI / 4);
      r = Math.sin((x + 1) * Math.PI / 4);
    }
    foldDown.left[k].gain.value = l;
    foldDown.right[k].gain.value = r;
  }
}

async function startAudio() {
  if (state.context) {
    if (state.context.state === 'running') { await state.context.suspend(); $('start').textContent = 'Start sound'; $('status').textContent = 'Sound off'; }
    else { await state.context.resume(); $('start').textContent = 'Stop sound'; $('status').textContent = 'Sound on'; }
    return;
  }
  await loaded;  // the module's bytes
  const context = new AudioContext();
  await context.audioWorklet.addModule('worklet.js');
  state.context = context;
  state.node = makeRondelNode(context, state.n);
  state.node.port.onmessage = (e) => onReport(e.data);
  state.node.port.postMessage(state.rotate ? { open: state.n, rotate: state.rotate, messages: startMessages() }
                                            : { messages: startMessages() });
  connectFoldDown();
  startSource();
  await context.resume();
  $('start').textContent = 'Stop sound';
  $('status').textContent = `Sound on, ${context.sampleRate} Hz`;
}

/* ---------------------------------- drawing ------------------------------- */

const ring = $('ring');

/** Centre and radius of the circle, in the canvas's CSS pixels. */
function geometry() {
  const r = ring.getBoundingClientRect();
  return { cx: r.width / 2, cy: r.height / 2, radius: Number(ring.dataset.ring) * r.width, rect: r };
}

let drawPending = false;
function scheduleDraw() {
  if (!drawPending) { drawPending = true; requestAnimationFrame(() => { drawPending = false; draw(); }); }
}

function draw() {
  const { cx, cy, radius, rect } = geometry();
  const scale = window.devicePixelRatio || 1;
  if (ring.width !== Math.round(rect.width * scale)) { ring.width = Math.round(rect.width * scale); ring.height = Math.round(rect.height * scale); }
  const g = ring.getContext('2d');
  g.setTransform(scale, 0, 0, scale, 0, 0);
  g.clearRect(0, 0, rect.width, rect.height);
  g.strokeStyle = '#d7dbe3'; g.lineWidth = 2;
  g.beginPath(); g.arc(cx, cy, radius, 0, 2 * Math.PI); g.stroke();
  g.beginPath(); g.arc(cx, cy, 3, 0, 2 * Math.PI); g.fillStyle = '#9aa3b5'; g.fill();
  const n = state.gains.length || Number($('n').value) || 8;
  g.font = '12px system-ui, sans-serif'; g.textAlign = 'center'; g.textBaseline = 'middle';
  for (let k = 0; k < n; k++) {
    const a = 2 * Math.PI * k / n, x = cx + radius * Math.sin(a), y = cy - radius * Math.cos(a);
    const gain = state.gains[k] || 0;
    g.beginPath(); g.arc(x, y, 6 + 16 * Math.min(1, gain), 0, 2 * Math.PI);
    g.fillStyle = `rgba(194, 65, 12, ${0.12 + 0.6 * Math.min(1, gain)})`; g.fill();
    g.fillStyle = state.solo === k ? '#c2410c' : '#1d2330';
    g.fillRect(x - 7, y - 7, 14, 14);
    g.fillStyle = '#fff'; g.fillText(String(k + 1), x, y + 0.5);
    g.fillStyle = '#5d6678';
    g.fillText(gain.toFixed(3), cx + (radius + 36) * Math.sin(a), cy - (radius + 30) * Math.cos(a));
  }
  const p = state.position - Math.floor(state.position), d = state.distance;
  const sx = cx + radius * d * Math.sin(2 * Math.PI * p), sy = cy - radius * d * Math.cos(2 * Math.PI * p);
  g.beginPath(); g.arc(sx, sy, 10, 0, 2 * Math.PI); g.fillStyle = '#2563eb'; g.fill();
  g.strokeStyle = '#fff'; g.lineWidth = 2; g.stroke();
  updateGainTable();
}

function buildGainTable(n) {
  const body = $('gains').tBodies[0];
  body.replaceChildren();
  for (let k = 0; k < n; k++) {
    const row = body.insertRow();
    row.insertCell().textContent = String(k + 1);
    row.insertCell().className = 'value';
    const bar = row.insertCell(); bar.className = 'bar'; bar.append(document.createElement('div'));
  }
}

function updateGainTable() {
  const rows = $('gains').tBodies[0].rows;
  for (let k = 0; k < rows.length; k++) {
    const gain = state.gains[k] || 0;
    rows[k].cells[1].textContent = gain.toFixed(4);
    rows[k].cells[2].firstChild.style.width = `${Math.min(100, 100 * gain)}%`;
    rows[k].classList.toggle('solo', state.solo === k);
  }
}

function buildSoloChoice(n) {
  const solo = $('solo');
  solo.replaceChildren(new Option('all outputs, folded to stereo', '-1'));
  for (let k = 0; k < n; k++) solo.append(new Option(`output ${k + 1} alone`, String(k)));
  if (state.solo >= n) state.solo = -1;
  solo.value = String(state.solo);
}

/* ---------------------------------- input --------------------------------- */

function dragTo(event) {
  const { cx, cy, radius, rect } = geometry();
  const x = event.clientX - rect.left - cx, y = event.clientY - rect.top - cy;
  let turn = Math.atan2(x, -y) / (2 * Math.PI);
  if (turn < 0) turn += 1;
  // Past the circle the distance is more than 1: the object clamps it, as in Pd.
  send(['val', turn], ['dist', Math.hypot(x, y) / radius]);
}

ring.addEventListener('pointerdown', (e) => { ring.setPointerCapture(e.pointerId); ring.style.cursor = 'grabbing'; dragTo(e); });
ring.addEventListener('pointermove', (e) => { if (ring.hasPointerCapture(e.pointerId)) dragTo(e); });
ring.addEventListener('pointerup', () => { ring.style.cursor = 'grab'; });

$('n').addEventListener('change', () => { const v = readField($('n'), String(state.gains.length || state.n)); if (v !== null) setN(v); });
$('line').addEventListener('change', () => {
  const v = readField($('line'), showFloat(state.line));
  if (v !== null) { state.line = v; $('line').value = showFloat(v); send(['line', v]); }
});
$('val').addEventListener('change', () => { const v = readField($('val'), showFloat(state.position)); if (v !== null) send(['val', v]); });
$('dist').addEventListener('change', () => { const v = readField($('dist'), showFloat(state.distance)); if (v !== null) send(['dist', v]); });
// Rotating, the patch holds [rondel~ -s N] whose position a [phasor~] turns;
// starting or stopping makes the patch anew from where the source stands.
$('rotate').addEventListener('change', () => {
  const v = readField($('rotate'), showFloat(state.rotate));
  if (v === null) return;
  const was = state.rotate !== 0;
  state.rotate = Number.isFinite(v) ? v : 0;
  $('rotate').value = showFloat(state.rotate);
  if (!state.node) return;
  if (was !== (state.rotate !== 0))
    state.node.port.postMessage({ open: state.n, rotate: state.rotate, messages: startMessages() });
  else if (state.rotate !== 0)
    state.node.port.postMessage({ rotate: state.rotate });
});
$('sound').addEventListener('change', () => { state.sound = $('sound').value; startSource(); });
$('solo').addEventListener('change', () => { state.solo = Number($('solo').value); connectFoldDown(); draw(); });
$('start').addEventListener('click', () => startAudio().catch(fail));

const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', async (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  const file = e.dataTransfer.files[0];
  if (!file) return;
  try {
    if (!state.context) await startAudio();
    state.fileBuffer = await state.context.decodeAudioData(await file.arrayBuffer());
    drop.textContent = `Input: ${file.name}`;
    const option = $('sound').querySelector('option[value=file]');
    option.disabled = false;
    $('sound').value = state.sound = 'file';
    startSource();
  } catch (err) {
    drop.textContent = `Could not read ${file.name} as sound: ${err.message}`;
  }
});

function fail(err) {
  $('status').textContent = `Stopped: ${err.message}`;
  throw err;
}

/* --------------------------- off-line render (tests) ---------------------- */

/**
 * The scripted session `s` (session.js) through the page's audio path,
 * rendered off-line: the session's input as a buffer source, the rondel~
 * worklet node, its N outputs to an N-channel destination. Its digest.
 */
async function renderSession(s) {
  const frames = s.quanta * kQuantum;
  const context = new OfflineAudioContext({ numberOfChannels: kMaxOutputs, length: frames, sampleRate: kSessionRate });
  context.destination.channelInterpretation = 'discrete';
  await context.audioWorklet.addModule('worklet.js');
  const node = makeRondelNode(context, s.n, s.events);
  const buffer = context.createBuffer(1, frames, kSessionRate);
  buffer.copyToChannel(sessionInput(frames), 0);
  const source = new AudioBufferSourceNode(context, { buffer });
  source.connect(node).connect(context.destination);
  source.start(0);
  const rendered = await context.startRendering();
  const channels = [];
  for (let k = 0; k < s.n; k++) channels.push(rendered.getChannelData(k));
  return digest(channels);
}

/* ---------------------------------- start --------------------------------- */

async function load() {
  const response = await fetch('rondel_web.wasm');
  if (!response.ok) throw new Error(`rondel_web.wasm: ${response.status}`);
  state.wasm = await response.arrayBuffer();
  const sizes = await Promise.all(['rondel_web.wasm', 'rondel_web.mjs', 'app.js', 'engine.js', 'worklet.js', 'worklet_scope.js', 'session.js', 'index.html', 'style.css']
    .map(async (f) => (await fetch(f, { method: 'HEAD' })).headers.get('content-length') | 0));
  $('size').textContent = `Download: ${(sizes.reduce((a, b) => a + b, 0) / 1024).toFixed(0)} KiB (the WebAssembly module ${(sizes[0] / 1024).toFixed(0)} KiB).`;
  showN(state.n);
}

const loaded = load();
window.rondelPage = { state, ready: loaded, start: startAudio, renderSession, geometry };
