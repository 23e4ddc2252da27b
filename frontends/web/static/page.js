// The page's main thread: it draws the window that the engine (the core, in
// the Worker) describes, forwards what the user does, and owns the serial
// ports. It decides nothing about the window: every rule is the engine's.
'use strict';

const PageEvent = {
  clicked: 1, textEdited: 2, listDropping: 3, itemChosen: 4, checkToggled: 5,
  messageAnswered: 6, bytesReceived: 7, openAnswered: 8, portsChanged: 9, lineLost: 10,
  pageClosing: 11,
};
// ChannelError::Kind, in its order.
const ErrorKind = {
  noSuchPort: 0, accessDenied: 1, portBusy: 2, claimedByOtherProgram: 3, settingsRefused: 4,
  lineFailed: 5, writeTimedOut: 6, portClosed: 7, other: 8,
};

const utf8 = new TextEncoder();
const state = { controls: new Map(), ready: false, readyAt: null, fontFace: '' };
self.dmPage = state;

let ring = null;
let worker = null;

function tell(type, control = -1, value = 0, payload = new Uint8Array(0)) {
  ring.put(type, control, value, typeof payload === 'string' ? utf8.encode(payload) : payload);
  worker.postMessage('wake');
}

// ---- The window, drawn from the engine's description of the layout table.

function fontFor(layout) {
  return `${layout.font}px "${state.fontFace}", "Microsoft YaHei", "WenQuanYi Micro Hei", sans-serif`;
}

function place(element, layout) {
  Object.assign(element.style, {
    left: `${layout.x}px`, top: `${layout.y}px`,
    width: `${layout.width}px`, height: `${layout.height}px`,
    font: fontFor(layout), color: layout.colour,
  });
}

function makeEdit(layout) {
  const input = document.createElement('input');
  input.type = 'text';
  input.spellcheck = false;
  input.autocomplete = 'off';
  input.className = `control edit ${layout.border}${layout.centred ? ' centred' : ''}`;
  input.value = layout.text;
  if (layout.digits) {
    // Typed printable characters other than digits and '-' are dropped, as
    // the native edit box drops them; pasted text is not filtered.
    input.addEventListener('beforeinput', (event) => {
      if (event.inputType === 'insertText' && /[^0-9-]/.test(event.data || '')) {
        event.preventDefault();
      }
    });
  }
  input.addEventListener('input', () => tell(PageEvent.textEdited, layout.id, 0, input.value));
  return input;
}

function pressable(element, layout) {
  element.tabIndex = 0;
  element.addEventListener('click', () => {
    if (!element.classList.contains('disabled')) tell(PageEvent.clicked, layout.id);
  });
  // Space clicks when released; Enter clicks nothing.
  element.addEventListener('keydown', (event) => {
    if (event.key === ' ' || event.key === 'Enter') event.preventDefault();
  });
  element.addEventListener('keyup', (event) => {
    if (event.key === ' ') element.click();
  });
}

function makeButton(layout) {
  const button = document.createElement('div');
  button.setAttribute('role', 'button');
  button.className = 'control button';
  button.textContent = layout.text;
  pressable(button, layout);
  return button;
}

function makeCheck(layout) {
  const label = document.createElement('label');
  label.className = 'control check';
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = layout.checked;
  box.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') event.preventDefault();
  });
  box.addEventListener('change', () => tell(PageEvent.checkToggled, layout.id, box.checked ? 1 : 0));
  label.append(box, document.createTextNode(layout.text));
  return label;
}

function makeCombo(layout, control) {
  const combo = document.createElement('div');
  combo.setAttribute('role', 'combobox');
  combo.className = 'control combo';
  combo.tabIndex = 0;
  combo.addEventListener('mousedown', (event) => {
    event.preventDefault();
    combo.focus();
    if (control.list) closeList();
    else if (control.enabled) tell(PageEvent.listDropping, layout.id);
  });
  combo.addEventListener('keydown', (event) => {
    if (!control.enabled) return;
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if ((event.key === 'ArrowDown' && event.altKey) || event.key === 'F4') {
      event.preventDefault();
      tell(PageEvent.listDropping, layout.id);
    } else if (step) {
      event.preventDefault();
      const next = Math.min(Math.max(control.index + step, 0), control.items.length - 1);
      if (next !== control.index && next >= 0) tell(PageEvent.itemChosen, layout.id, next);
      if (control.list) closeList();
    } else if (event.key === 'Escape' || event.key === 'Enter') {
      event.preventDefault();
      closeList();
    }
  });
  return combo;
}

let openList = null;

function closeList() {
  if (!openList) return;
  openList.list.remove();
  openList.control.list = null;
  openList = null;
}

function dropList(control) {
  closeList();
  const list = document.createElement('div');
  list.className = 'list';
  const box = control.element.getBoundingClientRect();
  const origin = document.getElementById('window').getBoundingClientRect();
  Object.assign(list.style, {
    left: `${box.left - origin.left}px`, top: `${box.bottom - origin.top}px`,
    width: `${box.width}px`, maxHeight: `${state.comboDropHeight - box.height}px`,
    font: fontFor(control.layout),
  });
  control.items.forEach((text, index) => {
    const entry = document.createElement('div');
    entry.textContent = text;
    entry.dataset.index = index;
    if (index === control.index) entry.className = 'chosen';
    entry.addEventListener('mousedown', (event) => {
      event.preventDefault();
      closeList();
      tell(PageEvent.itemChosen, control.layout.id, index);
    });
    list.append(entry);
  });
  document.getElementById('window').append(list);
  control.list = list;
  openList = { list, control };
}

document.addEventListener('mousedown', (event) => {
  if (openList && !openList.list.contains(event.target) && event.target !== openList.control.element) {
    closeList();
  }
});

function drawLayout(message) {
  state.fontFace = message.font;
  state.comboDropHeight = 160;
  document.title = message.caption;
  document.getElementById('title').textContent = message.caption;
  const root = document.getElementById('window');
  root.style.width = `${message.width}px`;
  root.style.height = `${message.height}px`;
  root.replaceChildren();
  for (const layout of message.controls) {
    const control = { layout, items: [], index: -1, enabled: layout.enabled, list: null };
    let element;
    switch (layout.kind) {
      case 'edit': element = makeEdit(layout); break;
      case 'button': element = makeButton(layout); break;
      case 'check': element = makeCheck(layout); break;
      case 'combo': element = makeCombo(layout, control); break;
      default:
        element = document.createElement('div');
        element.className = `control ${layout.kind}`;
        element.textContent = layout.kind === 'label' ? layout.text : '';
    }
    element.dataset.control = layout.name;
    place(element, layout);
    element.hidden = !layout.visible;
    control.element = element;
    state.controls.set(layout.id, control);
    const parent = layout.parent === null ? root : state.controls.get(layout.parent).element;
    parent.append(element);
    setEnabled(control, layout.enabled);
  }
}

function setEnabled(control, enabled) {
  control.enabled = enabled;
  const { element, layout } = control;
  if (layout.kind === 'edit') element.disabled = !enabled;
  else if (layout.kind === 'check') element.querySelector('input').disabled = !enabled;
  element.classList.toggle('disabled', !enabled && layout.kind !== 'edit');
  if (layout.kind === 'button' || layout.kind === 'combo') element.tabIndex = enabled ? 0 : -1;
  if (!enabled && control.list) closeList();
}

function setText(control, text) {
  const { element, layout } = control;
  if (layout.kind === 'edit') {
    if (element.value !== text) element.value = text;
  } else if (layout.kind === 'check') {
    element.lastChild.textContent = text;
  } else {
    element.textContent = text;
  }
}

function showSelection(control) {
  control.element.textContent = control.items[control.index] ?? '';
}

// ---- Message boxes: page-modal, answered by their one button.

const messages = [];

// Page-modal: nothing but the box takes a click or the focus while it is up.
function setPageInert(inert) {
  for (const id of ['frame', 'ports']) document.getElementById(id).inert = inert;
}

function showMessage(message) {
  messages.push(message);
  setPageInert(true);
  document.getElementById('message-caption').textContent = message.caption;
  document.getElementById('message-text').textContent = message.text;
  document.getElementById('modal').hidden = false;
  document.getElementById('message-ok').focus();
}

document.getElementById('message-ok').addEventListener('click', () => {
  messages.pop();
  if (messages.length > 0) {
    showMessage(messages.pop());
  } else {
    document.getElementById('modal').hidden = true;
    setPageInert(false);
  }
  tell(PageEvent.messageAnswered);
});

// ---- Ports: the ones this tab was granted, each numbered once.

const ports = [];
let nextPortNumber = 1;

function portName(port) {
  const info = port.getInfo ? port.getInfo() : {};
  if (info.usbVendorId !== undefined) {
    const hex = (value) => value.toString(16).padStart(4, '0');
    return `USB serial ${hex(info.usbVendorId)}:${hex(info.usbProductId ?? 0)}`;
  }
  return 'Serial port';
}

function entryOf(port) {
  let entry = ports.find((known) => known.port === port);
  if (!entry) {
    entry = { port, number: nextPortNumber++, name: portName(port), line: null, chain: Promise.resolve() };
    ports.push(entry);
  }
  return entry;
}

// A port plugged back may come as a new object: it takes the number of the
// gone port with its name, so the window finds it under the same COM number.
function pluggedBack(port, granted) {
  const name = portName(port);
  const gone = ports.find((known) => !granted.includes(known.port) && known.name === name);
  if (gone && !ports.some((known) => known.port === port)) {
    gone.port = port;
    gone.line = null;
  }
}

async function refreshPorts() {
  const granted = await navigator.serial.getPorts();
  granted.forEach((port) => pluggedBack(port, granted));
  granted.forEach(entryOf);
  const present = ports.filter((entry) => granted.includes(entry.port));
  tell(PageEvent.portsChanged, -1, 0, present.map((entry) => `${entry.number}\t${entry.name}\n`).join(''));
  document.getElementById('status').textContent =
    present.map((entry) => `${entry.name} (COM${entry.number})`).join(', ');
}

async function grantPort() {
  try {
    entryOf(await navigator.serial.requestPort());
  } catch (error) {
    // The chooser was dismissed: nothing changes.
  }
  await refreshPorts();
}

function openFailure(error) {
  switch (error && error.name) {
    case 'NotFoundError': return ErrorKind.noSuchPort;
    case 'SecurityError': return ErrorKind.accessDenied;
    case 'InvalidStateError':
    case 'NetworkError': return ErrorKind.portBusy;
    case 'TypeError': return ErrorKind.settingsRefused;
    default: return ErrorKind.other;
  }
}

async function readLine(entry, line) {
  try {
    for (;;) {
      const { value, done } = await line.reader.read();
      if (done) break;
      if (value && value.length > 0) tell(PageEvent.bytesReceived, -1, 0, value);
    }
  } catch (error) {
    if (line.closing) return;
    // A line gone away (unplugged, hung up) is closed at once, not read again.
    tell(PageEvent.lineLost, -1, 0, String(error && error.message));
    if (entry.line === line) {
      entry.line = null;
      line.closing = true;
      entry.chain = entry.chain.then(() => entry.port.close()).catch(() => {});
    }
  }
}

async function openPort(request) {
  const entry = ports.find((known) => known.number === request.port);
  if (!entry) {
    tell(PageEvent.openAnswered, -1, 1 + ErrorKind.noSuchPort, 'no such port granted to this page');
    return;
  }
  try {
    await entry.port.open({
      baudRate: request.baudRate, dataBits: request.dataBits, stopBits: request.stopBits,
      parity: request.parity, bufferSize: 65536,
    });
  } catch (error) {
    tell(PageEvent.openAnswered, -1, 1 + openFailure(error), `${error.name}: ${error.message}`);
    return;
  }
  const line = { reader: entry.port.readable.getReader(), writer: entry.port.writable.getWriter(), closing: false };
  entry.line = line;
  line.reading = readLine(entry, line);
  tell(PageEvent.openAnswered, -1, 0);
}

async function closePort(request) {
  const entry = ports.find((known) => known.number === request.port);
  if (!entry || !entry.line) return;
  const line = entry.line;
  entry.line = null;
  line.closing = true;
  try {
    await line.reader.cancel();
    await line.reading;
    line.reader.releaseLock();
    await line.writer.ready;
    line.writer.releaseLock();
    await entry.port.close();
  } catch (error) {
    // A line already gone closes as far as it can.
  }
}

function writePort(request) {
  const entry = ports.find((known) => known.number === request.port);
  if (!entry || !entry.line) return;
  const bytes = Uint8Array.from(request.bytes, (c) => c.charCodeAt(0));
  entry.line.writer.write(bytes).catch((error) => tell(PageEvent.lineLost, -1, 0, String(error.message)));
}

// Opens and closes of one port one after another, in the engine's order.
function onPort(request, operation) {
  const entry = ports.find((known) => known.number === request.port);
  if (!entry) {
    operation(request);
    return;
  }
  entry.chain = entry.chain.then(() => operation(request));
}

// ---- The engine's messages.

function handle(message) {
  const control = state.controls.get(message.id);
  switch (message.op) {
    case 'layout': drawLayout(message); break;
    case 'shown':
      state.ready = true;
      state.readyAt = performance.now();
      document.body.dataset.ready = '1';
      break;
    case 'text': setText(control, message.text); break;
    case 'enabled': setEnabled(control, message.enabled); break;
    case 'items':
      control.items = message.items;
      control.index = message.index;
      showSelection(control);
      break;
    case 'select': control.index = message.index; showSelection(control); break;
    case 'drop': dropList(control); break;
    case 'message': showMessage(message); break;
    case 'open': onPort(message, openPort); break;
    case 'close': onPort(message, closePort); break;
    case 'write': writePort(message); break;
    default: break;
  }
}

// ---- Start: cross-origin isolated (the shared ring needs it), through the
// service worker's headers where the host sends none.

async function registerServiceWorker() {
  if (!('serviceWorker' in navigator)) return null;
  try {
    return await navigator.serviceWorker.register('service-worker.js');
  } catch (error) {
    return null;
  }
}

async function start() {
  const registration = await registerServiceWorker();
  if (!self.crossOriginIsolated) {
    if (registration && !sessionStorage.getItem('dm-isolating')) {
      sessionStorage.setItem('dm-isolating', '1');
      await navigator.serviceWorker.ready;
      location.reload();
      return;
    }
    document.getElementById('status').textContent =
      'This page needs cross-origin isolation (a browser with service workers, or a host sending COOP/COEP).';
    return;
  }
  sessionStorage.removeItem('dm-isolating');
  if (!navigator.serial) {
    document.getElementById('status').textContent = 'This browser has no Web Serial.';
    document.getElementById('grant').disabled = true;
  }
  ring = PageRing.create();
  worker = new Worker('engine-worker.js');
  worker.onmessage = (event) => handle(JSON.parse(event.data));
  worker.onerror = (event) => {
    state.engineError = event.message;
    document.getElementById('status').textContent = `The engine stopped: ${event.message}`;
  };
  worker.postMessage({ ring: ring.buffer });
  if (navigator.serial) {
    document.getElementById('grant').addEventListener('click', grantPort);
    navigator.serial.addEventListener('connect', refreshPorts);
    navigator.serial.addEventListener('disconnect', refreshPorts);
    await refreshPorts();
  }
}

addEventListener('pagehide', () => {
  if (worker) tell(PageEvent.pageClosing);
});

start();
