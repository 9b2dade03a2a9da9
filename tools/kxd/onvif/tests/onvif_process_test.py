#!/usr/bin/env python3
"""kxd onvif run as a process, its line going into kxd simulate: SOAP
requests with WS-Security digests made here, the frames the simulated
device decodes, two cameras on one shared line, a restart that reads the
presets back, a stop frame at SIGTERM, the request log, a state file that
is a FIFO, and the start-up errors that exit with code 2. Every process is
stopped here and every wait is bounded."""
import argparse
import base64
import datetime
import hashlib
import json
import os
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

SOAP = "http://www.w3.org/2003/05/soap-envelope"
PTZ = "http://www.onvif.org/ver20/ptz/wsdl"
DEVICE = "http://www.onvif.org/ver10/device/wsdl"
WSSE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"
WSU = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"
DIGEST = ("http://docs.oasis-open.org/wss/2004/01/"
          "oasis-200401-wss-username-token-profile-1.0#PasswordDigest")
USER, PASSWORD = "operator", "s3cret-Pass"


def read_line(proc, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        line = proc.stdout.readline()
        if line:
            return line.decode().rstrip("\n")
        if proc.poll() is not None:
            break
        time.sleep(0.02)
    raise AssertionError("no %s within %ss (exit %s): %s"
                         % (what, timeout, proc.poll(), proc.stderr.read().decode()
                            if proc.poll() is not None else ""))


def security_header(password=PASSWORD, nonce=None, created=None):
    nonce = nonce or os.urandom(16)
    created = created or datetime.datetime.utcnow().strftime("%Y-%m-%dT%H:%M:%SZ")
    digest = base64.b64encode(hashlib.sha1(nonce + created.encode() + password.encode())
                              .digest()).decode()
    return ('<wsse:Security xmlns:wsse="%s" xmlns:wsu="%s"><wsse:UsernameToken>'
            '<wsse:Username>%s</wsse:Username><wsse:Password Type="%s">%s</wsse:Password>'
            '<wsse:Nonce>%s</wsse:Nonce><wsu:Created>%s</wsu:Created>'
            '</wsse:UsernameToken></wsse:Security>'
            % (WSSE, WSU, USER, DIGEST, digest, base64.b64encode(nonce).decode(), created))


def soap(url, ns, operation, args="", header=None, timeout=10):
    """POSTs one request; returns (HTTP status, body text)."""
    envelope = ('<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="%s"><s:Header>%s'
                '</s:Header><s:Body><p:%s xmlns:p="%s" xmlns:tt="http://www.onvif.org/ver10/schema">'
                '%s</p:%s></s:Body></s:Envelope>'
                % (SOAP, security_header() if header is None else header, operation, ns, args,
                   operation))
    request = urllib.request.Request(url, data=envelope.encode(), method="POST")
    request.add_header("Content-Type", "application/soap+xml; charset=utf-8")
    try:
        with urllib.request.urlopen(request, timeout=timeout) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


def move(url, pan, timeout=None):
    args = ('<p:ProfileToken>profile_1</p:ProfileToken><p:Velocity><tt:PanTilt x="%s" y="0"/>'
            '</p:Velocity>' % pan) + ("<p:Timeout>%s</p:Timeout>" % timeout if timeout else "")
    return soap(url, PTZ, "ContinuousMove", args)


class Run:
    def __init__(self, args, tmp):
        self.args, self.tmp, self.procs = args, tmp, []

    def start(self, argv, first_line_timeout=20):
        proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.procs.append(proc)
        return proc

    def simulate(self, frames, port=0):
        proc = self.start([self.args.kxd, "simulate", self.args.samples, "Pelco-D", "--line",
                           "tcp:%d" % port, "--json", "--frames", str(frames), "--timeout", "60"])
        listening = json.loads(read_line(proc, 20, "simulate's first line"))["listening"]
        return proc, "tcp:127.0.0.1:" + listening.rsplit(":", 1)[1]

    def onvif(self, extra):
        proc = self.start([self.args.kxd, "onvif"] + extra + ["--no-discovery"])
        return proc

    def stop_all(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()


def decoded(simulate):
    out, err = simulate.communicate(timeout=60)
    return [(d.get("address"), d.get("call"))
            for d in (json.loads(l) for l in out.decode().splitlines() if l.strip())]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def password_file(tmp):
    path = os.path.join(tmp, "password")
    with open(path, "w") as f:
        f.write(PASSWORD + "\n")
    os.chmod(path, 0o600)
    return path


def two_cameras_on_one_line(run, tmp):
    """Two cameras of one configuration share a line; each is its own
    device; presets survive a restart; SIGTERM stops a moving camera."""
    simulate, line = run.simulate(5)
    config = os.path.join(tmp, "cameras.yaml")
    with open(config, "w") as f:
        f.write("user: %s\npassword-file: password\ncameras:\n" % USER)
        for name, address in (("Gate", 1), ("Yard", 2)):
            f.write("  - name: %s\n    directory: %s\n    model: Pelco-D\n    address: %d\n"
                    "    line: %s\n" % (name, os.path.abspath(run.args.samples), address, line))
    password_file(tmp)
    onvif = run.onvif(["--config", config, "--json"])
    urls = {}
    for _ in range(2):
        word, name, url = read_line(onvif, 20, "an onvif line").split(" ")
        check(word == "onvif", "first lines name the cameras: %s" % word)
        urls[name] = url.replace("device_service", "ptz_service")
    status, body = move(urls["Gate"], "0.5")
    check(status == 200, "Gate's move: %s %s" % (status, body))
    status, body = move(urls["Yard"], "-1")
    check(status == 200, "Yard's move: %s %s" % (status, body))
    status, body = soap(urls["Gate"], PTZ, "Stop", "<p:ProfileToken>profile_1</p:ProfileToken>")
    check(status == 200, "Gate's stop: %s" % status)
    status, body = soap(urls["Yard"], PTZ, "SetPreset",
                        "<p:ProfileToken>profile_1</p:ProfileToken><p:PresetName>Yard"
                        "</p:PresetName>")
    check(status == 500 and "MovingPTZ" in body, "no preset while Yard moves: %s" % body)
    status, body = soap(urls["Gate"], PTZ, "SetPreset",
                        "<p:ProfileToken>profile_1</p:ProfileToken><p:PresetName>Door &amp; gate"
                        "</p:PresetName>")
    check(status == 200 and "<tptz:PresetToken>1</tptz:PresetToken>" in body,
          "Gate's first preset takes number 1: %s" % body)
    log = [json.loads(read_line(onvif, 10, "a log line")) for _ in range(5)]
    check([(l["camera"], l["operation"], l["result"].split(":")[0]) for l in log] ==
          [("Gate", "ContinuousMove", "ok"), ("Yard", "ContinuousMove", "ok"),
           ("Gate", "Stop", "ok"), ("Yard", "SetPreset", "ter"), ("Gate", "SetPreset", "ok")],
          "the log: %s" % log)
    check(log[0]["driver"] == "kxdll_movePtz(50, 0, 0)", "the log names the call: %s" % log[0])
    # Yard still turns: SIGTERM stops it.
    onvif.send_signal(signal.SIGTERM)
    check(onvif.wait(timeout=20) == 0, "SIGTERM exits 0")
    got = decoded(simulate)
    want = [(1, "ptz 50 0 0"), (2, "ptz -100 0 0"), (1, "ptz 0 0 0"), (1, "exec 103 1")]
    check(got == want + [(2, "ptz 0 0 0")], "frames of the two cameras, Yard stopped at exit: %s"
          % got)
    # A restart reads the preset back from the state file beside the configuration.
    onvif = run.onvif(["--config", config])
    urls = {}
    for _ in range(2):
        _, name, url = read_line(onvif, 20, "an onvif line").split(" ")
        urls[name] = url.replace("device_service", "ptz_service")
    check(os.path.exists(os.path.join(tmp, "onvif-state.json")), "the state beside the file")
    for name, expected in (("Gate", True), ("Yard", False)):
        status, body = soap(urls[name], PTZ, "GetPresets",
                            "<p:ProfileToken>profile_1</p:ProfileToken>")
        check(status == 200 and ("Door &amp; gate" in body) == expected,
              "%s's presets after a restart: %s" % (name, body))


def restart_keeps_presets(run, tmp):
    """One camera with a fixed state file: a preset set, the program
    restarted, the preset read back with its name."""
    state = os.path.join(tmp, "state.json")
    names = []
    for attempt in range(2):
        onvif = run.onvif([run.args.samples, "--model", "Pelco-D", "--address", "4", "--state",
                           state])
        url = read_line(onvif, 20, "the onvif line").split(" ")[-1].replace("device_service",
                                                                            "ptz_service")
        if attempt == 0:
            status, body = soap(url, PTZ, "SetPreset",
                                "<p:ProfileToken>profile_1</p:ProfileToken>"
                                "<p:PresetName>Caf\u00e9 door</p:PresetName>", header="")
            check(status == 200, "SetPreset: %s %s" % (status, body))
        else:
            status, body = soap(url, PTZ, "GetPresets", "<p:ProfileToken>profile_1</p:ProfileToken>",
                                header="")
            check(status == 200 and "Caf\u00e9 door" in body, "presets after restart: %s" % body)
        onvif.send_signal(signal.SIGINT)
        check(onvif.wait(timeout=20) == 0, "SIGINT exits 0")


def timeout_stops_the_move(run, tmp):
    """A move with a Timeout is followed by the stop frame when it ends."""
    simulate, line = run.simulate(2)
    onvif = run.onvif([run.args.samples, "--model", "Pelco-D", "--address", "3", "--line", line])
    url = read_line(onvif, 20, "the onvif line").split(" ")[-1].replace("device_service",
                                                                        "ptz_service")
    # A body past the bound is refused before any SOAP is read.
    request = urllib.request.Request(url, data=b"<" + b"x" * (100 * 1024), method="POST")
    try:
        urllib.request.urlopen(request, timeout=10)
        check(False, "a 100 KiB body was taken")
    except urllib.error.HTTPError as e:
        check(e.code == 413, "a 100 KiB body: %d" % e.code)
    except (ConnectionError, urllib.error.URLError):
        pass  # the server may close before the client has sent it all
    started = time.time()
    status, body = move(url, "0.5", "PT0.5S")
    check(status == 400 and "TimeoutNotSupported" in body,
          "a Timeout under the configuration's PT1S is refused: %s %s" % (status, body))
    read_line(onvif, 10, "the refusal's log line")
    status, body = move(url, "0.5", "PT1S")
    check(status == 200, "move: %s %s" % (status, body))
    got = decoded(simulate)
    elapsed = time.time() - started
    check(got == [(3, "ptz 50 0 0"), (3, "ptz 0 0 0")], "move then its stop: %s" % got)
    check(0.9 < elapsed < 5, "the stop came after about 1 s: %.2f s" % elapsed)
    read_line(onvif, 10, "the move's log line")
    stop = read_line(onvif, 10, "the timeout's log line").split("  ")
    check(stop[3:] == ["(timeout)", "kxdll_movePtz(0, 0, 0)", "ok"], "logged: %s" % stop)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def status_of(url):
    status, body = soap(url, PTZ, "GetStatus", "<p:ProfileToken>profile_1</p:ProfileToken>")
    check(status == 200, "GetStatus: %s %s" % (status, body))
    return body


def wait_for_idle(url, within=15):
    """Until GetStatus no longer says UNKNOWN: the line is back and the
    owed stop went out."""
    deadline = time.time() + within
    while time.time() < deadline:
        if "UNKNOWN" not in status_of(url):
            return
        time.sleep(0.1)
    raise AssertionError("the line never came back: %s" % status_of(url))


def wait_for_log(onvif, piece, within=10):
    seen = []
    deadline = time.time() + within
    while time.time() < deadline:
        line = read_line(onvif, max(0.1, deadline - time.time()), "a log line with " + piece)
        if piece in line:
            return line
        seen.append(line)
    raise AssertionError("no log line with %s: %s" % (piece, seen))


def log_lines(onvif, count):
    return [read_line(onvif, 10, "a log line").split("  ") for _ in range(count)]


def line_lost_mid_move(run, tmp):
    """The device goes away while its camera pans: the next move gets a
    fault and is not kept, GetStatus says the line is down, and when the
    device is back the stop goes out first, by itself."""
    simulate, line = run.simulate(1)
    port = int(line.rsplit(":", 1)[1])
    onvif = run.onvif([run.args.samples, "--model", "Pelco-D", "--address", "1", "--line", line])
    url = read_line(onvif, 20, "the onvif line").split(" ")[-1].replace("device_service",
                                                                        "ptz_service")
    status, body = move(url, "0.5")
    check(status == 200, "move: %s %s" % (status, body))
    check(decoded(simulate) == [(1, "ptz 50 0 0")], "the move reached the device")
    # The device has gone (it stopped after its one frame).
    time.sleep(0.3)
    status, body = move(url, "0.5")
    check(status == 500 and "ter:Action" in body and "did not reach" in body,
          "a move on a line that is down is a fault: %s %s" % (status, body))
    check("UNKNOWN" in status_of(url) and "<tt:Error>" in status_of(url),
          "GetStatus says the line is down")
    logged = log_lines(onvif, 3)
    check(logged[1][3] == "ContinuousMove" and "did not reach" in logged[1][5],
          "the log says the frame did not go out: %s" % logged[1])
    back = run.simulate(2, port)[0]
    wait_for_idle(url)
    status, body = move(url, "-1")
    check(status == 200, "a move once the line is back: %s %s" % (status, body))
    got = decoded(back)
    check(got == [(1, "ptz 0 0 0"), (1, "ptz -100 0 0")],
          "the stop went first, nothing was kept while it was down: %s" % got)
    wait_for_log(onvif, "(line back)  kxdll_movePtz(0, 0, 0)  ok")


def started_on_a_dead_line(run, tmp):
    """A bridge whose device is not there yet: requests get a fault and
    nothing is sent; once the device listens, the stop goes first."""
    port = free_port()
    onvif = run.onvif([run.args.samples, "--model", "Pelco-D", "--address", "2", "--line",
                       "tcp:127.0.0.1:%d" % port])
    url = read_line(onvif, 20, "the onvif line").split(" ")[-1].replace("device_service",
                                                                        "ptz_service")
    for _ in range(3):
        status, body = move(url, "0.5")
        check(status == 500 and "did not reach" in body, "dead line: %s %s" % (status, body))
    simulate = run.simulate(2, port)[0]
    wait_for_idle(url)
    status, body = move(url, "1")
    check(status == 200, "a move once the line is up: %s %s" % (status, body))
    got = decoded(simulate)
    check(got == [(2, "ptz 0 0 0"), (2, "ptz 100 0 0")], "nothing kept, the stop first: %s" % got)


def refusals(run, tmp):
    """Login required, wrong password and start-up errors."""
    onvif = run.onvif([run.args.samples, "--model", "Pelco-D", "--user", USER, "--password-file",
                       password_file(tmp)])
    url = read_line(onvif, 20, "the onvif line").split(" ")[-1]
    status, body = soap(url, DEVICE, "GetSystemDateAndTime", header="")
    check(status == 200, "GetSystemDateAndTime needs no login: %s" % status)
    status, body = soap(url, DEVICE, "GetDeviceInformation", header="")
    check(status == 401, "no login: %s" % status)
    status, body = soap(url, DEVICE, "GetDeviceInformation",
                        header=security_header(password="wrong"))
    check(status == 400 and "NotAuthorized" in body, "wrong password: %s %s" % (status, body))
    status, body = soap(url, DEVICE, "GetDeviceInformation")
    check(status == 200 and "pelco" in body.lower(), "right digest: %s %s" % (status, body))
    onvif.send_signal(signal.SIGTERM)
    out, err = onvif.communicate(timeout=20)
    check(PASSWORD.encode() not in out + err, "the password is never printed")
    check(b"ter:NotAuthorized" in out, "refusals are logged: %s" % out)
    loose = os.path.join(tmp, "loose")
    with open(loose, "w") as f:
        f.write(PASSWORD)
    os.chmod(loose, 0o644)
    taken = socket.socket()
    taken.bind(("127.0.0.1", 0))
    taken.listen(1)
    port = str(taken.getsockname()[1])
    for argv, piece in (
            ([run.args.samples, "--model", "No such model"], "No such model"),
            ([run.args.samples, "--model", "Pelco-D", "--address", "999"], "999"),
            ([run.args.samples, "--model", "Pelco-D", "--port", port], port),
            ([run.args.samples, "--model", "Pelco-D", "--user", USER, "--password-file", loose],
             "loose"),
            ([run.args.samples, "--model", "Pelco-D", "--listen", "0.0.0.0"], "--user"),
            (["--config", os.path.join(tmp, "missing.yaml")], "missing.yaml")):
        proc = subprocess.run([run.args.kxd, "onvif"] + argv + ["--no-discovery"],
                              capture_output=True, text=True, timeout=30)
        check(proc.returncode == 2, "%s: exit %d" % (argv, proc.returncode))
        check(piece in proc.stderr, "%s: the message names it: %s" % (argv, proc.stderr))
        check(PASSWORD not in proc.stderr + proc.stdout, "%s: the password printed" % argv)
    taken.close()


class Background(threading.Thread):
    """call() on a thread of its own; within() is its result, or None when
    it has not returned in time or failed (as a request that timed out)."""

    def __init__(self, call):
        super().__init__(daemon=True)
        self.call, self.result = call, None
        self.start()

    def run(self):
        try:
            self.result = self.call()
        except OSError:
            pass

    def within(self, seconds):
        self.join(seconds)
        return self.result


def state_file_that_blocks(run, tmp):
    """A FIFO as the state file: at start, exit 2 at once naming it; put in
    place while the program runs, SetPreset gets a fault at once and the
    camera goes on: a Stop meanwhile and a move's timeout stop reach the
    line. SIGTERM ends a start-up that waits."""
    fifo = os.path.join(tmp, "state.fifo")
    os.mkfifo(fifo)
    started = time.time()
    proc = run.onvif([run.args.samples, "--model", "Pelco-D", "--state", fifo])
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=3)
            check(False, "--state FIFO hung at start (SIGTERM ended it)")
        except subprocess.TimeoutExpired:
            proc.kill()
            check(False, "--state FIFO hung at start and SIGTERM did not end it")
    err = proc.stderr.read().decode()
    check(proc.returncode == 2 and fifo in err and "FIFO" in err,
          "--state FIFO: exit %s, %s" % (proc.returncode, err))
    check(time.time() - started < 5, "refused at once")
    check(stat.S_ISFIFO(os.stat(fifo).st_mode), "the FIFO is left as it was")
    # A configuration that is a FIFO waits for a writer: SIGTERM still ends it.
    config = os.path.join(tmp, "config.fifo")
    os.mkfifo(config)
    proc = run.onvif(["--config", config])
    time.sleep(0.3)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        check(False, "SIGTERM did not end a start-up waiting on its configuration")

    state = os.path.join(tmp, "turns-into-a-fifo.json")
    simulate, line = run.simulate(4)
    onvif = run.onvif([run.args.samples, "--model", "Pelco-D", "--address", "5", "--line", line,
                       "--state", state])
    url = read_line(onvif, 20, "the onvif line").split(" ")[-1].replace("device_service",
                                                                        "ptz_service")
    os.mkfifo(state)
    profile = "<p:ProfileToken>profile_1</p:ProfileToken>"
    preset = Background(lambda: soap(url, PTZ, "SetPreset",
                                     profile + "<p:PresetName>Dock</p:PresetName>", timeout=5))
    time.sleep(0.3)
    stopped = Background(lambda: soap(url, PTZ, "Stop", profile, timeout=5)).within(5)
    check(stopped is not None and stopped[0] == 200,
          "a Stop while SetPreset meets the FIFO is answered: %s" % (stopped,))
    answer = preset.within(5)
    check(answer is not None, "SetPreset on a FIFO got no answer within 5 s")
    status, body = answer
    check(status == 500 and "ter:Action" in body and state in body and "FIFO" in body,
          "SetPreset says the state was not saved: %s %s" % (status, body))
    check(stat.S_ISFIFO(os.stat(state).st_mode), "the FIFO is never replaced")
    status, body = move(url, "0.5", "PT1S")
    check(status == 200, "a move after the fault: %s %s" % (status, body))
    got = decoded(simulate)
    check(got == [(5, "exec 103 1"), (5, "ptz 0 0 0"), (5, "ptz 50 0 0"), (5, "ptz 0 0 0")],
          "the preset, the Stop, the move and its timeout stop reached the line: %s" % got)
    logged = [wait_for_log(onvif, piece) for piece in ("SetPreset", "(timeout)")]
    check("ter:Action" in logged[0] and state in logged[0] and "FIFO" in logged[0],
          "the log says the state was not saved: %s" % logged[0])
    check(logged[1].endswith("kxdll_movePtz(0, 0, 0)  ok"), "the timeout stop: %s" % logged[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kxd", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        run = Run(args, tmp)
        try:
            for test in (timeout_stops_the_move, restart_keeps_presets, refusals,
                         two_cameras_on_one_line, line_lost_mid_move, started_on_a_dead_line,
                         state_file_that_blocks):
                started = time.time()
                test(run, tmp)
                print("ok  %s (%.1f s)" % (test.__name__, time.time() - started))
                run.stop_all()
            return 0
        except AssertionError as failure:
            print("FAILED: %s" % failure, file=sys.stderr)
            return 1
        finally:
            run.stop_all()


if __name__ == "__main__":
    sys.exit(main())
