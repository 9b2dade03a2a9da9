// Drives one ONVIF device through npm's node-onvif, as a Node.js program
// that uses it would: init (login, capabilities, profiles, stream URIs), a
// continuous move that the device ends at its timeout, a move stopped by
// the client after 300 ms, then a preset stored, listed and gone to. One
// JSON object a line per step, as kxd_onvif_client prints them; exit 0 when
// every step is ok, 1 when one fails (the steps stop there), 2 for usage
// errors. Each request is bounded by node-onvif (3 s), the whole by a timer.
'use strict';
const fs = require('fs');

// The run's bound: every step's requests and pauses fit in it many times.
const kWholeRunMs = 40000;
// A move the device ends itself: node-onvif's Timeout is whole seconds.
const kTimeoutSeconds = 1;
// How long a control is held before the client's stop.
const kPressMs = 300;
const kPresetName = 'Gate';

let current = 'start';

function print(step, ok, read, error) {
  const line = Object.assign({step: step, ok: ok}, read || {});
  if (error) line.error = error;
  process.stdout.write(JSON.stringify(line) + '\n');
}

function fail(error) {
  print(current, false, {}, error && error.message ? error.message : String(error));
  process.exit(1);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function step(name, run) {
  current = name;
  const read = await run();
  print(name, true, read);
  return read;
}

async function main(url, user, password) {
  let onvif;
  try {
    onvif = require('node-onvif');
  } catch (e) {
    print('require', false, {}, 'node-onvif is not installed where NODE_PATH points: ' + e.message);
    process.exit(1);
  }
  const device = new onvif.OnvifDevice({xaddr: url, user: user, pass: password});
  await step('init', async () => {
    const info = await device.init();
    const profile = device.getCurrentProfile();
    if (!profile) throw new Error('init read no profile');
    return {
      manufacturer: info.Manufacturer,
      model: info.Model,
      profiles: device.getProfileList().map((p) => p.token),
      profile: profile.token,
      encoder: profile.video.encoder,
      rtsp: profile.stream.rtsp,
      ptz: device.services.ptz !== null
    };
  });
  const token = device.getCurrentProfile().token;
  const ptz = device.services.ptz;
  if (!ptz) fail('GetCapabilities named no PTZ service');

  await step('ptzMove', async () => {
    await device.ptzMove({speed: {x: 0.5, y: 0, z: 0}, timeout: kTimeoutSeconds});
    return {x: 0.5, timeoutSeconds: kTimeoutSeconds};
  });
  await step('waitForTimeout', async () => {
    await sleep(kTimeoutSeconds * 1000 + 500);
    return {ms: kTimeoutSeconds * 1000 + 500};
  });
  await step('ptzMove', async () => {
    await device.ptzMove({speed: {x: -0.5, y: 0, z: 0}, timeout: 5});
    return {x: -0.5, timeoutSeconds: 5};
  });
  await step('ptzStop', async () => {
    await sleep(kPressMs);
    await device.ptzStop();
    return {afterMs: kPressMs};
  });

  const stored = await step('setPreset', async () => {
    const answer = await ptz.setPreset({ProfileToken: token, PresetName: kPresetName});
    const presetToken = answer.data.SetPresetResponse.PresetToken;
    if (typeof presetToken !== 'string' || presetToken === '')
      throw new Error('SetPresetResponse carried no PresetToken');
    return {name: kPresetName, token: presetToken};
  });
  await step('getPresets', async () => {
    const answer = await ptz.getPresets({ProfileToken: token});
    const presets = [].concat(answer.data.GetPresetsResponse.Preset || []);
    const listed = presets.map((p) => ({token: p.$ ? p.$.token : undefined, name: p.Name}));
    const ours = listed.find((p) => p.token === stored.token);
    if (!ours) throw new Error('preset ' + stored.token + ' is not listed: ' + JSON.stringify(listed));
    if (ours.name !== kPresetName)
      throw new Error('preset ' + stored.token + ' is listed as ' + JSON.stringify(ours.name));
    return {presets: listed};
  });
  await step('gotoPreset', async () => {
    await ptz.gotoPreset({ProfileToken: token, PresetToken: stored.token});
    return {token: stored.token};
  });
}

const args = process.argv.slice(2);
if (args.length !== 3) {
  process.stderr.write('usage: node node_onvif_client.js URL USER PASSWORD_FILE\n');
  process.exit(2);
}
let password;
try {
  password = fs.readFileSync(args[2], 'utf8').split(/\r?\n/)[0];
} catch (e) {
  process.stderr.write('node_onvif_client: ' + args[2] + ': cannot be read\n');
  process.exit(2);
}
setTimeout(() => fail('no answer within ' + kWholeRunMs / 1000 + ' s'), kWholeRunMs);
process.on('uncaughtException', fail);
main(args[0], args[1], password).then(() => process.exit(0), fail);
