// SPDX-License-Identifier: MIT
// The page: one camera, shared with every other browser that has it open. Commands go to
// the server as JSON over the WebSocket; frames come back as their raw bytes, each after
// a short note with its number and, in a series, the series' figures. While a frame comes,
// its bytes come too, block by block (a binary message without a note: the offset in four
// bytes, least significant first, then the bytes), and are painted at once over the frame
// shown; the whole frame paints over them, and a frame that fails ("frame-lost") gives
// way to the last exact one again.
'use strict';

const FRAME_WIDTH = 128;
const FRAME_ROWS = 120;
const FRAME_BYTES = FRAME_WIDTH * FRAME_ROWS;
const REGISTER_COUNT = 8;
// The window's registers before any preset.
const DEFAULT_REGISTERS = ['128', '14', '6', '0', '1', '0', '1', '7'];

const WORDS = {
  de: {
    portTitle: 'COM Port', port: 'Port', speed: 'Portgeschwindigkeit', dataBits: 'Databits', parity: 'Parity',
    connect: 'verbinde', disconnect: 'trenne', capture: 'Aufnahme', clear: 'lösche', grab: 'ein Bild',
    series: 'Serie', stop: 'Stopp', yPosition: 'Y-Position', xPosition: 'X-Position', brightness: 'Helligkeit',
    threshold: 'Swellwert', registers: 'Register Kamera', upload: 'Konf->', zoom: 'Zoom',
    save: 'Bild speichern', connectedTo: 'verbunden: ', notConnected: 'nicht verbunden',
    seriesLine: (n, fps, limit) => `Serie: ${n} Bilder, ${fps} Bilder/s (Leitung höchstens ${limit} Bilder/s)`,
    seriesEmpty: 'Serie: –', uploaded: 'Register gesendet', lost: 'Verbindung zum Server verloren',
    'not-connected': 'nicht verbunden: erst einen Port wählen und verbinden',
    'series-running': 'eine Serie läuft: erst stoppen',
    readout: (x, y, grey) => `x ${x}, y ${y}: Grauwert ${grey}`, decimal: ',',
  },
  en: {
    portTitle: 'COM Port', port: 'Port', speed: 'Speed', dataBits: 'Data bits', parity: 'Parity',
    connect: 'connect', disconnect: 'disconnect', capture: 'Capture', clear: 'clear', grab: 'one frame',
    series: 'Series', stop: 'Stop', yPosition: 'Y position', xPosition: 'X position', brightness: 'Brightness',
    threshold: 'Threshold', registers: 'Camera registers', upload: 'Upload', zoom: 'Zoom',
    save: 'Save frame', connectedTo: 'connected: ', notConnected: 'not connected',
    seriesLine: (n, fps, limit) => `Series: ${n} frames, ${fps} frames/s (line at most ${limit} frames/s)`,
    seriesEmpty: 'Series: –', uploaded: 'registers sent', lost: 'connection to the server lost',
    'not-connected': 'not connected: choose a port and connect first',
    'series-running': 'a series is running: stop it first',
    readout: (x, y, grey) => `x ${x}, y ${y}: grey ${grey}`, decimal: '.',
  },
};

function preferredLanguage() {
  const first = (navigator.languages && navigator.languages[0]) || navigator.language || 'de';
  return first.toLowerCase().startsWith('en') ? 'en' : 'de';
}

const language = preferredLanguage();
const words = WORDS[language];
const $ = (id) => document.getElementById(id);

const view = {
  canvas: $('frame'),
  context: null,
  image: null,
  bytes: null, // the last exact frame, as it came
  number: 0,
  partial: false, // blocks of a frame on its way are painted over it
  paintPending: false,
};

let socket = null;
let pendingNote = null; // the note of the frame whose bytes come next
let state = { connected: false, series: false };
let retries = 0;

function translatePage() {
  document.documentElement.lang = language;
  for (const element of document.querySelectorAll('[data-t]')) {
    const text = words[element.dataset.t];
    if (typeof text === 'string')
      element.textContent = text;
  }
}

function showMessage(text, failure) {
  const line = $('message');
  // One line: whatever the server says, without its line breaks.
  line.textContent = String(text).replace(/\s+/g, ' ').trim();
  line.classList.toggle('failure', Boolean(failure));
  line.title = line.textContent;
}

function number(value, digits) {
  return value.toFixed(digits).replace('.', words.decimal);
}

function send(message) {
  if (!socket || socket.readyState !== WebSocket.OPEN) {
    showMessage(words.lost, true);
    return;
  }
  socket.send(JSON.stringify(message));
}

// Sharp at every zoom: each frame pixel covers a whole number of device pixels.
function applyZoom() {
  const zoom = Number($('zoom').value);
  const ratio = window.devicePixelRatio || 1;
  const devicePixels = zoom * Math.max(1, Math.round(ratio));
  view.canvas.style.width = `${(FRAME_WIDTH * devicePixels) / ratio}px`;
  view.canvas.style.height = `${(FRAME_ROWS * devicePixels) / ratio}px`;
}

function setPixels(bytes, offset) {
  const pixels = view.image.data;
  for (let i = 0, j = offset * 4; i < bytes.length; ++i, j += 4) {
    const grey = bytes[i];
    pixels[j] = grey;
    pixels[j + 1] = grey;
    pixels[j + 2] = grey;
    pixels[j + 3] = 255;
  }
}

function paint(bytes) {
  setPixels(bytes, 0);
  view.partial = false;
  view.canvas.dataset.partial = '0';
  view.context.putImageData(view.image, 0, 0);
}

function blank() {
  setPixels(new Uint8Array(FRAME_BYTES), 0);
  view.partial = false;
  view.canvas.dataset.partial = '0';
  view.context.fillStyle = '#000';
  view.context.fillRect(0, 0, FRAME_WIDTH, FRAME_ROWS);
}

// Blocks may come faster than the screen shows them: one paint per screen refresh.
function paintBlock(bytes, offset) {
  setPixels(bytes, offset);
  view.partial = true;
  view.canvas.dataset.partial = String(offset + bytes.length);
  if (view.paintPending)
    return;
  view.paintPending = true;
  requestAnimationFrame(() => {
    view.paintPending = false;
    if (view.partial)
      view.context.putImageData(view.image, 0, 0);
  });
}

function showLastExact() {
  if (!view.partial)
    return;
  if (view.bytes)
    paint(view.bytes);
  else
    blank();
}

function clearView() {
  blank();
  view.bytes = null;
  view.number = 0;
  view.canvas.dataset.number = '0';
  updateSave();
  $('readout').textContent = '';
}

function updateSave() {
  const save = $('save');
  if (view.number > 0) {
    save.href = `frames/${view.number}.png`;
    save.setAttribute('download', '');
    save.setAttribute('aria-disabled', 'false');
  } else {
    save.href = '#';
    save.removeAttribute('download');
    save.setAttribute('aria-disabled', 'true');
  }
}

function showFrame(note, bytes) {
  view.bytes = bytes;
  view.number = note.number;
  paint(bytes);
  view.canvas.dataset.number = String(note.number);
  updateSave();
  if (note.series)
    $('seriesLine').textContent = words.seriesLine(note.series.frames, number(note.series.fps, 2),
                                                   number(note.series.limit, 2));
}

function showReadout(event) {
  if (!view.bytes)
    return;
  const rect = view.canvas.getBoundingClientRect();
  const x = Math.floor(((event.clientX - rect.left) * FRAME_WIDTH) / rect.width);
  const y = Math.floor(((event.clientY - rect.top) * FRAME_ROWS) / rect.height);
  if (x < 0 || y < 0 || x >= FRAME_WIDTH || y >= FRAME_ROWS)
    return;
  $('readout').textContent = words.readout(x, y, view.bytes[y * FRAME_WIDTH + x]);
}

function showState(next) {
  state = next;
  $('portState').textContent = next.connected ? words.connectedTo + next.label : words.notConnected;
  $('connect').disabled = next.series;
  $('disconnect').disabled = !next.connected;
  $('grab').disabled = !next.connected || next.series;
  $('series').disabled = !next.connected || next.series;
  $('stop').disabled = !next.series;
  $('upload').disabled = !next.connected || next.series;
  if (next.port && $('port').querySelector(`option[value="${CSS.escape(next.port)}"]`))
    $('port').value = next.port;
  if (next.line) {
    $('speed').value = String(next.line.speed);
    $('dataBits').value = String(next.line.dataBits);
    $('parity').value = next.line.parity;
  }
  document.body.dataset.series = next.series ? 'running' : 'stopped';
  document.body.dataset.connected = next.connected ? 'yes' : 'no';
}

function showPorts(ports) {
  const select = $('port');
  const chosen = select.value;
  select.replaceChildren();
  for (const port of ports) {
    const option = document.createElement('option');
    option.value = port.name;
    option.textContent = port.text;
    select.append(option);
  }
  if (chosen)
    select.value = chosen;
  if (state.port)
    select.value = state.port;
}

function showPresets(presets) {
  const box = $('presets');
  box.replaceChildren();
  for (const preset of presets) {
    const button = document.createElement('button');
    button.textContent = preset.name;
    button.id = `preset-${preset.name}`;
    button.addEventListener('click', () => setRegisters(preset.registers));
    box.append(button);
  }
}

function buildRegisters() {
  const box = $('registers');
  for (let i = 0; i < REGISTER_COUNT; ++i) {
    const label = document.createElement('label');
    label.htmlFor = `reg${i}`;
    label.textContent = `Reg ${i}`;
    const input = document.createElement('input');
    input.id = `reg${i}`;
    input.maxLength = 40;
    input.value = DEFAULT_REGISTERS[i];
    input.setAttribute('aria-label', `Reg ${i}`);
    box.append(label, input);
  }
}

function setRegisters(texts) {
  texts.forEach((text, i) => { $(`reg${i}`).value = text; });
}

function onText(message) {
  switch (message.type) {
  case 'state': showState(message); break;
  case 'ports': showPorts(message.ports); break;
  case 'presets': showPresets(message.presets); break;
  case 'frame': pendingNote = message; break;
  case 'frame-lost': showLastExact(); break;
  case 'spot':
    $('spotY').value = message.y;
    $('spotX').value = message.x;
    $('spotBrightness').value = message.brightness;
    $('spotThreshold').value = message.threshold;
    break;
  case 'uploaded': showMessage(words.uploaded, false); break;
  case 'error': showMessage(words[message.code] || message.message, true); break;
  default: break;
  }
}

function onBlock(buffer) {
  if (buffer.byteLength <= 4)
    return;
  const offset = new DataView(buffer).getUint32(0, true);
  const bytes = new Uint8Array(buffer, 4);
  if (offset + bytes.length <= FRAME_BYTES)
    paintBlock(bytes, offset);
}

function onBytes(buffer) {
  if (!pendingNote) {
    onBlock(buffer);
    return;
  }
  const bytes = new Uint8Array(buffer);
  if (bytes.length !== FRAME_BYTES)
    return;
  const note = pendingNote;
  pendingNote = null;
  showFrame(note, bytes);
}

function openSocket() {
  const token = new URLSearchParams(location.search).get('token');
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(`${scheme}//${location.host}/ws${token ? `?token=${encodeURIComponent(token)}` : ''}`);
  socket.binaryType = 'arraybuffer';
  socket.addEventListener('open', () => { retries = 0; });
  socket.addEventListener('message', (event) => {
    if (typeof event.data === 'string') {
      try {
        onText(JSON.parse(event.data));
      } catch (error) {
        showMessage(String(error), true);
      }
    } else {
      onBytes(event.data);
    }
  });
  socket.addEventListener('close', () => {
    showMessage(words.lost, true);
    pendingNote = null;
    showLastExact();
    // Bounded: after a few tries the page waits for a reload.
    if (++retries <= 30)
      setTimeout(openSocket, 2000);
  });
}

function lineMessage(type) {
  return {
    type,
    port: $('port').value,
    speed: $('speed').value,
    dataBits: Number($('dataBits').value),
    parity: $('parity').value,
  };
}

function wire() {
  $('connect').addEventListener('click', () => { showMessage('', false); send(lineMessage('connect')); });
  $('disconnect').addEventListener('click', () => send({ type: 'disconnect' }));
  $('grab').addEventListener('click', () => { showMessage('', false); send({ type: 'grab' }); });
  $('series').addEventListener('click', () => {
    showMessage('', false);
    $('seriesLine').textContent = words.seriesEmpty;
    send({ type: 'series' });
  });
  $('stop').addEventListener('click', () => send({ type: 'stop' }));
  $('clear').addEventListener('click', clearView);
  $('upload').addEventListener('click', () => {
    showMessage('', false);
    const texts = [];
    for (let i = 0; i < REGISTER_COUNT; ++i)
      texts.push($(`reg${i}`).value);
    send({ type: 'upload', registers: texts });
  });
  $('zoom').addEventListener('change', applyZoom);
  $('port').addEventListener('focus', () => send({ type: 'ports' }));
  view.canvas.addEventListener('mousemove', showReadout);
  view.canvas.addEventListener('mouseleave', () => { $('readout').textContent = ''; });
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', applyZoom);
}

function start() {
  translatePage();
  buildRegisters();
  view.context = view.canvas.getContext('2d');
  view.image = view.context.createImageData(FRAME_WIDTH, FRAME_ROWS);
  clearView();
  applyZoom();
  showState(state);
  wire();
  openSocket();
}

start();
