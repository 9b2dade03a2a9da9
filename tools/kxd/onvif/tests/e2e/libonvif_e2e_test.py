#!/usr/bin/env python3
"""End to end with a third-party ONVIF client: `kxd onvif` serves a Pelco-D
camera at address 1 whose line goes into `kxd simulate`; kxd_onvif_client
drives it through libonvif (discovery, login with a WS-Security digest,
capabilities, profile, continuous move and stop, presets, stream URI). Each
call must be read back by the client as sent and decoded by the simulated
device as the same call at the same address. Every wait is bounded and every
process is stopped here."""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import time

# The fixture beside this file, imported without writing bytecode into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from device_fixture import (ADDRESS, PASSWORD, STREAM, USER, Failure, client_env,  # noqa: E402
                            first_line, free_udp_port, require_onvif_command, start, stop)

# What the client does, in order; the client prints one line per step.
STEPS = ["discovery", "getTimeOffset", "getDeviceInformation", "getCapabilities", "getProfileToken",
         "getProfile", "continuousMove", "moveStop", "setPreset", "setPreset", "gotoPreset",
         "gotoPreset", "getStreamUri"]
SERVICES = {"media": "/onvif/media_service", "ptz": "/onvif/ptz_service",
            "imaging": "/onvif/imaging_service"}
# The device and the client run on one machine: their clocks agree.
MAX_CLOCK_OFFSET = 5


def run_client(args, url, discovery_port, password_file):
    command = [args.client, url, "--discovery-port", str(discovery_port), "--user", USER,
               "--password-file", password_file, "--timeout", "10"]
    try:
        done = subprocess.run(command, capture_output=True, timeout=90, env=client_env())
    except subprocess.TimeoutExpired:
        raise Failure("kxd_onvif_client did not finish within 90 s")
    steps = []
    for line in done.stdout.decode().splitlines():
        try:
            steps.append(json.loads(line))
        except ValueError:
            raise Failure("kxd_onvif_client printed a line that is not JSON: %r" % line)
    return done.returncode, steps, done.stderr.decode()


def check_steps(steps, url, name):
    """Each step ok, in order, and what the client read back is ours."""
    for step in steps:
        print("client: %s" % json.dumps(step))
    failed = [s for s in steps if not s.get("ok")]
    if failed:
        raise Failure("libonvif step %s failed: %s" % (failed[0]["step"], failed[0].get("error")))
    got = [s["step"] for s in steps]
    if got != STEPS:
        raise Failure("client steps %s, expected %s" % (got, STEPS))
    by_step = {}
    for s in steps:
        by_step.setdefault(s["step"], []).append(s)
    found = by_step["discovery"][0]
    if found["xaddrs"] != url:
        raise Failure("discovery named %r, the device serves %r" % (found["xaddrs"], url))
    if "NetworkVideoTransmitter" not in found["types"]:
        raise Failure("the ProbeMatch types %r name no NetworkVideoTransmitter" % found["types"])
    if not found["name"].startswith(name):
        raise Failure("libonvif read the name %r from the scopes, the device is %r" % (found["name"], name))
    offset = by_step["getTimeOffset"][0]["offset"]
    if abs(offset) > MAX_CLOCK_OFFSET:
        raise Failure("libonvif reads a clock offset of %s s from GetSystemDateAndTime" % offset)
    capabilities = by_step["getCapabilities"][0]
    for service, path in SERVICES.items():
        if capabilities[service] != path:
            raise Failure("GetCapabilities names the %s service at %r, expected %r"
                          % (service, capabilities[service], path))
    uri = by_step["getStreamUri"][0]["uri"]
    if uri != STREAM:
        raise Failure("GetStreamUri gave %r, expected %r" % (uri, STREAM))
    return [s["token"] for s in by_step["setPreset"]], [s["token"] for s in by_step["gotoPreset"]]


def decoded_calls(lines):
    calls = []
    for line in lines[1:]:
        frame = json.loads(line)
        calls.append((frame.get("address"), frame.get("call") or frame.get("status")))
    return calls


def check_frames(calls, set_tokens, goto_tokens):
    """The move, the stop, then a preset number per token: stored, then
    recalled under the same number, two tokens two numbers."""
    # A default move timeout shorter than the client's pause would add a
    # stop of its own before the client's.
    collapsed = [c for i, c in enumerate(calls) if i == 0 or c != calls[i - 1] or c[1] != "ptz 0 0 0"]
    shape = [(ADDRESS, "ptz 50 0 0"), (ADDRESS, "ptz 0 0 0")]
    if collapsed[:2] != shape or len(collapsed) != 2 + len(set_tokens) + len(goto_tokens):
        raise Failure("decoded %s; expected %s, then one preset store per set and one recall per go to"
                      % (calls, shape))
    numbers = {}
    for (address, call), token in zip(collapsed[2:2 + len(set_tokens)], set_tokens):
        match = re.fullmatch(r"exec 103 (\d+)", call or "")
        if address != ADDRESS or not match:
            raise Failure("set preset %r decoded as %s at address %s" % (token, call, address))
        numbers[token] = int(match.group(1))
    if len(set(numbers.values())) != len(numbers):
        raise Failure("two preset tokens stored under one preset number: %s" % numbers)
    for (address, call), token in zip(collapsed[2 + len(set_tokens):], goto_tokens):
        if address != ADDRESS or call != "exec 102 %d" % numbers[token]:
            raise Failure("go to preset %r decoded as %s at address %s, stored as exec 103 %d"
                          % (token, call, address, numbers[token]))
    return numbers


def run(args, work):
    require_onvif_command(args.kxd)
    password_file = os.path.join(work, "password")
    with open(os.open(password_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
        out.write(PASSWORD + "\n")
    os.chmod(password_file, 0o600)
    state_file = os.path.join(work, "presets.state")
    discovery_port = free_udp_port()
    started = []
    try:
        simulate = start([args.kxd, "simulate", args.samples, "Pelco-D", "--line", "tcp:0", "--json",
                          "--timeout", "110"])
        started.append(simulate[0])
        listening = json.loads(first_line("kxd simulate", *simulate, timeout=20))["listening"]
        port = listening.rsplit(":", 1)[1]
        onvif = start([args.kxd, "onvif", args.samples, "--model", "Pelco-D", "--address", str(ADDRESS),
                       "--line", "tcp:127.0.0.1:%s" % port, "--port", "0", "--user", USER,
                       "--password-file", password_file, "--stream", STREAM,
                       "--discovery-port", str(discovery_port), "--state", state_file])
        started.append(onvif[0])
        line = first_line("kxd onvif", *onvif, timeout=20)
        match = re.fullmatch(r"onvif (.+) (http://[^ ]+/onvif/device_service)", line)
        if not match:
            raise Failure("kxd onvif's first line %r is not 'onvif NAME http://HOST:PORT/onvif/device_service'"
                          % line)
        name, url = match.groups()
        code, steps, client_err = run_client(args, url, discovery_port, password_file)
        try:
            set_tokens, goto_tokens = check_steps(steps, url, name)
        except Failure as failure:
            raise Failure("%s\nclient exit code %s, stderr:\n%s\nkxd onvif said:\n%s\n%s"
                          % (failure, code, client_err, "\n".join(onvif[1].drain()),
                             "\n".join(onvif[2].drain())))
        if code != 0:
            raise Failure("kxd_onvif_client exited %s after every step was ok" % code)
        want = 2 + len(set_tokens) + len(goto_tokens)
        deadline = time.time() + 10
        while time.time() < deadline and len(decoded_calls(simulate[1].drain())) < want:
            time.sleep(0.05)
        time.sleep(0.3)  # a frame too many comes in now, not after the check
        numbers = check_frames(decoded_calls(simulate[1].drain()), set_tokens, goto_tokens)
        print("simulate: %s" % decoded_calls(simulate[1].seen))
        print("presets: %s" % ", ".join("token %s = preset %d" % t for t in numbers.items()))
        status = stop(onvif[0])
        if status != 0:
            raise Failure("kxd onvif exited %s on SIGTERM, expected 0\n%s"
                          % (status, "\n".join(onvif[2].drain())))
    finally:
        for proc in reversed(started):
            stop(proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kxd", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--client", required=True, help="kxd_onvif_client")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="kxd-onvif-e2e-") as work:
        try:
            run(args, work)
        except (Failure, subprocess.TimeoutExpired, OSError, ValueError, KeyError) as failure:
            print("FAIL: %s" % failure, file=sys.stderr)
            return 1
    print("kxd onvif driven by libonvif: every step read back, every call decoded at address %d" % ADDRESS)
    return 0


if __name__ == "__main__":
    sys.exit(main())
