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
    elements: [],
    nodes: [],
    lastPressed: null,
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
    if (!response.ok) throw new Error((data && data.error) || `${response.status} ${response.statusText}`);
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

  function notice(text) {
    const n = $('notice');
    n.textContent = text || '';
    n.hidden = !text;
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

  async function loadIcon(element, node, replaceNode) {
    try {
      const response = await fetch(`/api/icon/${element.number}?instance=${state.instance}`,
        { headers: { 'X-Kxd-Token': token } });
      if (!response.ok) throw new Error(`${response.status}`);
      const type = response.headers.get('Content-Type') || '';
      const blob = await response.blob();
      if (!type.startsWith('image/')) {
        if (replaceNode) {
          node.classList.add('broken');
          node.textContent = `image ${element.number}: ${blob.size} bytes, not PNG, GIF, JPEG or BMP`;
        }
        return;
      }
      const url = URL.createObjectURL(blob);
      state.iconUrls.push(url);
      const img = document.createElement('img');
      img.alt = `image ${element.number}`;
      img.src = url;
      node.prepend(img);
    } catch (e) {
      if (replaceNode) {
        node.classList.add('broken');
        node.textContent = `image ${element.number}: ${e.message}`;
      }
    }
  }

  function makeNode(e) {
    if (e.type === 'image') {
      const node = document.createElement('div');
      node.className = 'el image';
      loadIcon(e, node, true);
      return node;
    }
    if (e.id.startsWith('ind-')) return makeIndexed(e);
    const node = document.createElement('button');
    node.type = 'button';
    node.className = `el ${e.type === 'softkey' ? 'softkey' : 'button'}`;
    if (e.checked) {
      node.classList.add('toggle');
      node.setAttribute('aria-pressed', 'false');
      const indicator = document.createElement('span');
      indicator.className = 'indicator';
      indicator.textContent = '○';
      node.append(indicator);
    }
    if (e.icon !== null && e.icon !== '') {
      const name = document.createElement('span');
      const glyph = ICON_GLYPHS[e.icon.toLowerCase()];
      name.className = glyph ? 'icon-name glyph' : 'icon-name';
      name.textContent = glyph || e.icon;
      name.title = `icon ${e.icon}`;
      node.append(name);
    }
    if (e.label !== null) {
      const label = document.createElement('span');
      label.className = 'label';
      label.textContent = e.label;
      node.append(label);
    }
    if (e.indexed) {
      const badge = document.createElement('span');
      badge.className = 'badge';
      badge.textContent = '#';
      badge.title = 'indexed button';
      node.append(badge);
    }
    // A button without an icon name or soft key label carries image bytes.
    if (e.type === 'button' && e.icon === null) loadIcon(e, node, false);
    if (e.checked) bindToggle(e, node);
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
    send.textContent = e.label || e.icon || e.id;
    send.addEventListener('click', () => sendEvent(e.id, input.value));
    node.append(input, send);
    return node;
  }

  function setChecked(node, on) {
    node.classList.toggle('checked', on);
    node.setAttribute('aria-pressed', on ? 'true' : 'false');
    const indicator = node.querySelector('.indicator');
    if (indicator) indicator.textContent = on ? (node.dataset.radio ? '●' : '☑') : '○';
  }

  // The document does not tell a check button from a radio button; a button
  // whose press reset others is a radio button, and pressing it again keeps
  // it on.
  function bindToggle(e, node) {
    node.addEventListener('click', () => {
      const on = node.dataset.radio ? true : !node.classList.contains('checked');
      setChecked(node, on);
      state.lastPressed = node;
      sendEvent(e.id, on ? '1' : '0');
    });
  }

  function bindPress(e, node) {
    let pressed = false;
    const press = () => {
      if (pressed) return;
      pressed = true;
      node.classList.add('pressed');
      state.lastPressed = node;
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

  function renderPanel(info) {
    for (const url of state.iconUrls) URL.revokeObjectURL(url);
    state.iconUrls = [];
    const panel = $('panel');
    panel.replaceChildren();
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
      node.title = `${e.type} ${e.id || e.number} at ${e.x},${e.y}${e.tiles ? `, ${e.tiles} tiles` : ''}`;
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

    const aux = $('aux');
    aux.replaceChildren();
    for (const text of info.aux) {
      const li = document.createElement('li');
      li.textContent = text;
      aux.append(li);
    }
  }

  function renderDevice(info) {
    const dl = $('device-info');
    dl.replaceChildren();
    const supports = [info.ptz && 'pan/tilt/zoom', info.mux && 'multiplexer',
      info.focus && `focus ${info.focus}`, info.iris && `iris ${info.iris}`].filter(Boolean);
    const rows = [
      ['Interface', info.interfaceType === null ? 'not stated'
        : `${info.interfaceType} ${info.interfaceSettings || ''}`.trim()],
      ['Pan range', info.panRange],
      ['Tilt range', info.tiltRange],
      ['Presets', info.presetCount ? `1 to ${info.presetCount}` : 'none'],
      ['Supports', supports.length ? supports.join(', ') : 'nothing announced'],
      ['Addresses', info.addressFrom === null ? 'no address field' : `from ${info.addressFrom}`],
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
    $('joystick').classList.toggle('disabled', !info.ptz);
    $('joystick').title = info.ptz ? 'Hold and drag: pan and tilt'
      : 'The document announces no pan/tilt/zoom; moves are sent all the same';
    $('preset-form').hidden = info.presetCount === 0;
    $('preset').max = String(info.presetCount || 1);
    const address = $('address');
    if (info.addressFrom !== null) address.placeholder = `from ${info.addressFrom}`;
  }

  // ---- calls ---------------------------------------------------------------

  function reportCall(what, reply) {
    if (reply.result !== 0) log('error', what, `result ${reply.result}`);
  }

  async function sendEvent(element, value) {
    if (state.instance === null) return;
    const what = `event ${element} ${value}`;
    try {
      reportCall(what, await api('POST', `/api/instances/${state.instance}/event`, { element, value }));
    } catch (e) {
      log('error', what, e.message);
    }
  }

  async function selectModel(model) {
    releaseAll();
    state.model = model;
    state.instance = null;
    const body = { model };
    const address = $('address').value.trim();
    if (address !== '') body.address = Number.parseInt(address, 10);
    try {
      const created = await api('POST', '/api/instances', body);
      const doc = await api('GET', `/api/instances/${created.instance}/document`);
      state.instance = created.instance;
      const info = parseDocument(doc.document);
      state.info = info;
      $('document').textContent = doc.document;
      $('model-name').textContent = `${model} · instance ${created.instance}`;
      notice(info.lenient ? 'The capability document is not well-formed XML; it was read leniently.' : '');
      renderDevice(info);
      renderPanel(info);
      $('panel').dataset.instance = String(created.instance);
    } catch (e) {
      notice(`Cannot open ${model}: ${e.message}`);
      log('error', `open ${model}`, e.message);
    }
  }

  async function loadModels(rescan) {
    const data = await api('GET', `/api/models${rescan ? '?rescan=1' : ''}`);
    const select = $('model');
    const previous = state.model;
    select.replaceChildren();
    for (const m of data.models) {
      const option = document.createElement('option');
      option.value = m;
      option.textContent = m;
      select.append(option);
    }
    $('line').textContent = `line ${data.line}`;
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

  const joy = { active: false, pan: 0, tilt: 0 };
  const zoom = { active: false, value: 0 };
  let moveTimer = null;
  let moving = false;   // the last move sent was not a stop
  let wanted = null;    // the move to send next
  let inFlight = false;

  // Moves go out one at a time, the newest first: a stop can never be
  // overtaken by a move sent before it.
  async function pumpMoves() {
    if (inFlight) return;
    inFlight = true;
    while (wanted) {
      const m = wanted;
      wanted = null;
      try {
        const reply = await api('POST', `/api/instances/${m.instance}/move`,
          { pan: m.pan, tilt: m.tilt, zoom: m.zoom, client: state.client });
        if (reply.result !== 0) log('error', `move ${m.pan} ${m.tilt} ${m.zoom}`, `result ${reply.result}`);
      } catch (e) {
        log('error', `move ${m.pan} ${m.tilt} ${m.zoom}`, e.message);
      }
    }
    inFlight = false;
  }

  function queueMove(pan, tilt, z) {
    if (state.instance === null) return;
    wanted = { instance: state.instance, pan, tilt, zoom: z };
    pumpMoves();
  }

  function showSpeeds() {
    const p = joy.active ? joy.pan : 0;
    const t = joy.active ? joy.tilt : 0;
    const z = zoom.active ? zoom.value : 0;
    $('speeds').textContent = `pan ${p} · tilt ${t} · zoom ${z}`;
  }

  function sendCurrentMove() {
    if (!joy.active && !zoom.active) return;
    moving = true;
    queueMove(joy.active ? joy.pan : 0, joy.active ? joy.tilt : 0, zoom.active ? zoom.value : 0);
  }

  function startMoving() {
    showSpeeds();
    sendCurrentMove();
    if (moveTimer === null) moveTimer = setInterval(sendCurrentMove, MOVE_INTERVAL_MS);
  }

  function stopIfIdle() {
    showSpeeds();
    if (joy.active || zoom.active) return;
    if (moveTimer !== null) clearInterval(moveTimer);
    moveTimer = null;
    if (moving) {
      moving = false;
      queueMove(0, 0, 0);
    }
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
      zoom.value = Number(slider.value);
      showSpeeds();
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

  // Element ids in value events are bare command numbers; a button's id in
  // the document is "first:count", and a radio button registers its last.
  function nodesForValue(element) {
    const n = Number.parseInt(element, 10);
    const matches = state.elements.filter((e) => e.command !== null &&
      (e.command === n || e.command + Math.max(e.count, 1) - 1 === n) && e.checked);
    return matches.map((e) => state.nodes[e.index]);
  }

  function onValue(v) {
    log('value', `value ${v.element} = ${v.value}`, v.cause, { element: v.element, value: v.value, instance: v.instance });
    if (v.instance !== state.instance) return;
    for (const node of nodesForValue(v.element)) {
      if (v.value === '0' && node !== state.lastPressed) {
        node.dataset.radio = '1';
        if (state.lastPressed) {
          state.lastPressed.dataset.radio = '1';
          setChecked(state.lastPressed, state.lastPressed.classList.contains('checked'));
        }
      }
      setChecked(node, v.value !== '0');
    }
  }

  function onFrame(f) {
    const what = `#${f.instance} ${f.cause}`;
    log('frame', what, `${f.hex}   [${f.line}]`, { hex: f.hex, cause: f.cause, instance: f.instance });
  }

  function connectEvents() {
    const source = new EventSource(`/api/events?token=${encodeURIComponent(token)}`);
    source.addEventListener('hello', (ev) => {
      const hello = JSON.parse(ev.data);
      state.client = hello.client;
      connection('connected', 'connected');
      $('line').textContent = `line ${hello.line}`;
    });
    source.addEventListener('frame', (ev) => onFrame(JSON.parse(ev.data)));
    source.addEventListener('value', (ev) => onValue(JSON.parse(ev.data)));
    source.addEventListener('line', (ev) => {
      const l = JSON.parse(ev.data);
      log(l.level === 'error' ? 'error' : 'info', 'line', l.message);
    });
    source.addEventListener('error', () => {
      // The server stops whatever this page was moving; the browser
      // reconnects by itself.
      connection('disconnected', 'disconnected');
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
        await api('POST', `/api/instances/${state.instance}/address`, { address });
        log('info', 'address', `address ${address} set`);
      } catch (e) {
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
          await api('POST', `/api/instances/${state.instance}/execute`, { code: 102, argument: preset }));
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
