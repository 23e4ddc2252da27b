// The page's events to the engine: one writer (the page's main thread), one
// reader (the engine's Worker), records in a ring of shared memory, so that
// the engine can wait for them inside a handler without returning to the
// browser. A record: type, control, value, length (32 bits each), then the
// payload's bytes.
'use strict';

class PageRing {
  static create(capacity = 1 << 22) {
    return new PageRing(new SharedArrayBuffer(16 + capacity));
  }

  constructor(buffer) {
    this.buffer = buffer;
    this.positions = new Int32Array(buffer, 0, 4); // [0] written up to, [1] read up to
    this.data = new Uint8Array(buffer, 16);
    this.capacity = this.data.length;
    this.pending = [];
  }

  used() {
    const written = Atomics.load(this.positions, 0);
    const read = Atomics.load(this.positions, 1);
    return (written - read + this.capacity) % this.capacity;
  }

  copyIn(at, bytes) {
    const first = Math.min(bytes.length, this.capacity - at);
    this.data.set(bytes.subarray(0, first), at);
    this.data.set(bytes.subarray(first), 0);
    return (at + bytes.length) % this.capacity;
  }

  copyOut(at, length) {
    const out = new Uint8Array(length);
    const first = Math.min(length, this.capacity - at);
    out.set(this.data.subarray(at, at + first), 0);
    out.set(this.data.subarray(0, length - first), first);
    return out;
  }

  // The writer's side; a record that does not fit yet waits its turn.
  put(type, control = -1, value = 0, payload = new Uint8Array(0)) {
    this.pending.push({ type, control, value, payload });
    this.flush();
  }

  flush() {
    while (this.pending.length > 0) {
      const { type, control, value, payload } = this.pending[0];
      if (16 + payload.length >= this.capacity - this.used()) {
        setTimeout(() => this.flush(), 5);
        return false;
      }
      this.pending.shift();
      const header = new Uint8Array(new Int32Array([type, control, value, payload.length]).buffer);
      let at = Atomics.load(this.positions, 0);
      at = this.copyIn(at, header);
      at = this.copyIn(at, payload);
      Atomics.store(this.positions, 0, at);
      Atomics.notify(this.positions, 0);
    }
    return true;
  }

  // The reader's side: waits up to timeoutMs (negative: without limit) for a
  // record, then hands each one that has arrived to deliver(type, control,
  // value, payload). A record is taken before it is delivered, so a delivery
  // that waits again goes on with the next one. Whether any came.
  take(timeoutMs, deliver) {
    let written = Atomics.load(this.positions, 0);
    if (written === Atomics.load(this.positions, 1) && timeoutMs !== 0) {
      Atomics.wait(this.positions, 0, written, timeoutMs < 0 ? Infinity : timeoutMs);
    }
    let any = false;
    for (;;) {
      const read = Atomics.load(this.positions, 1);
      written = Atomics.load(this.positions, 0);
      if (read === written) {
        return any;
      }
      const header = new Int32Array(this.copyOut(read, 16).buffer);
      const payload = this.copyOut((read + 16) % this.capacity, header[3]);
      Atomics.store(this.positions, 1, (read + 16 + header[3]) % this.capacity);
      any = true;
      deliver(header[0], header[1], header[2], payload);
    }
  }
}

self.PageRing = PageRing;
