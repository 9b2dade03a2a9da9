// Connects to one ONVIF device through npm's onvif package (its Cam class)
// with a login, as a Node.js program that uses it would: the connect reads
// the services, the profiles and the video sources and picks a profile for
// each source. One JSON object a line per step, as kxd_onvif_client prints
// them; exit 0 when every step is ok, 1 when one fails, 2 for usage errors.
// The connect throws when no profile suits the first video source, inside
// a callback of the XML parser, which swallows it: connect then never calls
// back. The throw is reported here as it happens, and a timer over the
// whole run turns any other hang into a failed step.
'use strict';
const fs = require('fs');

// The run's bound; each request has its own (kRequestMs).
const kWholeRunMs = 20000;
const kRequestMs = 5000;

let current = 'connect';

function print(step, ok, read, error) {
  const line = Object.assign({step: step, ok: ok}, read || {});
  if (error) line.error = error;
  process.stdout.write(JSON.stringify(line) + '\n');
}

function fail(error) {
  print(current, false, {}, error && error.message ? error.message : String(error));
  process.exit(1);
}

function profileRead(profile) {
  const encoder = profile.videoEncoderConfiguration;
  return {
    token: profile.$ && profile.$.token,
    name: profile.name,
    videoSource: profile.videoSourceConfiguration ? profile.videoSourceConfiguration.sourceToken : null,
    encoder: encoder ? {
      token: encoder.$ && encoder.$.token,
      encoding: encoder.encoding,
      width: encoder.resolution ? encoder.resolution.width : null,
      height: encoder.resolution ? encoder.resolution.height : null
    } : null,
    ptz: Boolean(profile.PTZConfiguration || profile.ptzConfiguration)
  };
}

function main(url, user, password) {
  let Cam;
  try {
    Cam = require('onvif').Cam;
  } catch (e) {
    print('require', false, {}, 'onvif is not installed where NODE_PATH points: ' + e.message);
    process.exit(1);
  }
  const chooseSources = Cam.prototype.getActiveSources;
  Cam.prototype.getActiveSources = function() {
    try {
      return chooseSources.apply(this, arguments);
    } catch (e) {
      fail(new Error('connect threw "' + e.message + '" while choosing the video source\'s profile'));
    }
  };
  const where = new URL(url);
  const cam = new Cam({
    hostname: where.hostname,
    port: Number(where.port),
    path: where.pathname,
    username: user,
    password: password,
    timeout: kRequestMs
  }, function(error) {
    if (error) return fail(error);
    print('connect', true, {
      services: Object.keys(this.uri || {}).sort(),
      profiles: (this.profiles || []).map(profileRead),
      defaultProfile: this.defaultProfile ? this.defaultProfile.$.token : null,
      activeSource: this.activeSource || null
    });
    if (!this.defaultProfile) return fail('connect chose no profile');
    process.exit(0);
  });
  cam.on('warning', (message) => print('warning', true, {message: String(message)}));
}

const args = process.argv.slice(2);
if (args.length !== 3) {
  process.stderr.write('usage: node npm_onvif_client.js URL USER PASSWORD_FILE\n');
  process.exit(2);
}
let password;
try {
  password = fs.readFileSync(args[2], 'utf8').split(/\r?\n/)[0];
} catch (e) {
  process.stderr.write('npm_onvif_client: ' + args[2] + ': cannot be read\n');
  process.exit(2);
}
setTimeout(() => fail('no answer within ' + kWholeRunMs / 1000 + ' s'), kWholeRunMs);
process.on('uncaughtException', fail);
main(args[0], args[1], password);
