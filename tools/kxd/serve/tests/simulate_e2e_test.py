#!/usr/bin/env python3
"""End to end without hardware: `kxd serve` puts the library's frames on a
loopback line (raw TCP, VISCA over IP), `kxd simulate` listens on it and
decodes them; the calls made through the server's API must come back as
the same calls, and a camera's replies must reach the server's page. Every
process is started and stopped here, every wait is bounded."""
import argparse
import json
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request


def read_first_line(proc, timeout):
    deadline = time.time() + timeout
    line = b""
    while time.time() < deadline:
        line = proc.stdout.readline()
        if line:
            return line.decode()
        time.sleep(0.05)
    raise RuntimeError("no first line within %ss" % timeout)


def call(base, token, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method="POST" if body is not None else "GET")
    request.add_header("X-Kxd-Token", token)
    if data is not None:
        request.add_header("Content-Type", "application/json")
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.loads(reply.read())


def watch_replies(base, token, replies, stop):
    """Collects the server's "reply" events from its event stream."""
    url = "%s/api/events?token=%s" % (base, urllib.parse.quote(token))
    try:
        with urllib.request.urlopen(url, timeout=30) as stream:
            kind = None
            for raw in stream:
                if stop.is_set():
                    return
                text = raw.decode().rstrip("\n")
                if text.startswith("event: "):
                    kind = text[7:]
                elif text.startswith("data: ") and kind == "reply":
                    replies.append(json.loads(text[6:]))
    except (OSError, ValueError):
        return


def run_case(args, model, listen, calls, want):
    """kxd simulate MODEL on `listen`, kxd serve on the line it prints; the
    calls made through the API must be decoded as `want`. Returns the
    device's replies as the server published them."""
    simulate = subprocess.Popen(
        [args.kxd, "simulate", args.samples, model, "--line", listen, "--json", "--frames",
         str(len(want)), "--timeout", "60"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    serve = None
    stop = threading.Event()
    replies = []
    try:
        listening = json.loads(read_first_line(simulate, 20))["listening"]
        kind, port = listening.split(":", 1)[0], listening.rsplit(":", 1)[1]
        serve = subprocess.Popen(
            [args.kxd, "serve", args.samples, "--port", "0", "--line",
             "%s:127.0.0.1:%s" % (kind, port)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        url = read_first_line(serve, 20).strip()
        base, token = url.split("/?token=")
        watcher = threading.Thread(target=watch_replies, args=(base, token, replies, stop),
                                   daemon=True)
        watcher.start()
        time.sleep(0.5)  # the stream is open before the first frame
        instance = call(base, token, "/api/instances", {"model": model, "address": calls[0]})
        prefix = "/api/instances/%d" % instance["instance"]
        for path, body in calls[1:]:
            call(base, token, prefix + path, body)
        out, err = simulate.communicate(timeout=60)
        decoded = [json.loads(line) for line in out.decode().splitlines() if line.strip()]
        got = [(d.get("address"), d.get("call")) for d in decoded]
        if got != want:
            raise AssertionError("%s over %s: expected %s\ngot %s\n%s"
                                 % (model, kind, want, got, err.decode()))
        deadline = time.time() + 10
        while time.time() < deadline and len(replies) < 2 * len(want):
            time.sleep(0.05)
        return replies
    finally:
        stop.set()
        for proc in (serve, simulate):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kxd", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    try:
        # Pelco-D over raw TCP: the device is silent.
        run_case(args, "Pelco-D", "tcp:0",
                 [3, ("/execute", {"code": 102, "argument": 7}),
                  ("/move", {"pan": -50, "tilt": 0, "zoom": 0}),
                  ("/move", {"pan": 0, "tilt": 0, "zoom": 0})],
                 [(3, "exec 102 7"), (3, "ptz -50 0 0"), (3, "ptz 0 0 0")])
        print("serve -> simulate over tcp: 3 frames decoded as sent")
        # VISCA over IP: each command acknowledged and completed, the
        # replies on the server's event stream beside the message they answer.
        replies = run_case(args, "VISCA", "visca-ip:0",
                           [1, ("/execute", {"code": 33, "argument": 0}),
                            ("/move", {"pan": 18, "tilt": 0, "zoom": 0}),
                            ("/move", {"pan": 0, "tilt": 0, "zoom": 0})],
                           [(1, "exec 33 0"), (1, "ptz 18 0 0"), (1, "ptz 0 0 0")])
        meanings = [(r["frame"], r["meaning"]) for r in replies]
        frames = []
        for frame, _ in meanings:
            if frame not in frames:
                frames.append(frame)
        want = [(f, m) for f in frames for m in ("acknowledged", "completed")]
        if len(frames) != 3 or sorted(meanings) != sorted(want):
            raise AssertionError("VISCA replies on the page: %s" % replies)
        if any(not r["reply"].startswith("90 4") and not r["reply"].startswith("90 5")
               for r in replies):
            raise AssertionError("replies not from camera 1: %s" % replies)
        print("serve -> simulate over visca-ip: 3 frames decoded as sent, %d replies shown"
              % len(replies))
        return 0
    except (AssertionError, RuntimeError) as failure:
        print(failure, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
