// A stand-in for navigator.serial that only the tests load: each port is a
// WebSocket bridge on 127.0.0.1 to a pseudo-terminal. The bridges are named
// by self.dmTestBridges (a list of ws:// addresses), set before this runs.
(() => {
  class StandInPort extends EventTarget {
    constructor(address, index) {
      super();
      this.address = address;
      this.index = index;
      this.readable = null;
      this.writable = null;
      this.socket = null;
    }

    getInfo() {
      return { usbVendorId: 0x1a86, usbProductId: 0x7523 + this.index };
    }

    async open(options) {
      if (this.socket) throw new DOMException('The port is already open.', 'InvalidStateError');
      const socket = new WebSocket(this.address);
      socket.binaryType = 'arraybuffer';
      await new Promise((resolve, reject) => {
        socket.onopen = resolve;
        socket.onerror = () => reject(new DOMException('Failed to open serial port.', 'NetworkError'));
      });
      socket.send(JSON.stringify(options));
      this.socket = socket;
      this.readable = new ReadableStream({
        start(controller) {
          socket.onmessage = (event) => controller.enqueue(new Uint8Array(event.data));
          socket.onclose = () => {
            try { controller.error(new DOMException('The device has been lost.', 'NetworkError')); } catch (e) { /* closed */ }
          };
        },
        cancel() {},
      });
      this.writable = new WritableStream({
        write(chunk) { socket.send(chunk); },
      });
    }

    async close() {
      if (!this.socket) throw new DOMException('The port is already closed.', 'InvalidStateError');
      const socket = this.socket;
      this.socket = null;
      this.readable = null;
      this.writable = null;
      socket.onclose = null;
      socket.close();
    }
  }

  const ports = (self.dmTestBridges || []).map((address, index) => new StandInPort(address, index));
  const serial = new EventTarget();
  serial.getPorts = async () => ports.slice();
  serial.requestPort = async () => {
    if (ports.length === 0) throw new DOMException('No port selected by the user.', 'NotFoundError');
    return ports[0];
  };
  Object.defineProperty(navigator, 'serial', { value: serial, configurable: true });
  // What the tests do to the ports: unplug one, plug it back as a new object.
  self.dmTestSerial = {
    unplug(index) {
      const [port] = ports.splice(index, 1);
      serial.dispatchEvent(new Event('disconnect'));
      return port.index;
    },
    plugBack(address, index) {
      const port = new StandInPort(address, index);
      ports.push(port);
      serial.dispatchEvent(new Event('connect'));
    },
  };
})();
