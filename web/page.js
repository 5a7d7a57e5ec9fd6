// The page: the fields, the toolbar and the picture, with the engines in a worker so that a slow
// formula never holds the page; Stop ends that worker and starts a fresh one.
'use strict';
const scriptStart = performance.now();
const $ = (id) => document.getElementById(id);
const source = new Blob([$('veskorad-module').textContent, '\n', $('veskorad-worker').textContent],
                        { type: 'text/javascript' });
const workerUrl = URL.createObjectURL(source);

const page = {
  worker: null, next: 1, waiting: new Map(), scene: null, busy: false, queued: null,
  description: null, fixedSize: null, plotted: false,
  times: { scriptStart, firstPicture: null, lastPlotMs: null },
};
window.veskorad = page;

function startWorker() {
  page.worker = new Worker(workerUrl);
  page.worker.onmessage = (event) => {
    const { id, result, scene } = event.data;
    page.scene = scene;
    const done = page.waiting.get(id);
    page.waiting.delete(id);
    if (done) done(result);
  };
}

// One request; the page's scene goes with it, so a fresh worker starts where the page is.
function ask(op, args) {
  const id = page.next++;
  return new Promise((resolve) => {
    page.waiting.set(id, resolve);
    page.worker.postMessage({ id, op, args, scene: page.scene });
  });
}

function readPanel() {
  if (!page.scene) return;
  page.scene.fields = page.description.fields.map((f, i) => $('field' + i).value);
  page.scene.switches = page.description.switches.map((s, i) => $('switch' + i).checked);
  const r = parseInt($('rsteps').value, 10), s = parseInt($('ssteps').value, 10);
  if (r >= 1 && r <= 2000) page.scene.rSteps = r;
  if (s >= 1 && s <= 2000) page.scene.sSteps = s;
}

function showScene() {
  page.scene.fields.forEach((t, i) => { $('field' + i).value = t; });
  page.scene.switches.forEach((on, i) => { $('switch' + i).checked = on; });
  $('rsteps').value = page.scene.rSteps;
  $('ssteps').value = page.scene.sSteps;
}

function showMessage(message, detail) {
  const box = $('message');
  box.textContent = '';
  if (!message) return;
  const b = document.createElement('b');
  b.textContent = message;
  box.append(b);
  if (detail) box.append(document.createElement('br'), detail);
}

function size() {
  if (page.fixedSize) return Object.assign({ ratio: window.devicePixelRatio || 1 }, page.fixedSize);
  const frame = $('frame');
  return { width: Math.max(16, frame.clientWidth), height: Math.max(16, frame.clientHeight),
           ratio: window.devicePixelRatio || 1 };
}

function showPicture(result) {
  if (!result.pixels) {
    if (result.failure) showMessage(result.failure, '');
    return;
  }
  const canvas = $('picture'), { width, height } = size();
  canvas.width = result.width;
  canvas.height = result.height;
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(result.pixels), result.width, result.height), 0, 0);
  page.plotted = true;
  page.times.lastPlotMs = result.ms;
  // From the start of the page's loading, as the browser's clock counts.
  if (page.times.firstPicture === null) page.times.firstPicture = performance.now();
  page.times.drawn = performance.now();
  showMessage(result.message, result.detail);
}

// Runs a drawing request; while one runs, the latest further one waits (a drag sends its moves
// summed), so the picture follows the input without a queue.
function draw(op, args = {}) {
  readPanel();
  const request = () => Object.assign({}, size(), args);
  if (page.busy) {
    if (page.queued && page.queued.op === op && op === 'turn') {
      page.queued.args.dx += args.dx;
      page.queued.args.dy += args.dy;
    } else {
      page.queued = { op, args };
    }
    return;
  }
  page.busy = true;
  $('stop').disabled = false;
  const generation = page.worker;
  ask(op, request()).then((result) => {
    if (generation !== page.worker) return;
    page.busy = false;
    $('stop').disabled = true;
    showScene();
    showPicture(result);
    if (page.queued) {
      const { op: nextOp, args: nextArgs } = page.queued;
      page.queued = null;
      draw(nextOp, nextArgs);
    }
  });
}

function stop() {
  page.worker.terminate();
  page.waiting.clear();
  page.queued = null;
  page.busy = false;
  $('stop').disabled = true;
  startWorker();
  showMessage('Stopped', 'The plot was stopped; the picture shows the last one drawn.');
}

function download(name, blob) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

function buildPanel(description) {
  const panel = $('panel'), first = panel.firstElementChild;
  description.fields.forEach((f, i) => {
    const label = document.createElement('label'), input = document.createElement('input');
    label.textContent = f.name;
    label.htmlFor = input.id = 'field' + i;
    input.type = 'text';
    input.title = label.title = f.help;
    input.spellcheck = false;
    panel.insertBefore(label, first);
    panel.insertBefore(input, first);
  });
  description.examples.forEach((e, i) => $('examples').add(new Option(e.title, String(i))));
  description.switches.forEach((s, i) => {
    const label = document.createElement('label'), box = document.createElement('input');
    box.type = 'checkbox';
    box.id = 'switch' + i;
    box.dataset.name = s.name;
    label.title = s.help;
    label.append(box, ' ' + s.menu + ' ');
    box.addEventListener('change', () => draw('plot'));
    $('switches').append(label);
  });
}

function wireInput() {
  $('panel').addEventListener('submit', (e) => { e.preventDefault(); draw('plot'); });
  $('stop').addEventListener('click', stop);
  $('fit').addEventListener('click', () => draw('fit'));
  $('rsteps').addEventListener('change', () => draw('plot'));
  $('ssteps').addEventListener('change', () => draw('plot'));
  $('examples').addEventListener('change', async (e) => {
    if (e.target.value === '' || page.busy) return;
    readPanel();
    await ask('example', { index: Number(e.target.value) });
    e.target.value = '';
    showScene();
    draw('plot');
  });
  const canvas = $('picture');
  let last = null;
  canvas.addEventListener('pointerdown', (e) => { last = { x: e.clientX, y: e.clientY }; canvas.setPointerCapture(e.pointerId); });
  canvas.addEventListener('pointerup', () => { last = null; });
  canvas.addEventListener('pointermove', (e) => {
    if (!last) return;
    const dx = e.clientX - last.x, dy = e.clientY - last.y;
    last = { x: e.clientX, y: e.clientY };
    if (dx || dy) draw('turn', { dx, dy });
  });
  canvas.addEventListener('wheel', (e) => {
    e.preventDefault();
    const r = canvas.getBoundingClientRect();
    draw('zoom', { notches: e.deltaY < 0 ? 1 : -1, px: e.clientX - r.left, py: e.clientY - r.top });
  }, { passive: false });
  $('png').addEventListener('click', () => canvas.toBlob((b) => download('veskorad.png', b), 'image/png'));
  $('svg').addEventListener('click', async () => {
    if (page.busy) return;
    readPanel();
    const { svg } = await ask('svg');
    download('veskorad.svg', new Blob([svg], { type: 'image/svg+xml' }));
  });
  $('link').addEventListener('click', async () => {
    readPanel();
    const { fragment } = await ask('link');
    const url = location.href.split('#')[0] + '#' + fragment;
    history.replaceState(null, '', '#' + fragment);
    page.lastLink = url;
    try { await navigator.clipboard.writeText(url); } catch (error) { /* the address bar holds it too */ }
  });
}

async function start() {
  startWorker();
  page.description = await ask('describe');
  buildPanel(page.description);
  showScene();
  wireInput();
  const fragment = location.hash.slice(1);
  let refused = null;
  if (fragment) {
    const read = await ask('readFragment', { text: fragment });
    if (read.error) refused = read.error;
    if (read.pictureOnly) document.body.classList.add('picture-only');
    if (read.width > 0 && read.height > 0) {
      page.fixedSize = { width: read.width, height: read.height };
      $('frame').style.width = read.width + 'px';
      $('frame').style.height = read.height + 'px';
    }
    showScene();
  }
  readPanel();
  const result = await ask('plot', size());
  showScene();
  showPicture(result);
  if (refused) showMessage(refused, 'The link was not read; the page shows the picture it had.');
}

page.draw = draw;
start();
