// The engine's Worker: the core in WebAssembly. It returns to the browser
// between events; the page's "wake" messages and its own timer bring it back.
'use strict';
importScripts('page-ring.js', 'dualmaster-engine.js');

let engine = null;
let timer = null;

function runIdle() {
  clearTimeout(timer);
  timer = null;
  const nextMs = engine._dm_web_idle();
  if (nextMs >= 0) {
    timer = setTimeout(runIdle, nextMs);
  }
}

self.onmessage = async (event) => {
  if (event.data && event.data.ring) {
    engine = await createEngine({ pageRing: new PageRing(event.data.ring) });
    engine._dm_web_start();
    runIdle();
    return;
  }
  if (engine) {
    runIdle();
  }
};
