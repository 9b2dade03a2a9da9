// kxd serve's page: picks a model, lays out its control panel from the
// capability document, turns presses, the joystick and the zoom slider into
// API calls, and shows the frames and element values that the server
// streams back. Descriptor texts are only ever set as text, never as markup.
'use strict';

(() => {
  const CELL = 64;  // pixels per grid step, as --cell in style.css
  const GAP = 4;    // pixels between neighbouring elements
  const MOVE_INTERVAL_MS = 150;
  const LOG_LIMIT = 500;
  const LABEL_FONT_PX = 12;     // as .el in style.css
  const LABEL_FONT_MIN_PX = 8;  // a label shrinks no further to fit its cell

  const $ = (id) => document.getElementById(id);

  // The token comes once in the address; it is kept for reloads of this tab
  // and taken out of the address bar.
  const query = new URLSearchParams(location.search);
  const token = query.get('token') || sessionStorage.getItem('kxd-token') || '';
  if (query.has('token')) {
    sessionStorage.setItem('kxd-token', token);
    history.replaceState(null, '', location.pathname);
  }

  const state = {
    instance: null,
    model: null,
    client: '',
    info: null,       // the document as read by parseDocument
    traits: null,     // what the server tells beside the document
    codes: null,      // the host guide's codes, from the server (GET /api/models)
    elements: [],
    nodes: [],
    iconUrls: [],
  };
  window.kxdServe = state;  // for tests and the curious

  async function api(method, path, body) {
    const options = { method, headers: { 'X-Kxd-Token': token } };
    if (body !== undefined) {
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body);
    }
    const response = await fetch(path, options);
    let data = null;
    try {
      data = await response.json();
    } catch (e) {
      data = null;
    }
    if (!response.ok) {
      const error = new Error((data && data.error) || `${response.status} ${response.statusText}`);
      error.data = data;
      throw error;
    }
    return data;
  }

  // ---- the log -------------------------------------------------------------

  function timeText() {
    const d = new Date();
    const p = (n, w = 2) => String(n).padStart(w, '0');
    return `${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}.${p(d.getMilliseconds(), 3)}`;
  }

  function log(kind, what, text, data) {
    const li = document.createElement('li');
    li.className = kind;
    for (const [k, v] of Object.entries(data || {})) li.dataset[k] = v;
    const parts = [['time', timeText()], ['what', what], [kind === 'error' ? 'error' : 'hex', text]];
    for (const [cls, t] of parts) {
      const span = document.createElement('span');
      span.className = cls;
      span.textContent = t;
      li.append(span);
    }
    const list = $('log');
    list.append(li);
    while (list.children.length > LOG_LIMIT) list.firstElementChild.remove();
    list.scrollTop = list.scrollHeight;
  }

  // One line per source, so that the address's warning and the page's own
  // notices do not wipe each other out.
  const notices = { page: '', address: '' };
  function notice(text, source = 'page') {
    notices[source] = text || '';
    const n = $('notice');
    const shown = Object.values(notices).filter(Boolean);
    n.textContent = shown.join('\n');
    n.hidden = shown.length === 0;
  }

  // ---- the capability document -------------------------------------------

  // The document is XML-like, with descriptor texts inserted unescaped; one
  // that is not well-formed is read by the lenient HTML parser instead.
  function parseDocument(text) {
    let doc = new DOMParser().parseFromString(text, 'application/xml');
    let lenient = false;
    if (doc.getElementsByTagName('parsererror').length > 0) {
      doc = new DOMParser().parseFromString(text, 'text/html');
      lenient = true;
    }
    const first = (name) => doc.getElementsByTagName(name)[0] || null;
    const textOf = (name) => (first(name) ? first(name).textContent : null);
    const supports = first('supports');
    const attr = (node, name) => (node && node.hasAttribute(name) ? node.getAttribute(name) : null);
    let addressFrom = null;
    for (const p of doc.getElementsByTagName('parameter'))
      if (p.getAttribute('name') === 'address') addressFrom = Number.parseInt(p.textContent, 10);
    const elements = [...doc.getElementsByTagName('element')].map((node, i) => {
      const pos = (attr(node, 'pos') || '0,0').split(',').map((n) => Number.parseInt(n, 10) || 0);
      const id = attr(node, 'id') || '';
      const m = /^(-?\d+):(-?\d+)$/.exec(id);
      return {
        index: i,
        number: 1000 + i,  // the element's number, as icons are indexed
        x: pos[0],
        y: pos[1] === undefined ? 0 : pos[1],
        type: attr(node, 'type') || 'button',
        id,
        command: m ? Number(m[1]) : null,
        count: m ? Number(m[2]) : null,
        checked: node.hasAttribute('checked'),
        indexed: node.hasAttribute('indexed'),
        tiles: Number.parseInt(attr(node, 'tiles') || '0', 10) || 0,
        icon: attr(node, 'icon'),
        label: attr(node, 'label'),
        toggle: null,  // 'radio' or 'check', once the server's traits are known
      };
    });
    const presets = /^1-(\d+)$/.exec(textOf('presetRange') || '');
    return {
      lenient,
      interfaceType: textOf('type'),
      interfaceSettings: textOf('settings'),
      panRange: textOf('panRange'),
      tiltRange: textOf('tiltRange'),
      presetCount: presets ? Number(presets[1]) : 0,
      ptz: attr(supports, 'ptz') === '1',
      mux: attr(supports, 'mux') === '1',
      focus: attr(supports, 'focus'),
      iris: attr(supports, 'iris'),
      addressFrom,
      elements,
      aux: [...doc.getElementsByTagName('aux')].map((n) => n.textContent),
    };
  }

  // Grid cells that an element covers: tiles 2, 4 and 8 as 2x1, 2x2, 4x2.
  function spanOf(tiles) {
    switch (tiles) {
      case 2: return [2, 1];
      case 4: return [2, 2];
      case 8: return [4, 2];
      default: return [1, 1];
    }
  }

  const ICON_GLYPHS = {
    up: '▲', down: '▼', left: '◀', right: '▶', stop: '■', home: '⌂',
    zoomin: '＋', zoomout: '－', tele: '＋', wide: '－', in: '＋', out: '－',
    near: '◉', far: '◎', open: '☼', close: '☾', auto: 'A',
  };

  // The indicator of a check element: a box for a check button, a circle
  // for a radio button.
  const INDICATORS = { check: ['☐', '☑'], radio: ['○', '●'] };

  // The element's image bytes into img, which holds its place in the layout
  // from the start. Bytes that are no image leave the element without it.
  async function loadIcon(element, node, img) {
    try {
      const response = await fetch(`/api/icon/${element.number}?instance=${state.instance}`,
        { headers: { 'X-Kxd-Token': token } });
      if (!response.ok) throw new Error(`${response.status}`);
      const type = response.headers.get('Content-Type') || '';
      const blob = await response.blob();
      if (!type.startsWith('image/'))
        throw new Error(`${blob.size} bytes, not PNG, GIF, JPEG or BMP`);
      const url = URL.createObjectURL(blob);
      state.iconUrls.push(url);
      img.src = url;
    } catch (e) {
      img.remove();
      if (element.type === 'image') {
        node.classList.add('broken');
        node.textContent = `image ${element.number}: ${e.message}`;
      }
      fitLabel(node);
    }
  }

  function makeImage(e) {
    const node = document.createElement('div');
    node.className = 'el image';
    const img = document.createElement('img');
    img.alt = `image ${e.number}`;
    node.append(img);
    loadIcon(e, node, img);
    return node;
  }

  function makeNode(e) {
    if (e.type === 'image') return makeImage(e);
    if (e.id.startsWith('ind-')) return makeIndexed(e);
    const node = document.createElement('button');
    node.type = 'button';
    node.className = `el ${e.type === 'softkey' ? 'softkey' : 'button'}`;
    const labelled = e.label !== null && e.label !== '';
    node.classList.add(labelled ? 'labelled' : 'unlabelled');
    if (e.toggle) {
      node.classList.add('toggle', e.toggle);
      node.setAttribute('role', e.toggle === 'radio' ? 'radio' : 'checkbox');
      const indicator = document.createElement('span');
      indicator.className = 'indicator';
      indicator.setAttribute('aria-hidden', 'true');
      node.append(indicator);
      setChecked(node, false);
    }
    // A button without an icon name or soft key label carries image bytes.
    if (e.type === 'button' && e.icon === null) {
      const img = document.createElement('img');
      img.className = 'icon';
      img.alt = '';
      node.append(img);
      loadIcon(e, node, img);
    }
    if (e.icon !== null && e.icon !== '') {
      const name = document.createElement('span');
      const glyph = ICON_GLYPHS[e.icon.toLowerCase()];
      name.className = glyph ? 'icon-name glyph' : 'icon-name';
      name.textContent = glyph || e.icon;
      name.title = `icon ${e.icon}`;
      node.append(name);
    }
    if (labelled) {
      const label = document.createElement('span');
      label.className = 'label';
      label.textContent = e.label;
      node.append(label);
    }
    if (e.toggle) bindToggle(e, node);
    else bindPress(e, node);
    return node;
  }

  function makeIndexed(e) {
    const node = document.createElement('div');
    node.className = `el indexed ${e.type}`;
    const input = document.createElement('input');
    input.type = 'number';
    input.step = '1';
    input.value = '1';
    input.title = `value of ${e.id}`;
    const send = document.createElement('button');
    send.type = 'button';
    const label = document.createElement('span');
    label.className = 'label';
    label.textContent = e.label || e.icon || e.id;
    send.append(label);
    send.addEventListener('click', () => sendEvent(e.id, input.value));
    node.append(input, send);
    return node;
  }

  // Whether anything inside node reaches past its padding box.
  function overflows(node) {
    const box = node.getBoundingClientRect();
    const inner = {
      left: box.left + node.clientLeft, top: box.top + node.clientTop,
      right: box.left + node.clientLeft + node.clientWidth,
      bottom: box.top + node.clientTop + node.clientHeight,
    };
    for (const label of node.querySelectorAll('.label'))
      if (label.scrollWidth > label.clientWidth + 0.5 || label.scrollHeight > label.clientHeight + 0.5) return true;
    for (const child of node.querySelectorAll('*')) {
      if (child.classList.contains('indicator') || child.classList.contains('badge')) continue;
      const r = child.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      if (r.left < inner.left - 0.5 || r.top < inner.top - 0.5 ||
          r.right > inner.right + 0.5 || r.bottom > inner.bottom + 0.5) return true;
    }
    return false;
  }

  // A label that does not fit its cell is set smaller, down to a floor;
  // past it the icon makes room. The whole label stays in the title.
  function fitLabel(node) {
    const label = node.querySelector('.label');
    if (!label || !node.isConnected) return;
    let size = LABEL_FONT_PX;
    label.style.fontSize = '';
    node.classList.remove('crowded');
    while (overflows(node) && size > LABEL_FONT_MIN_PX) {
      size -= 0.5;
      label.style.fontSize = `${size}px`;
    }
    if (overflows(node)) node.classList.add('crowded');
  }

  function setChecked(node, on) {
    node.classList.toggle('checked', on);
    node.setAttribute('aria-checked', on ? 'true' : 'false');
    const indicator = node.querySelector('.indicator');
    const kind = node.classList.contains('radio') ? 'radio' : 'check';
    if (indicator) indicator.textContent = INDICATORS[kind][on ? 1 : 0];
  }

  // Check elements, as the host guide has them: a radio button's press
  // turns it on (the driver clears the rest of its group); a check button
  // of two commands is switched on by a press and off by a release; one of
  // one command is pressed by every click and flips. The element shows
  // what it was last set to, once the driver took it.
  function bindToggle(e, node) {
    node.addEventListener('click', async () => {
      const on = e.toggle === 'radio' ? true : !node.classList.contains('checked');
      const value = e.toggle === 'check' && e.count === 2 && !on ? 'release' : '1';
      if (await sendEvent(e.id, value)) setChecked(node, on);
    });
  }

  function bindPress(e, node) {
    let pressed = false;
    const press = () => {
      if (pressed) return;
      pressed = true;
      node.classList.add('pressed');
      sendEvent(e.id, '1');
    };
    const release = () => {
      if (!pressed) return;
      pressed = false;
      node.classList.remove('pressed');
      sendEvent(e.id, 'release');
    };
    node.addEventListener('pointerdown', (ev) => {
      if (ev.button === 0) press();
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) node.addEventListener(type, release);
    node.addEventListener('keydown', (ev) => {
      if ((ev.key === ' ' || ev.key === 'Enter') && !ev.repeat) press();
    });
    node.addEventListener('keyup', (ev) => {
      if (ev.key === ' ' || ev.key === 'Enter') release();
    });
    node.addEventListener('blur', release);
  }

  function renderPanel(info, traits) {
    for (const url of state.iconUrls) URL.revokeObjectURL(url);
    state.iconUrls = [];
    const panel = $('panel');
    panel.replaceChildren();
    const radio = (traits && traits.radioGroups) || {};
    for (const e of info.elements)
      if (e.checked) e.toggle = e.command !== null && String(e.command) in radio ? 'radio' : 'check';
    state.elements = info.elements;
    state.nodes = [];
    let width = 1;
    let height = 1;
    for (const e of info.elements) {
      const [w, h] = spanOf(e.tiles);
      const node = makeNode(e);
      node.style.left = `${e.x * CELL + GAP / 2}px`;
      node.style.top = `${e.y * CELL + GAP / 2}px`;
      node.style.width = `${w * CELL - GAP}px`;
      node.style.height = `${h * CELL - GAP}px`;
      node.dataset.index = String(e.index);
      node.dataset.pos = `${e.x},${e.y}`;
      node.dataset.elementId = e.id;
      node.dataset.kind = e.type;
      if (e.toggle) node.dataset.toggle = e.toggle;
      const where = `${e.type} ${e.id || e.number} at ${e.x},${e.y}${e.tiles ? `, ${e.tiles} tiles` : ''}`;
      node.title = e.label ? `${e.label}\n${where}` : where;
      panel.append(node);
      state.nodes.push(node);
      width = Math.max(width, e.x + w);
      height = Math.max(height, e.y + h);
    }
    if (info.elements.length === 0) {
      const empty = document.createElement('p');
      empty.className = 'empty';
      empty.textContent = 'This descriptor has no panel elements.';
      panel.append(empty);
      width = 6;
      height = 1;
    }
    panel.style.width = `${width * CELL}px`;
    panel.style.height = `${height * CELL}px`;
    panel.dataset.cell = String(CELL);
    panel.dataset.gap = String(GAP);
    for (const node of state.nodes) fitLabel(node);

    const aux = $('aux');
    aux.replaceChildren();
    for (const text of info.aux) {
      const li = document.createElement('li');
      li.textContent = text;
      aux.append(li);
    }
  }

  const zoomWay = (zoom) => (zoom === 'command' ? `through code ${state.codes.zoomSpeed}`
    : { move: 'in the move', none: 'none' }[zoom]);

  // Only what the document says the device has, and how the driver reaches it.
  function renderDevice(info, traits) {
    const dl = $('device-info');
    dl.replaceChildren();
    const supports = [info.ptz && 'pan/tilt/zoom', info.mux && 'multiplexer',
      info.focus && `focus ${info.focus}`, info.iris && `iris ${info.iris}`].filter(Boolean);
    const range = traits.address.range;
    const rows = [
      ['Interface', info.interfaceType === null ? 'not stated'
        : `${info.interfaceType} ${info.interfaceSettings || ''}`.trim()],
      ['Pan range', info.ptz ? info.panRange : null],
      ['Tilt range', info.ptz ? info.tiltRange : null],
      ['Zoom', info.ptz ? zoomWay(traits.zoom) : null],
      ['Presets', info.presetCount ? `1 to ${info.presetCount}` : null],
      ['Supports', supports.length ? supports.join(', ') : 'nothing announced'],
      ['Addresses', range === null ? 'none: frames carry no address' : range],
      ['Elements', String(info.elements.length)],
    ];
    for (const [k, v] of rows) {
      if (v === null || v === undefined) continue;
      const dt = document.createElement('dt');
      dt.textContent = k;
      const dd = document.createElement('dd');
      dd.textContent = v;
      dl.append(dt, dd);
    }
    $('ptz').hidden = !info.ptz;
    $('zoom-control').hidden = traits.zoom === 'none';
    $('zoom-none').hidden = traits.zoom !== 'none';
    $('preset-form').hidden = info.presetCount === 0;
    $('preset').max = String(info.presetCount || 1);
    showAddress(traits.address);
  }

  // The address field: the model's range beside it, and the driver's
  // refusal of the address it was given, where the user looks.
  function showAddress(address, refused) {
    const field = $('address');
    const note = $('address-note');
    const range = address.range;
    if (range === null) {
      field.removeAttribute('min');
      field.removeAttribute('max');
      field.placeholder = 'none';
    } else {
      field.min = String(address.first);
      field.max = String(address.last);
      field.placeholder = range;
    }
    // After a refusal the field shows the address the instance kept.
    if (address.value !== null) field.value = String(address.value);
    const problem = refused || address.problem;
    field.classList.toggle('invalid', !!problem);
    field.setAttribute('aria-invalid', problem ? 'true' : 'false');
    note.classList.toggle('problem', !!problem);
    if (refused) {
      const kept = address.value === null ? 'no address' : `address ${address.value}`;
      note.textContent = `${refused}; the instance keeps ${kept}`;
    } else if (address.problem) {
      note.textContent = `${address.problem}: nothing is sent`;
    } else {
      note.textContent = range === null ? 'no address field' : `range ${range}`;
    }
    notice(address.problem && !refused
      ? `${address.problem}: the instance sends nothing until an address in range ${range} is set.`
      : '', 'address');
  }

  // ---- calls ---------------------------------------------------------------

  function reportCall(what, reply) {
    if (reply.result !== 0) log('error', what, `result ${reply.result}`);
    return reply.result === 0;
  }

  // Sends a panel event; true when the driver took it.
  async function sendEvent(element, value) {
    if (state.instance === null) return false;
    const what = `${describeEvent(element, value)}`;
    try {
      return reportCall(what, await api('POST', `/api/instances/${state.instance}/event`, { element, value }));
    } catch (e) {
      log('error', what, e.message);
      return false;
    }
  }

  async function selectModel(model) {
    releaseAll();
    state.model = model;
    state.instance = null;
    state.traits = null;
    const body = { model };
    const address = $('address').value.trim();
    if (address !== '') body.address = Number.parseInt(address, 10);
    try {
      const created = await api('POST', '/api/instances', body);
      const doc = await api('GET', `/api/instances/${created.instance}/document`);
      state.instance = created.instance;
      const info = parseDocument(doc.document);
      state.info = info;
      state.traits = doc;
      $('document').textContent = doc.document;
      $('model-name').textContent = `${model} · instance ${created.instance}`;
      notice(info.lenient ? 'The capability document is not well-formed XML; it was read leniently.' : '');
      renderPanel(info, doc);
      renderDevice(info, doc);
      $('panel').dataset.instance = String(created.instance);
    } catch (e) {
      notice(`Cannot open ${model}: ${e.message}`);
      log('error', `open ${model}`, e.message);
    }
  }

  async function loadModels(rescan) {
    const data = await api('GET', `/api/models${rescan ? '?rescan=1' : ''}`);
    state.codes = data.codes;
    const select = $('model');
    const previous = state.model;
    select.replaceChildren();
    for (const m of data.models) {
      const option = document.createElement('option');
      option.value = m;
      option.textContent = m;
      select.append(option);
    }
    showLine(data.line, data.lineState);
    if (!rescan && data.address !== null) $('address').value = String(data.address);
    if (data.models.length === 0) {
      notice(`No descriptors (.kxd files) in ${data.directory}.`);
      return;
    }
    let wanted = rescan ? previous : data.model;
    if (!data.models.includes(wanted)) wanted = data.models[0];
    select.value = wanted;
    await selectModel(wanted);
  }

  // ---- moves ---------------------------------------------------------------

  // The zoom slider drives the move's zoom where moves carry it, else the
  // zoom speed command, each with its own stop.
  const zoomByCommand = () => state.traits !== null && state.traits.zoom === 'command';

  const joy = { active: false, pan: 0, tilt: 0 };
  const zoom = { active: false, value: 0 };
  let moveTimer = null;
  let moving = false;    // the last move sent was not a stop
  let zooming = false;   // likewise for the zoom speed command

  // Calls of one kind go out one at a time, the newest first: a stop can
  // never be overtaken by a call made before it.
  function pump(send) {
    const queue = { wanted: null, inFlight: false };
    queue.push = async (call) => {
      queue.wanted = call;
      if (queue.inFlight) return;
      queue.inFlight = true;
      while (queue.wanted) {
        const c = queue.wanted;
        queue.wanted = null;
        await send(c);
      }
      queue.inFlight = false;
    };
    return queue;
  }

  const moves = pump(async (m) => {
    const what = `move ${m.pan} ${m.tilt} ${m.zoom}`;
    try {
      const reply = await api('POST', `/api/instances/${m.instance}/move`,
        { pan: m.pan, tilt: m.tilt, zoom: m.zoom, client: state.client });
      if (reply.result !== 0) log('error', what, `result ${reply.result}`);
    } catch (e) {
      log('error', what, e.message);
    }
  });

  const zooms = pump(async (z) => {
    const code = state.codes.zoomSpeed;
    const what = `zoom ${z.speed} (code ${code})`;
    try {
      const reply = await api('POST', `/api/instances/${z.instance}/execute`,
        { code, argument: z.speed, client: state.client });
      if (reply.result !== 0) log('error', what, `result ${reply.result}`);
    } catch (e) {
      log('error', what, e.message);
    }
  });

  function queueMove(pan, tilt, z) {
    if (state.instance !== null) moves.push({ instance: state.instance, pan, tilt, zoom: z });
  }

  function queueZoom(speed) {
    if (state.instance !== null) zooms.push({ instance: state.instance, speed });
  }

  function showSpeeds() {
    const p = joy.active ? joy.pan : 0;
    const t = joy.active ? joy.tilt : 0;
    const z = zoom.active ? zoom.value : 0;
    $('speeds').textContent = `pan ${p} · tilt ${t} · zoom ${z}`;
  }

  // Sent on every change and repeated while held: the server stops a move
  // or zoom that nothing follows up.
  // A hold that has not left the centre yet sends nothing: a stop is no start.
  function sendCurrent() {
    const zoomInMove = zoom.active && !zoomByCommand();
    if (joy.active || zoomInMove) {
      const move = [joy.active ? joy.pan : 0, joy.active ? joy.tilt : 0, zoomInMove ? zoom.value : 0];
      if (moving || move.some((v) => v !== 0)) {
        moving = true;
        queueMove(...move);
      }
    }
    if (zoom.active && zoomByCommand() && (zooming || zoom.value !== 0)) {
      zooming = true;
      queueZoom(zoom.value);
    }
  }

  function startMoving() {
    showSpeeds();
    sendCurrent();
    if (moveTimer === null) moveTimer = setInterval(sendCurrent, MOVE_INTERVAL_MS);
  }

  function stopIfIdle() {
    showSpeeds();
    if (zooming && !zoom.active) {
      zooming = false;
      queueZoom(0);
    }
    const zoomInMove = zoom.active && !zoomByCommand();
    if (moving && !joy.active && !zoomInMove) {
      moving = false;
      queueMove(0, 0, 0);
    }
    if (joy.active || zoom.active) return;
    if (moveTimer !== null) clearInterval(moveTimer);
    moveTimer = null;
  }

  function releaseJoystick() {
    if (!joy.active) return;
    joy.active = false;
    joy.pan = 0;
    joy.tilt = 0;
    $('knob').style.transform = '';
    $('joystick').classList.remove('active');
    stopIfIdle();
  }

  function releaseZoom() {
    if (!zoom.active) return;
    zoom.active = false;
    zoom.value = 0;
    $('zoom').value = '0';
    stopIfIdle();
  }

  function releaseAll() {
    releaseJoystick();
    releaseZoom();
  }

  function steer(ev) {
    const pad = $('joystick').getBoundingClientRect();
    const r = pad.width / 2;
    let dx = (ev.clientX - (pad.left + r)) / r;
    let dy = (ev.clientY - (pad.top + r)) / r;
    const length = Math.hypot(dx, dy);
    if (length > 1) {
      dx /= length;
      dy /= length;
    }
    joy.pan = Math.round(dx * 100);
    joy.tilt = Math.round(-dy * 100);  // up is positive tilt
    $('knob').style.transform = `translate(${dx * (r - 22)}px, ${dy * (r - 22)}px)`;
    showSpeeds();
  }

  function bindMoves() {
    const pad = $('joystick');
    pad.addEventListener('pointerdown', (ev) => {
      if (ev.button !== 0) return;
      ev.preventDefault();
      joy.active = true;
      pad.classList.add('active');
      steer(ev);
      startMoving();
    });
    pad.addEventListener('pointermove', (ev) => {
      if (joy.active) steer(ev);
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave']) pad.addEventListener(type, releaseJoystick);

    const slider = $('zoom');
    slider.addEventListener('pointerdown', () => {
      zoom.active = true;
      zoom.value = Number(slider.value);
      startMoving();
    });
    slider.addEventListener('input', () => {
      if (!zoom.active) return;
      const changed = zoom.value !== Number(slider.value);
      zoom.value = Number(slider.value);
      showSpeeds();
      if (changed) sendCurrent();
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave', 'change']) slider.addEventListener(type, releaseZoom);

    window.addEventListener('blur', releaseAll);
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) releaseAll();
    });
  }

  // ---- the event stream ----------------------------------------------------

  function connection(text, cls) {
    const c = $('connection');
    c.textContent = text;
    c.className = `status ${cls}`;
  }

  // The line's own state, beside the page's connection to the server.
  function showLine(name, line) {
    if (name !== undefined) $('line').textContent = name;
    const s = $('line-state');
    if (!line) {
      s.textContent = 'unknown while the server is unreachable';
      s.className = 'status';
      s.dataset.state = 'unknown';
      return;
    }
    const texts = {
      none: 'frames are only logged',
      up: 'up',
      down: `down: ${line.reason}`,
      reconnecting: line.reason ? `reconnecting (was down: ${line.reason})` : 'connecting',
    };
    const classes = { none: '', up: 'connected', down: 'disconnected', reconnecting: 'pending' };
    s.textContent = texts[line.state] || line.state;
    s.className = `status ${classes[line.state] || ''}`;
    s.dataset.state = line.state;
    s.title = line.reason || '';
  }

  function elementById(id) {
    return state.elements.find((e) => e.id === id) || null;
  }

  function elementName(e) {
    return e.label || (e.icon && e.icon !== '' ? e.icon : '') || `element ${e.number}`;
  }

  // "Lamp: off (8:2 release)": what the user did, and what the driver heard.
  function describeEvent(id, value) {
    const e = elementById(id);
    if (!e) return `event ${id} ${value}`;
    let what;
    if (e.indexed) what = `= ${value}`;
    else if (e.toggle === 'check') what = e.count === 2 ? (value === 'release' ? 'off' : 'on') : 'click';
    else if (e.toggle === 'radio') what = 'select';
    else what = value === 'release' ? 'release' : 'press';
    return `${elementName(e)}: ${what} (${id} ${value})`;
  }

  // The log names elements of the open instance by their labels; other
  // instances' calls keep the server's words. Entries stay when another
  // model is opened, so each carries its instance.
  function describeCause(instance, cause) {
    if (instance !== state.instance) return `#${instance} ${cause}`;
    const event = /^event (\S+) (.*)$/.exec(cause);
    if (event) return `#${instance} ${describeEvent(event[1], event[2])}`;
    const code = state.codes && state.codes.zoomSpeed;
    const zoomed = new RegExp(`^execute ${code} (-?\\d+)$`).exec(cause);
    if (zoomed && zoomByCommand()) return `#${instance} zoom ${zoomed[1]} (code ${code})`;
    return `#${instance} ${cause}`;
  }

  // Element ids in value events are bare command numbers; a button's id in
  // the document is "first:count", and a radio button registers its first.
  function nodesForValue(element) {
    const n = Number.parseInt(element, 10);
    return state.elements.filter((e) => e.toggle === 'radio' && e.command === n)
      .map((e) => state.nodes[e.index]);
  }

  function onValue(v) {
    let what = `#${v.instance} value ${v.element} = ${v.value}`;
    if (v.instance === state.instance) {
      const named = state.elements.find((e) => e.toggle === 'radio' && String(e.command) === v.element);
      if (named) what = `#${v.instance} ${elementName(named)} (${v.element}) = ${v.value}`;
    }
    log('value', what, describeCause(v.instance, v.cause),
      { element: v.element, value: v.value, instance: v.instance });
    if (v.instance !== state.instance) return;
    for (const node of nodesForValue(v.element)) setChecked(node, v.value !== '0');
  }

  function onFrame(f) {
    log('frame', describeCause(f.instance, f.cause), `${f.hex}   [${f.line}]`,
      { hex: f.hex, cause: f.cause, instance: f.instance });
  }

  function connectEvents() {
    const source = new EventSource(`/api/events?token=${encodeURIComponent(token)}`);
    let lastReason = null;
    const lineLog = (l) => {
      // The log hears of a new reason and of the line coming up, not of
      // every reconnection attempt.
      if (l.state === 'down' && l.reason !== lastReason) log('error', 'line down', l.reason);
      if (l.state === 'up' && lastReason !== null) log('info', 'line', 'up');
      if (l.state === 'down') lastReason = l.reason;
      if (l.state === 'up') lastReason = null;
    };
    source.addEventListener('hello', (ev) => {
      const hello = JSON.parse(ev.data);
      state.client = hello.client;
      connection('connected', 'connected');
      showLine(hello.line, hello.lineState);
      lineLog(hello.lineState);
    });
    source.addEventListener('frame', (ev) => onFrame(JSON.parse(ev.data)));
    source.addEventListener('value', (ev) => onValue(JSON.parse(ev.data)));
    source.addEventListener('reply', (ev) => {
      const r = JSON.parse(ev.data);
      const what = r.meaning ? `${r.reply} (${r.meaning})` : r.reply;
      log('reply', 'device', r.frame ? `${what} to ${r.frame}` : what, { reply: r.reply, frame: r.frame });
    });
    source.addEventListener('line', (ev) => {
      const l = JSON.parse(ev.data);
      log(l.level === 'error' ? 'error' : 'info', 'line', l.message);
    });
    source.addEventListener('lineState', (ev) => {
      const l = JSON.parse(ev.data);
      showLine(undefined, l);
      lineLog(l);
    });
    source.addEventListener('error', () => {
      // The server stops whatever this page was moving; the browser
      // reconnects by itself.
      connection('disconnected', 'disconnected');
      showLine(undefined, null);
      releaseAll();
    });
  }

  // ---- start ---------------------------------------------------------------

  function bindForms() {
    $('model').addEventListener('change', (ev) => selectModel(ev.target.value));
    $('rescan').addEventListener('click', () => loadModels(true).catch((e) => notice(e.message)));
    $('address-form').addEventListener('submit', async (ev) => {
      ev.preventDefault();
      const address = Number.parseInt($('address').value, 10);
      if (state.instance === null || Number.isNaN(address)) return;
      try {
        const reply = await api('POST', `/api/instances/${state.instance}/address`, { address });
        state.traits.address = reply.address;
        showAddress(reply.address);
        log('info', 'address', `address ${address} set`);
      } catch (e) {
        if (e.data && e.data.address) {
          state.traits.address = e.data.address;
          showAddress(e.data.address, e.message);
        }
        log('error', 'address', e.message);
      }
    });
    $('execute-form').addEventListener('submit', async (ev) => {
      ev.preventDefault();
      if (state.instance === null) return;
      const code = Number.parseInt($('code').value, 10) || 0;
      const argument = Number.parseInt($('argument').value, 10) || 0;
      try {
        reportCall(`execute ${code} ${argument}`,
          await api('POST', `/api/instances/${state.instance}/execute`, { code, argument }));
      } catch (e) {
        log('error', `execute ${code} ${argument}`, e.message);
      }
    });
    $('preset-form').addEventListener('submit', async (ev) => {
      ev.preventDefault();
      if (state.instance === null) return;
      const preset = Number.parseInt($('preset').value, 10) || 1;
      try {
        reportCall(`preset ${preset}`,
          await api('POST', `/api/instances/${state.instance}/execute`,
            { code: state.codes.goToPreset, argument: preset }));
      } catch (e) {
        log('error', `preset ${preset}`, e.message);
      }
    });
    $('clear-log').addEventListener('click', () => $('log').replaceChildren());
  }

  function start() {
    if (!token) {
      notice('No token: open the address that kxd serve printed, with its ?token=… part.');
      connection('no token', 'disconnected');
      return;
    }
    bindForms();
    bindMoves();
    connectEvents();
    loadModels(false).catch((e) => notice(`Cannot list the models: ${e.message}`));
  }

  start();
})();
