#!/usr/bin/env python3
"""kxd onvif against the clients operators put in front of it, each run as
it is shipped: `kxd onvif` serves a Pelco-D camera at address 1 with a
login, its line goes into `kxd simulate`, and one client (--case) drives
it. What the client did and read, what kxd onvif logged and what the
device decoded are printed, then checked:

  onvif-util      Debian's onvif-tools: finds the camera by WS-Discovery,
                  logs in, then get capabilities, profiles and rtsp
  press-release   libonvif: a move, then its stop 300 ms later
  one-second      libonvif: three different calls in one second
  node-onvif      npm node-onvif 0.1.7: init, a move ended by its timeout,
                  a move stopped, a preset stored, listed and gone to
  npm-onvif       npm onvif 0.8.3: connect with a login and the profiles,
                  to a camera without a stream URI
  curl-digest     curl --digest: GetNodes to the PTZ service

onvif-util finds a camera only by a multicast probe that it sends with
multicast loopback off, so no device on its own host hears it: that case
runs in a network namespace of its own, where two ends of a virtual link
carry the probe from the client's address to the camera's. Every wait is
bounded and every process is stopped here."""
import argparse
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

# The fixture beside this file, imported without writing bytecode into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from device_fixture import (ADDRESS, PASSWORD, STREAM, USER, Camera, Failure,  # noqa: E402
                            client_env)

HERE = os.path.dirname(os.path.abspath(__file__))
# The npm packages and versions the node cases run, as scripts/setup.sh
# installs them.
NPM_PACKAGES = {"node-onvif": "0.1.7", "onvif": "0.8.3"}
# The private network of the onvif-util case: a virtual link whose ends
# are the client's and the camera's, in TEST-NET-1 (RFC 5737), which no
# real network uses.
CLIENT_END, CAMERA_END = ("kxdc", "192.0.2.1"), ("kxdd", "192.0.2.2")
WS_DISCOVERY_PORT = 3702
# Longer than the clients' own bounds, so that theirs speak first.
CLIENT_TIMEOUT = 90


def check(condition, message):
    if not condition:
        raise Failure(message)


def run_steps(who, command, env=None):
    """Runs a client that prints one JSON object a line per step; prints
    each step for people and returns (exit code, steps)."""
    print("%s: %s" % (who, shlex.join(command)))
    try:
        done = subprocess.run(command, capture_output=True, timeout=CLIENT_TIMEOUT, env=env)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not finish within %s s" % (who, CLIENT_TIMEOUT))
    steps = []
    for line in done.stdout.decode(errors="replace").splitlines():
        try:
            step = json.loads(line)
        except ValueError:
            raise Failure("%s printed a line that is not JSON: %r" % (who, line))
        steps.append(step)
        rest = {k: v for k, v in step.items() if k not in ("step", "ok", "error")}
        print("%s:   %-20s %s  %s%s" % (who, step.get("step"), "ok" if step.get("ok") else "FAILED",
                                        json.dumps(rest), "  error: %s" % step["error"]
                                        if "error" in step else ""))
    if done.stderr.strip():
        print("%s stderr: %s" % (who, done.stderr.decode(errors="replace").strip()))
    return done.returncode, steps


def check_steps(who, code, steps, expected):
    failed = [s for s in steps if not s.get("ok")]
    check(not failed, "%s step %s failed: %s" % (who, failed and failed[0].get("step"),
                                                failed and failed[0].get("error")))
    got = [s["step"] for s in steps if s["step"] != "warning"]
    check(got == expected, "%s ran the steps %s, expected %s (exit code %s)" % (who, got, expected,
                                                                                code))
    check(code == 0, "%s exited %s after every step was ok" % (who, code))


def check_log(camera, expected, ordered=True):
    """Each (operation, outcome) expected is in kxd onvif's log, in order
    unless the client sends them at once. The outcome is the result's first
    word ("ok"; a note may follow it after a semicolon)."""
    log = [(e.get("operation"), (e.get("result") or "").split(";")[0]) for e in camera.log()]
    if not ordered:
        check(all(want in log for want in expected),
              "kxd onvif logged %s, which lacks one of %s" % (log, expected))
        return
    at = 0
    for want in expected:
        while at < len(log) and log[at] != want:
            at += 1
        check(at < len(log), "kxd onvif logged %s, which lacks %s" % (log, want))
        at += 1


def check_calls(frames, expected):
    calls = [(f.get("address"), f.get("call") or f.get("status")) for f in frames]
    check(calls == [(ADDRESS, c) for c in expected],
          "the device decoded %s; expected %s at address %d" % (calls, expected, ADDRESS))


# --- libonvif, through kxd_onvif_client ---------------------------------

def libonvif_run(args, camera, sequence):
    command = [args.client, camera.url, "--sequence", sequence, "--user", USER,
               "--password-file", camera.password_file, "--timeout", "10"]
    return run_steps("libonvif", command, env=client_env())


def press_release(args, camera):
    """A move and its stop 300 ms later, within one second, as libonvif's
    users send them: the stop is carried out, on the line at once, not by
    the move's 10 s default timeout."""
    code, steps = libonvif_run(args, camera, "press-release")
    check_steps("libonvif", code, steps,
                ["getTimeOffset", "getCapabilities", "getProfileToken", "continuousMove", "moveStop"])
    move, stop = steps[-2], steps[-1]
    check(move["second"] == stop["second"],
          "the stop went %d ms after the move but in another second: libonvif's nonce changed, "
          "so this run shows nothing" % (stop["atMs"] - move["atMs"]))
    frames = camera.frames(2)
    check_calls(frames, ["ptz 50 0 0", "ptz 0 0 0"])
    held = frames[1]["time"] - frames[0]["time"]
    print("line: the stop came %.3f s after the move (the client released after %d ms)"
          % (held, stop["atMs"] - move["atMs"]))
    check(held < 2.0, "the stop reached the line %.3f s after the move: the device's timeout sent "
                      "it, not the client's Stop" % held)
    check_log(camera, [("ContinuousMove", "ok"), ("Stop", "ok")])
    return "libonvif's Stop, %d ms after its move, reached the line" % (stop["atMs"] - move["atMs"])


def one_second(args, camera):
    """GetDeviceInformation, GetCapabilities and GetProfiles from one
    client within one second (libonvif gives them one nonce): each is
    answered."""
    code, steps = libonvif_run(args, camera, "one-second")
    check_steps("libonvif", code, steps,
                ["getTimeOffset", "getDeviceInformation", "getCapabilities", "getProfileToken"])
    burst = steps[1:]
    seconds = sorted({s["second"] for s in burst})
    check(len(seconds) == 1, "the calls fell in the seconds %s, not one: this run shows nothing"
                             % seconds)
    print("libonvif: %d calls in %d ms, all in second %d"
          % (len(burst), burst[-1]["atMs"] - burst[0]["atMs"], seconds[0]))
    check(steps[2]["ptz"] == "/onvif/ptz_service", "GetCapabilities named PTZ at %r" % steps[2]["ptz"])
    check(steps[3]["profileToken"] == "profile_1", "the profile read is %r" % steps[3]["profileToken"])
    check_log(camera, [("GetDeviceInformation", "ok"), ("GetCapabilities", "ok"), ("GetProfiles", "ok")])
    return "libonvif's %d calls in one second were all answered" % len(burst)


# --- onvif-util, in a network of its own ---------------------------------

def enter_private_network(argv):
    """Runs this script again in a network namespace of its own (root's,
    or a user namespace's for anyone else); its exit code."""
    unshare = shutil.which("unshare")
    check(unshare, "unshare (util-linux) is not installed: it gives onvif-util a network of its own")
    command = [unshare, "--net"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    command += [sys.executable, os.path.abspath(__file__)] + argv + ["--in-private-network"]
    try:
        return subprocess.run(command, timeout=CLIENT_TIMEOUT + 60).returncode
    except subprocess.TimeoutExpired:
        raise Failure("the run in a network of its own did not end within %s s" % (CLIENT_TIMEOUT + 60))


def make_private_link():
    """Loopback, and the virtual link between CLIENT_END and CAMERA_END
    with multicast routed out of the client's end. The camera's end takes
    datagrams from an address of its own host (the client's end)."""
    ip = shutil.which("ip") or "/usr/sbin/ip"
    check(os.path.exists(ip), "ip (iproute2) is not installed: it makes the network's link")
    for command in (["link", "set", "lo", "up"],
                    ["link", "add", CLIENT_END[0], "type", "veth", "peer", "name", CAMERA_END[0]],
                    ["addr", "add", CLIENT_END[1] + "/24", "dev", CLIENT_END[0]],
                    ["addr", "add", CAMERA_END[1] + "/24", "dev", CAMERA_END[0]],
                    ["link", "set", CLIENT_END[0], "up"],
                    ["link", "set", CAMERA_END[0], "up"],
                    ["route", "add", "224.0.0.0/4", "dev", CLIENT_END[0]]):
        done = subprocess.run([ip] + command, capture_output=True, timeout=20)
        check(done.returncode == 0, "ip %s: %s" % (" ".join(command), done.stderr.decode().strip()))
    with open("/proc/sys/net/ipv4/conf/%s/accept_local" % CAMERA_END[0], "w") as out:
        out.write("1\n")


def onvif_util(args, camera):
    """onvif-util finds the camera by its probe, logs in (GetDeviceInformation,
    GetCapabilities), then reads the capabilities, the profiles and the
    stream URI; several of those calls come within one second."""
    tool = shutil.which(args.onvif_util) or args.onvif_util
    check(os.path.exists(tool), "%s is not installed: Debian's onvif-tools has it (scripts/setup.sh)"
                                % args.onvif_util)
    commands = ["get capabilities", "get profiles", "get rtsp", "quit"]
    command = [tool, "-u", USER, "-p", PASSWORD, camera.host]
    print("onvif-util: %s, then typed: %s" % (shlex.join(command).replace(PASSWORD, "***"),
                                             "; ".join(commands)))
    try:
        done = subprocess.run(command, input=("\n".join(commands) + "\n").encode(),
                              capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure("onvif-util did not finish within 30 s (it loops for ever when its probe finds "
                      "no camera and standard input has ended)")
    said = done.stdout.decode(errors="replace")
    for line in said.splitlines():
        if line.strip():
            print("onvif-util:   %s" % line.rstrip())
    check("found host: %s" % camera.host in said,
          "onvif-util found no camera at %s by its probe (exit code %s)" % (camera.host, done.returncode))
    errors = [l.strip() for l in said.splitlines() if "ERROR" in l]
    check(done.returncode == 0 and "successfully connected to host" in said,
          "onvif-util could not log in (exit code %s): %s" % (done.returncode, "; ".join(errors)))
    check(not errors, "onvif-util said: %s" % "; ".join(errors))
    check("name:   %s" % camera.name in said, "onvif-util read no name %r" % camera.name)
    check("/onvif/imaging_service" in said, "get capabilities showed no imaging service")
    check("Token 0: profile_1" in said, "get profiles showed no profile_1")
    check(STREAM in said, "get rtsp showed no %s" % STREAM)
    check_log(camera, [("GetDeviceInformation", "ok"), ("GetCapabilities", "ok"),
                       ("GetProfiles", "ok"), ("GetStreamUri", "ok")])
    return "onvif-util found the camera, logged in and read its capabilities, profiles and stream"


# --- the npm clients ------------------------------------------------------

def node_client(args, camera, package, script):
    """Runs one of the node scripts with the package from args.node_modules."""
    node = shutil.which(args.node) or args.node
    check(os.path.exists(node), "%s is not installed: Debian's nodejs has it (scripts/setup.sh)"
                                % args.node)
    manifest = os.path.join(args.node_modules, package, "package.json")
    try:
        with open(manifest) as f:
            version = json.load(f).get("version")
    except (OSError, ValueError):
        version = None
    check(version == NPM_PACKAGES[package],
          "npm %s %s is not installed in %s (%s): scripts/setup.sh installs it"
          % (package, NPM_PACKAGES[package], args.node_modules,
             "found %s" % version if version else "nothing there"))
    env = dict(os.environ, NODE_PATH=args.node_modules)
    return run_steps(package, [node, os.path.join(HERE, script), camera.url, USER,
                               camera.password_file], env=env)


def node_onvif(args, camera):
    """node-onvif's init, a move that the device ends at its 1 s Timeout, a
    move the client stops after 300 ms, and a preset stored by name, listed
    and gone to: each read back by the client and decoded by the device."""
    code, steps = node_client(args, camera, "node-onvif", "node_onvif_client.js")
    check_steps("node-onvif", code, steps, ["init", "ptzMove", "waitForTimeout", "ptzMove", "ptzStop",
                                            "setPreset", "getPresets", "gotoPreset"])
    init = steps[0]
    check(init["profile"] == "profile_1", "node-onvif chose the profile %r" % init["profile"])
    check(init["rtsp"] == STREAM, "node-onvif read the RTSP stream %r, expected %r"
                                  % (init["rtsp"], STREAM))
    preset = steps[5]["token"]
    check(preset.isdigit(), "SetPreset's token %r is no preset number" % preset)
    frames = camera.frames(6)
    check_calls(frames, ["ptz 50 0 0", "ptz 0 0 0", "ptz -50 0 0", "ptz 0 0 0",
                         "exec 103 %s" % preset, "exec 102 %s" % preset])
    ended, stopped = frames[1]["time"] - frames[0]["time"], frames[3]["time"] - frames[2]["time"]
    print("line: the first move ended %.3f s after it began (Timeout PT1S), the second %.3f s after "
          "(the client's Stop at 300 ms)" % (ended, stopped))
    check(0.8 < ended < 2.5, "the move with a 1 s Timeout ended after %.3f s" % ended)
    check(stopped < 1.5, "the client's Stop reached the line %.3f s after its move" % stopped)
    check_log(camera, [("ContinuousMove", "ok"), ("(timeout)", "ok"), ("ContinuousMove", "ok"),
                       ("Stop", "ok"), ("SetPreset", "ok"), ("GetPresets", "ok"),
                       ("GotoPreset", "ok")])
    return ("node-onvif's moves, stops and preset %s were read back and decoded at address %d"
            % (preset, ADDRESS))


def npm_onvif(args, camera):
    """npm onvif's connect with a login, to a camera started without
    --stream: the profiles read, and a default profile chosen for the video
    source, which the package takes only from a profile with a video
    encoder configuration."""
    code, steps = node_client(args, camera, "onvif", "npm_onvif_client.js")
    check_steps("onvif", code, steps, ["connect"])
    connect = steps[0]
    check(connect["defaultProfile"] == "profile_1", "onvif chose the profile %r"
                                                    % connect["defaultProfile"])
    encoders = [p["encoder"] for p in connect["profiles"]]
    check(encoders and all(e and e["encoding"] == "H264" for e in encoders),
          "the profiles' video encoder configurations: %s" % encoders)
    # The package asks for the profiles and the video sources at once.
    check_log(camera, [("GetProfiles", "ok"), ("GetVideoSources", "ok")], ordered=False)
    return "onvif connected and chose %s, whose video encoder is H264" % connect["defaultProfile"]


# --- curl ------------------------------------------------------------------

GET_NODES = ('<?xml version="1.0" encoding="UTF-8"?>'
             '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>'
             '<GetNodes xmlns="http://www.onvif.org/ver20/ptz/wsdl"/></s:Body></s:Envelope>')


def curl_digest(args, camera):
    """curl --digest POSTs GetNodes with no security header: its first
    request, without credentials, gets the challenge; its second, with
    them, HTTP 200 and the PTZ node."""
    tool = shutil.which(args.curl) or args.curl
    check(os.path.exists(tool), "%s is not installed (scripts/setup.sh)" % args.curl)
    body = os.path.join(camera.work, "GetNodes.xml")
    with open(body, "w") as out:
        out.write(GET_NODES)
    answer = os.path.join(camera.work, "answer.xml")
    command = [tool, "-sS", "-v", "--max-time", "10", "--digest", "-u", "%s:%s" % (USER, PASSWORD),
               "-H", "Content-Type: application/soap+xml; charset=utf-8", "--data-binary", "@" + body,
               "-o", answer, "-w", "%{http_code}", camera.service("ptz")]
    print("curl: %s" % shlex.join(command).replace(PASSWORD, "***"))
    try:
        done = subprocess.run(command, capture_output=True, timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure("curl did not finish within 30 s")
    exchange = [l[2:].strip() for l in done.stderr.decode(errors="replace").splitlines()
                if re.match(r"([<>] (POST |HTTP/|WWW-Authenticate|Authorization)|> Content-Length)", l)]
    for line in exchange:
        print("curl:   %s" % re.sub(r'response="[^"]*"', 'response="..."', line))
    status = done.stdout.decode().strip()
    with open(answer, errors="replace") if os.path.exists(answer) else open(os.devnull) as f:
        text = f.read()
    print("curl:   HTTP %s, %d bytes" % (status, len(text)))
    check(done.returncode == 0, "curl exited %s: %s" % (done.returncode, done.stderr.decode()[-300:]))
    check(status == "200", "curl --digest got HTTP %s: %s" % (status, text[:400]))
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as e:
        raise Failure("the answer is no XML (%s): %s" % (e, text[:400]))
    nodes = [e for e in root.iter() if e.tag.endswith("}PTZNode")]
    check(nodes, "the answer has no PTZNode: %s" % text[:400])
    print("curl:   PTZNode token=%s" % nodes[0].get("token"))
    check_log(camera, [("GetNodes", "ok")])
    return "curl --digest got HTTP 200 and the PTZNode %s" % nodes[0].get("token")


CASES = {"onvif-util": onvif_util, "press-release": press_release, "one-second": one_second,
           "node-onvif": node_onvif, "npm-onvif": npm_onvif, "curl-digest": curl_digest}


def run(args):
    private = args.case == "onvif-util"
    if private:
        make_private_link()
    with tempfile.TemporaryDirectory(prefix="kxd-onvif-clients-") as work:
        with Camera(args.kxd, args.samples, work, listen=CAMERA_END[1] if private else "127.0.0.1",
                    discovery=WS_DISCOVERY_PORT if private else None,
                    stream=None if args.case == "npm-onvif" else STREAM) as camera:
            print("kxd onvif: %s at %s, user %s" % (camera.name, camera.url, USER))
            try:
                summary = CASES[args.case](args, camera)
            finally:
                camera.show()
            camera.stop_onvif()
    return summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--kxd", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--client", help="kxd_onvif_client (press-release, one-second)")
    parser.add_argument("--onvif-util", default="onvif-util")
    parser.add_argument("--node", default="node")
    parser.add_argument("--node-modules", help="the folder holding node-onvif and onvif")
    parser.add_argument("--curl", default="curl")
    parser.add_argument("--in-private-network", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    try:
        if args.case in ("press-release", "one-second") and not args.client:
            raise Failure("--client kxd_onvif_client is needed for %s" % args.case)
        if args.case in ("node-onvif", "npm-onvif") and not args.node_modules:
            raise Failure("--node-modules is needed for %s" % args.case)
        if args.case == "onvif-util" and not args.in_private_network:
            return enter_private_network(sys.argv[1:])
        summary = run(args)
    except (Failure, subprocess.TimeoutExpired, OSError, ValueError, KeyError) as failure:
        print("FAIL: %s: %s" % (args.case, failure), file=sys.stderr)
        return 1
    print("PASS: %s: %s" % (args.case, summary))
    return 0


if __name__ == "__main__":
    sys.exit(main())
