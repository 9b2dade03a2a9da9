#!/usr/bin/env python3
"""End to end without hardware: `kxd serve` puts the library's frames on a
loopback TCP line, `kxd simulate` listens on it and decodes them; the calls
made through the server's API must come back as the same calls. Every
process is started and stopped here, every wait is bounded."""
import argparse
import json
import subprocess
import sys
import time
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kxd", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    simulate = subprocess.Popen(
        [args.kxd, "simulate", args.samples, "Pelco-D", "--line", "tcp:0", "--json", "--frames", "3",
         "--timeout", "60"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    serve = None
    try:
        listening = json.loads(read_first_line(simulate, 20))["listening"]
        port = listening.rsplit(":", 1)[1]
        serve = subprocess.Popen(
            [args.kxd, "serve", args.samples, "--port", "0", "--line", "tcp:127.0.0.1:" + port],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        url = read_first_line(serve, 20).strip()
        base, token = url.split("/?token=")
        instance = call(base, token, "/api/instances", {"model": "Pelco-D", "address": 3})["instance"]
        prefix = "/api/instances/%d" % instance
        call(base, token, prefix + "/execute", {"code": 102, "argument": 7})
        call(base, token, prefix + "/move", {"pan": -50, "tilt": 0, "zoom": 0})
        call(base, token, prefix + "/move", {"pan": 0, "tilt": 0, "zoom": 0})
        out, err = simulate.communicate(timeout=60)
        decoded = [json.loads(line) for line in out.decode().splitlines() if line.strip()]
        got = [(d.get("address"), d.get("call")) for d in decoded]
        want = [(3, "exec 102 7"), (3, "ptz -50 0 0"), (3, "ptz 0 0 0")]
        if got != want:
            print("expected %s\ngot %s\n%s" % (want, got, err.decode()), file=sys.stderr)
            return 1
        print("serve -> simulate over tcp: %d frames decoded as sent" % len(got))
        return 0
    finally:
        for proc in (serve, simulate):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()


if __name__ == "__main__":
    sys.exit(main())
