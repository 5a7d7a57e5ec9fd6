// The page: the fields, the Objects list, the parameters' sliders, the toolbar and the picture,
// with the engines in a worker so that a slow formula never holds the page; Stop ends that worker
// and starts a fresh one. The engine lays out the letters; the page draws them with fillText.
'use strict';
const scriptStart = performance.now();
const $ = (id) => document.getElementById(id);
const source = new Blob([$('veskorad-module').textContent, '\n', $('veskorad-worker').textContent],
                        { type: 'text/javascript' });
const workerUrl = URL.createObjectURL(source);

const page = {
  worker: null, next: 1, waiting: new Map(), scene: null, busy: false, queued: null, startedAt: 0,
  description: null, fixedSize: null, plotted: false, selected: -1, playing: null, texts: [],
  times: { scriptStart, firstPicture: null, lastPlotMs: null },
};
window.veskorad = page;

// How long a plot for an older value of a parameter may go on before a newer value ends it:
// a quick plot is left to finish, so that a slider's drag does not restart the worker each move.
const SupersedeAfterMs = 150;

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
  readObject();
}

function showScene() {
  page.scene.fields.forEach((t, i) => { $('field' + i).value = t; });
  page.scene.switches.forEach((on, i) => { $('switch' + i).checked = on; });
  $('rsteps').value = page.scene.rSteps;
  $('ssteps').value = page.scene.sSteps;
  showObjects();
  showParameters();
}

// ---- The Objects list: the fields' surface first, then the further objects, each with a check
// box for visible; under it the form of the selected further object.

// The form's inputs of an object's texts and options, by the command line's names.
const objectTextNames = { x: 'x', y: 'y', z: 'z', r1: 'r1', r2: 'r2', s1: 's1', s2: 's2' };
const kindFormulas = { surface: ['x(r,s)', 'y(r,s)', 'z(r,s)'], curve: ['x(r)', 'y(r)', 'z(r)'], graph: ['', '', 'z(x,y)'] };

function selectedObject() { return page.scene && page.scene.objects[page.selected]; }

// The selected object's form into the scene.
function readObject() {
  const object = selectedObject(), form = $('object-form');
  if (!object || form.hidden || Number(form.dataset.object) !== page.selected) return;
  for (const input of form.querySelectorAll('[data-text]')) object.texts[input.dataset.text] = input.value;
  for (const input of form.querySelectorAll('[data-option]')) {
    if (input.type === 'checkbox') object.options[input.dataset.option] = input.checked ? 'on' : 'off';
    else if (input.type !== 'color' || input.dataset.chosen) object.options[input.dataset.option] = input.value;
  }
}

function showObjects() {
  const list = $('object-list');
  list.textContent = '';
  const row = (text, index) => {
    const div = document.createElement('div');
    div.className = index === page.selected ? 'selected' : '';
    div.dataset.index = String(index);
    if (index >= 0) {
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.checked = page.scene.objects[index].visible;
      box.title = 'Draw this object';
      box.addEventListener('change', () => { page.scene.objects[index].visible = box.checked; draw('plot'); });
      div.append(box, ' ');
    }
    div.append(text);
    div.addEventListener('click', (e) => { if (e.target.tagName !== 'INPUT') selectObject(index); });
    list.append(div);
  };
  row('surface (the fields)', -1);
  page.scene.objects.forEach((o, i) => row(`${o.kind} '${o.name}'`, i));
  if (page.selected >= page.scene.objects.length) page.selected = page.scene.objects.length - 1;
  $('remove-object').disabled = page.selected < 0;
  showObjectForm();
}

function selectObject(index) {
  readObject();
  page.selected = index;
  showObjects();
}

function showObjectForm() {
  const form = $('object-form'), object = selectedObject();
  form.textContent = '';
  form.hidden = !object;
  if (!object) return;
  form.dataset.object = String(page.selected);
  const formulas = kindFormulas[object.kind] || kindFormulas.surface;
  const add = (label, input, title) => {
    const l = document.createElement('label');
    l.textContent = label;
    input.title = l.title = title || '';
    form.append(l, input);
  };
  Object.keys(objectTextNames).forEach((name, k) => {
    if (!object.reads[name]) return;
    const input = document.createElement('input');
    input.type = 'text';
    input.spellcheck = false;
    input.dataset.text = name;
    input.value = object.texts[name];
    const formula = k < 3 ? formulas[k] : '';
    const limit = object.kind === 'graph' ? { r1: 'x1', r2: 'x2', s1: 'y1', s2: 'y2' }[name] : name;
    add(formula || limit, input, formula ? 'the formula ' + formula : 'a limit of the grid');
  });
  const options = document.createElement('div');
  options.className = 'row';
  const number = (option, label, title) => {
    const l = document.createElement('label'), input = document.createElement('input');
    input.type = 'number';
    input.min = 1;
    input.max = 2000;
    input.dataset.option = option;
    input.value = object.options[option];
    input.addEventListener('change', () => draw('plot'));
    l.title = title;
    l.append(label + ' ', input);
    options.append(l);
  };
  const flag = (option, label, title) => {
    const l = document.createElement('label'), input = document.createElement('input');
    input.type = 'checkbox';
    input.dataset.option = option;
    input.checked = object.options[option] === 'on';
    input.addEventListener('change', () => draw('plot'));
    l.title = title;
    l.append(input, ' ' + label);
    options.append(l);
  };
  number('r-steps', 'r', 'Steps of r over its range');
  if (object.kind !== 'curve') number('s-steps', 's', 'Steps of s over its range');
  flag('shade', 'Shade', 'Fill the faces from the colour map of z');
  flag('lines', 'Lines', 'Draw the wireframe');
  const l = document.createElement('label'), colour = document.createElement('input');
  colour.type = 'color';
  colour.dataset.option = 'line-color';
  // Unchosen, the lines take their place's colour, which is shown; it is written once it is picked.
  colour.value = object.colour;
  if (/^#[0-9a-f]{6}$/i.test(object.options['line-color'])) colour.dataset.chosen = '1';
  colour.addEventListener('change', () => { colour.dataset.chosen = '1'; draw('plot'); });
  l.title = 'The colour of the lines';
  l.append('Colour ', colour);
  options.append(l);
  form.append(options);
}

async function addObject(kind) {
  if (page.busy) return;
  readPanel();
  const { index } = await ask('addObject', { kind });
  if (index >= 0) page.selected = index;
  showScene();
  draw('plot');
}

function removeObject() {
  if (page.selected < 0 || !page.scene) return;
  readPanel();
  page.scene.objects.splice(page.selected, 1);
  page.selected = Math.min(page.selected, page.scene.objects.length - 1);
  showObjects();
  draw('plot');
}

// ---- The parameters the formulas read: a slider each, with its value and Play.

function showParameters() {
  const box = $('parameters');
  const shown = [...page.scene.read];
  if (page.playing && !shown.includes(page.playing)) stopPlaying();
  if (box.dataset.shown === shown.join('')) {
    for (const letter of shown) showParameterValue(letter);
    return;
  }
  box.dataset.shown = shown.join('');
  box.textContent = '';
  for (const letter of shown) {
    const name = document.createElement('span'), slider = document.createElement('input');
    const value = document.createElement('span'), play = document.createElement('button');
    name.textContent = letter;
    slider.type = 'range';
    slider.id = 'slider-' + letter;
    slider.min = 0;
    slider.step = 1;
    value.id = 'value-' + letter;
    play.type = 'button';
    play.id = 'play-' + letter;
    play.textContent = 'Play';
    slider.addEventListener('input', () => draw('parameter', { letter, position: Number(slider.value) }));
    play.addEventListener('click', () => (page.playing === letter ? stopPlaying() : startPlaying(letter)));
    box.append(name, slider, value, play);
    showParameterValue(letter);
  }
}

function showParameterValue(letter) {
  const p = page.scene.parameters[letter], slider = $('slider-' + letter);
  const [low, high, step] = p.range.split(':');
  slider.max = p.last;
  slider.title = `${letter}: the value that ${letter} reads in the formulas, from ${low} to ${high} in steps of ${step}`;
  if (page.playing !== letter) slider.value = p.position;
  $('value-' + letter).textContent = p.value;
}

// A step once the picture of the last one is drawn, so that every value Play shows is drawn
// whole; from the range's end it starts over.
function startPlaying(letter) {
  stopPlaying();
  page.playing = letter;
  $('play-' + letter).textContent = 'Pause';
  page.playTimer = setInterval(() => {
    if (page.busy || page.queued) return;
    const slider = $('slider-' + letter), next = (Number(slider.value) + 1) % (Number(slider.max) + 1);
    slider.value = next;
    draw('parameter', { letter, position: next });
  }, 40);
}

function stopPlaying() {
  if (!page.playing) return;
  clearInterval(page.playTimer);
  const play = $('play-' + page.playing);
  if (play) play.textContent = 'Play';
  page.playing = null;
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
  const context = canvas.getContext('2d');
  context.putImageData(new ImageData(new Uint8ClampedArray(result.pixels), result.width, result.height), 0, 0);
  // The letters where the engine laid them out, in the font it measured them with.
  page.texts = result.texts || [];
  for (const t of page.texts) {
    context.font = t.font;
    context.fillStyle = t.colour;
    context.fillText(t.text, t.x, t.y);
  }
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
  // The newest value of a parameter wins: a plot that has run a while for an older one is
  // ended as Stop ends it, and a fresh worker draws the newest.
  if (page.busy && op === 'parameter' && performance.now() - page.startedAt > SupersedeAfterMs) {
    endWorker();
    page.queued = null;
  }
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
  page.startedAt = performance.now();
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

function endWorker() {
  page.worker.terminate();
  page.waiting.clear();
  page.busy = false;
  $('stop').disabled = true;
  startWorker();
}

function stop() {
  stopPlaying();
  page.queued = null;
  endWorker();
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
    page.selected = -1;
    showScene();
    draw('plot');
  });
  $('add-object').addEventListener('change', (e) => {
    const kind = e.target.value;
    e.target.value = '';
    if (kind) addObject(kind);
  });
  $('remove-object').addEventListener('click', removeObject);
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
