// The worker: the module's one scene and picture, driven by the page's requests. Each request may
// carry the page's scene (fields, switches, density, objects, parameters), which is set first;
// each answer carries the scene as it is after the request, so that a new worker (after Stop)
// takes up where the page is.
const ready = VeskoradModule().then((m) => {
  const text = (f) => (...a) => m.UTF8ToString(f(...a));
  const api = {
    fieldCount: m._vsk_field_count, fieldName: text(m._vsk_field_name), fieldHelp: text(m._vsk_field_help),
    fieldIsFormula: m._vsk_field_is_formula, field: text(m._vsk_field),
    exampleCount: m._vsk_example_count, exampleName: text(m._vsk_example_name), exampleTitle: text(m._vsk_example_title),
    switchCount: m._vsk_switch_count, switchName: text(m._vsk_switch_name), switchMenu: text(m._vsk_switch_menu),
    switchHelp: text(m._vsk_switch_help), switchOn: m._vsk_switch,
  };
  const withString = (s, f) => {
    const size = m.lengthBytesUTF8(s) + 1, at = m._malloc(size);
    m.stringToUTF8(s, at, size);
    try { return f(at); } finally { m._free(at); }
  };
  return { m, api, withString };
});

// A further object's texts by the command line's names; its options are the style table's.
const objectTexts = ['x', 'y', 'z', 'r1', 'r2', 's1', 's2'];
const letters = ['k', 't', 'n'];

function sceneOf({ m, api, withString }) {
  const text = (at) => m.UTF8ToString(at);
  const fields = [], switches = [], objects = [], parameters = {};
  for (let i = 0; i < api.fieldCount(); ++i) fields.push(api.field(i));
  for (let i = 0; i < api.switchCount(); ++i) switches.push(!!api.switchOn(i));
  const optionNames = text(m._vsk_object_option_names()).split(' ');
  for (let i = 0; i < m._vsk_object_count(); ++i) {
    const object = { kind: text(m._vsk_object_kind(i)), name: text(m._vsk_object_name(i)),
                     visible: !!m._vsk_object_visible(i), colour: text(m._vsk_object_colour(i)),
                     texts: {}, options: {}, reads: {} };
    for (const t of objectTexts) {
      withString(t, (at) => { object.texts[t] = text(m._vsk_object_text(i, at)); });
      withString(object.kind, (kind) => withString(t, (at) => { object.reads[t] = !!m._vsk_kind_reads(kind, at); }));
    }
    for (const o of optionNames) withString(o, (at) => { object.options[o] = text(m._vsk_object_option(i, at)); });
    objects.push(object);
  }
  for (const letter of letters) {
    const c = letter.charCodeAt(0);
    parameters[letter] = { value: text(m._vsk_parameter(c)), range: text(m._vsk_parameter_range(c)),
                           last: m._vsk_parameter_last(c), position: m._vsk_parameter_position(c) };
  }
  return { fields, switches, rSteps: m._vsk_steps(1), sSteps: m._vsk_steps(0), autoY2: !!m._vsk_auto_y2(),
           objects, parameters, read: text(m._vsk_parameters_read()) };
}

function setScene({ m, withString }, scene) {
  // Before the fields: a y2 typed over the one worked out turns it off.
  m._vsk_set_auto_y2(scene.autoY2 ? 1 : 0);
  scene.fields.forEach((t, i) => withString(t, (at) => m._vsk_set_field(i, at)));
  scene.switches.forEach((on, i) => m._vsk_set_switch(i, on ? 1 : 0));
  m._vsk_set_steps(scene.rSteps, scene.sSteps);
  if (!scene.objects) return;
  m._vsk_clear_objects();
  scene.objects.forEach((object, i) => {
    withString(object.kind, (kind) => withString(object.name, (name) => m._vsk_put_object(kind, name)));
    m._vsk_set_object_visible(i, object.visible ? 1 : 0);
    for (const [t, value] of Object.entries(object.texts))
      withString(t, (at) => withString(value, (v) => m._vsk_set_object_text(i, at, v)));
    for (const [o, value] of Object.entries(object.options))
      withString(o, (at) => withString(value, (v) => m._vsk_set_object_option(i, at, v)));
  });
  for (const [letter, p] of Object.entries(scene.parameters))
    withString(p.value, (v) => withString(p.range, (r) => m._vsk_set_parameter(letter.charCodeAt(0), v, r)));
}

function plot({ m }, width, height, ratio) {
  const start = performance.now();
  const code = m._vsk_plot(width, height, ratio);
  const ms = performance.now() - start;
  const w = m._vsk_pixels_width(), h = m._vsk_pixels_height();
  const pixels = m.HEAPU8.slice(m._vsk_pixels(), m._vsk_pixels() + w * h * 4).buffer;
  return { code, message: m.UTF8ToString(m._vsk_message()), detail: m.UTF8ToString(m._vsk_message_detail()),
           width: w, height: h, pixels, ms, texts: JSON.parse(m.UTF8ToString(m._vsk_texts())) };
}

function describe({ api }) {
  const fields = [], examples = [], switches = [];
  for (let i = 0; i < api.fieldCount(); ++i)
    fields.push({ name: api.fieldName(i), help: api.fieldHelp(i), formula: !!api.fieldIsFormula(i) });
  for (let i = 0; i < api.exampleCount(); ++i) examples.push({ name: api.exampleName(i), title: api.exampleTitle(i) });
  for (let i = 0; i < api.switchCount(); ++i)
    switches.push({ name: api.switchName(i), menu: api.switchMenu(i).replace('&', ''), help: api.switchHelp(i) });
  return { fields, examples, switches };
}

const operations = {
  describe: (k) => describe(k),
  example: (k, a) => { k.m._vsk_show_example(a.index); return {}; },
  readFragment: (k, a) => {
    const error = k.withString(a.text, (at) => k.m.UTF8ToString(k.m._vsk_read_fragment(at)));
    return { error, pictureOnly: !!k.m._vsk_picture_only(), width: k.m._vsk_scene_width(), height: k.m._vsk_scene_height() };
  },
  link: (k) => ({ fragment: k.m.UTF8ToString(k.m._vsk_fragment()) }),
  plot: (k, a) => plot(k, a.width, a.height, a.ratio),
  turn: (k, a) => { k.m._vsk_turn(a.dx, a.dy); return plot(k, a.width, a.height, a.ratio); },
  zoom: (k, a) => { k.m._vsk_zoom(a.notches, a.px, a.py, a.width, a.height); return plot(k, a.width, a.height, a.ratio); },
  fit: (k, a) => {
    const failure = k.m.UTF8ToString(k.m._vsk_fit(a.width, a.height));
    return failure ? { failure } : plot(k, a.width, a.height, a.ratio);
  },
  svg: (k) => ({ svg: k.m.UTF8ToString(k.m._vsk_svg()) }),
  addObject: (k, a) => ({ index: k.withString(a.kind, (at) => k.m._vsk_add_object(at)) }),
  parameter: (k, a) => {
    k.m._vsk_set_parameter_position(a.letter.charCodeAt(0), a.position);
    return plot(k, a.width, a.height, a.ratio);
  },
};

onmessage = async (event) => {
  const { id, op, scene, args } = event.data;
  const k = await ready;
  let result;
  try {
    if (scene) setScene(k, scene);
    result = operations[op](k, args || {});
  } catch (error) {
    result = { failure: String(error) };
  }
  const transfer = result.pixels ? [result.pixels] : [];
  postMessage({ id, result, scene: sceneOf(k) }, transfer);
};
