// What the module's loader expects of a page and an AudioWorklet scope lacks:
// URL (it names its .wasm beside itself, though the page hands the bytes
// over) and a clock (Pd reads one for its logs). Imported before the module.
if (typeof globalThis.URL === 'undefined') {
  globalThis.URL = class {
    constructor(path, base) { this.href = String(base).replace(/[^/]*$/, '') + path; }
    toString() { return this.href; }
  };
}
if (typeof globalThis.performance === 'undefined')
  globalThis.performance = { now: () => Date.now() };
