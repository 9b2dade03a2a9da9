#!/usr/bin/env python3
"""Hostile peers against a real `kxd onvif` on loopback, each beside a real
client that must still be served: one address logging in with
UsernameTokens as fast as it can while another logs in; one address asking
for HTTP Digest challenges while another holds a nonce; one address
flooding discovery with probes while another probes. Every attack is
bounded in count and time and prints one line with its figures, and the
amplification of a minimal probe. --full adds the 64-camera amplification
(for the record, not for CI)."""

import argparse
import base64
import datetime
import hashlib
import http.client
import os
import queue
import re
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time
import uuid

SOAP = "http://www.w3.org/2003/05/soap-envelope"
DEVICE = "http://www.onvif.org/ver10/device/wsdl"
WSSE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"
WSU = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"
DIGEST = ("http://docs.oasis-open.org/wss/2004/01/"
          "oasis-200401-wss-username-token-profile-1.0#PasswordDigest")
USER, PASSWORD = "operator", "s3cret-Pass"

FLOODER = "127.0.0.2"   # the attacking address
REAL = "127.0.0.3"      # the real client, served whatever the flooder does

# The login flood: more correct logins than the whole cache held when it
# was shared (8,192), from one address, within this long.
FLOOD_LOGINS = 8400
FLOOD_WITHIN = 20.0
# The challenge flood: more 401s than the table of digest nonces held when
# it was shared (1,024).
FLOOD_CHALLENGES = 1100
# Discovery: the flooder's probes a second, for this long, beside the real
# prober's one probe each PROBE_EVERY.
PROBE_FLOOD_RATE = 2000
PROBE_FLOOD_FOR = 3.0
PROBE_EVERY = 0.25
ANSWER_WITHIN = 1.0  # s: the real prober's answer


class Failure(Exception):
    pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Onvif:
    """One `kxd onvif` process with a user and discovery on a free UDP port."""

    def __init__(self, args, tmp, config=None):
        password = os.path.join(tmp, "password")
        with open(password, "w") as f:
            f.write(PASSWORD + "\n")
        os.chmod(password, 0o600)
        self.discovery_port = free_port()
        argv = [args.kxd, "onvif"]
        if config:
            argv += ["--config", config]
        else:
            argv += [args.samples, "--model", "Pelco-D", "--user", USER, "--password-file",
                     password]
        argv += ["--discovery-port", str(self.discovery_port)]
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=self.errors)
        # The request log goes to stdout: a thread reads it all, so that the
        # server never blocks on a full pipe, and hands over the lines.
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l) for l in self.process.stdout],
                         daemon=True).start()
        self.urls = []
        deadline = time.monotonic() + 20
        while len(self.urls) < (64 if config else 1):
            try:
                line = lines.get(timeout=max(0.01, deadline - time.monotonic())).decode()
            except queue.Empty:
                self.stop()
                raise Failure("kxd onvif printed no address: %s" % self.stderr())
            found = re.search(r"http://127\.0\.0\.1:(\d+)/onvif/device_service", line)
            if found:
                self.urls.append(int(found.group(1)))
        self.port = self.urls[0]

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def token(nonce=None):
    nonce = nonce or os.urandom(16)
    created = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    digest = base64.b64encode(hashlib.sha1(nonce + created.encode() + PASSWORD.encode())
                              .digest()).decode()
    return ('<wsse:Security xmlns:wsse="%s" xmlns:wsu="%s"><wsse:UsernameToken>'
            '<wsse:Username>%s</wsse:Username><wsse:Password Type="%s">%s</wsse:Password>'
            '<wsse:Nonce>%s</wsse:Nonce><wsu:Created>%s</wsu:Created>'
            '</wsse:UsernameToken></wsse:Security>'
            % (WSSE, WSU, USER, DIGEST, digest, base64.b64encode(nonce).decode(), created))


def envelope(header=""):
    return ('<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="%s"><s:Header>%s'
            '</s:Header><s:Body><d:GetDeviceInformation xmlns:d="%s"/></s:Body></s:Envelope>'
            % (SOAP, header, DEVICE)).encode()


class Client:
    """A kept-alive HTTP connection from one source address."""

    def __init__(self, onvif, source):
        self.onvif, self.source, self.conn = onvif, source, None

    def post(self, body, authorization=None, path="/onvif/device_service"):
        """(status, headers, body); the connection is made again when the
        server closed it."""
        for attempt in range(2):
            if self.conn is None:
                self.conn = http.client.HTTPConnection("127.0.0.1", self.onvif.port, timeout=10,
                                                       source_address=(self.source, 0))
            headers = {"Content-Type": "application/soap+xml; charset=utf-8"}
            if authorization:
                headers["Authorization"] = authorization
            try:
                self.conn.request("POST", path, body=body, headers=headers)
                reply = self.conn.getresponse()
                data = reply.read()
                if reply.getheader("Connection", "").lower() == "close":
                    self.close()
                return reply.status, reply, data.decode(errors="replace")
            except (OSError, http.client.HTTPException):
                self.close()
                if attempt == 1:
                    raise
        raise AssertionError("unreachable")

    def close(self):
        if self.conn is not None:
            self.conn.close()
            self.conn = None


def real_login(onvif):
    status, _, body = Client(onvif, REAL).post(envelope(token()))
    return status, "NotAuthorized" in body


def login_flood(args, onvif):
    """One address logs in with fresh UsernameTokens as fast as it can; the
    real client's logins go on passing."""
    accepted, refused, other = [0], [0], [0]
    stop = threading.Event()
    counter = iter(range(FLOOD_LOGINS))
    lock = threading.Lock()

    def flood():
        client = Client(onvif, FLOODER)
        while not stop.is_set():
            with lock:
                if next(counter, None) is None:
                    return
            status, _, body = client.post(envelope(token()))
            with lock:
                if status == 200:
                    accepted[0] += 1
                elif "NotAuthorized" in body or status == 429:
                    refused[0] += 1
                else:
                    other[0] += 1

    began = time.monotonic()
    threads = [threading.Thread(target=flood) for _ in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(FLOOD_WITHIN)
    stop.set()
    for t in threads:
        t.join()
    took = time.monotonic() - began
    real = [real_login(onvif)[0] for _ in range(5)]
    ok = all(s == 200 for s in real)
    report(ok, "login flood",
           "the flooder's %d logins in %.1f s: %d accepted, %d refused, %d other; "
           "the real client's 5 logins after it: %s"
           % (accepted[0] + refused[0] + other[0], took, accepted[0], refused[0], other[0],
              " ".join(str(s) for s in real)))


def digest_header(challenge, nc, method="POST", uri="/onvif/device_service"):
    fields = dict(re.findall(r'(\w+)="?([^",]*)"?', challenge))
    cnonce = "0a4f113b"
    ha1 = hashlib.md5(("%s:%s:%s" % (USER, fields["realm"], PASSWORD)).encode()).hexdigest()
    ha2 = hashlib.md5(("%s:%s" % (method, uri)).encode()).hexdigest()
    count = "%08x" % nc
    response = hashlib.md5(("%s:%s:%s:%s:auth:%s" % (ha1, fields["nonce"], count, cnonce, ha2))
                           .encode()).hexdigest()
    return ('Digest username="%s", realm="%s", nonce="%s", uri="%s", qop=auth, nc=%s, '
            'cnonce="%s", response="%s", opaque="%s"'
            % (USER, fields["realm"], fields["nonce"], uri, count, cnonce, response,
               fields["opaque"]))


def challenge_flood(args, onvif):
    """The real client holds an HTTP Digest nonce; one address asks for
    1,100 challenges; the real client's next request under its nonce
    passes."""
    real = Client(onvif, REAL)
    status, reply, _ = real.post(envelope())
    challenge = reply.getheader("WWW-Authenticate", "")
    if status != 401 or "nonce" not in challenge:
        raise Failure("no challenge: %d %r" % (status, challenge))
    status, _, body = real.post(envelope(), digest_header(challenge, 1))
    if status != 200:
        raise Failure("the real client's first digest login: %d %s" % (status, body[:200]))
    flooder = Client(onvif, FLOODER)
    statuses = {}
    began = time.monotonic()
    for _ in range(FLOOD_CHALLENGES):
        status, _, _ = flooder.post(envelope())
        statuses[status] = statuses.get(status, 0) + 1
    took = time.monotonic() - began
    status, reply, _ = real.post(envelope(), digest_header(challenge, 2))
    stale = "stale=true" in reply.getheader("WWW-Authenticate", "")
    report(status == 200, "challenge flood",
           "%d unauthenticated requests in %.1f s (%s); the real client's nonce after it: %d%s"
           % (FLOOD_CHALLENGES, took,
              ", ".join("%d x %d" % (n, s) for s, n in sorted(statuses.items())), status,
              " (stale: its nonce was forgotten)" if stale else ""))


PROBE = ('<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" '
         'xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing"><e:Header>'
         '<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>'
         '<a:MessageID>%s</a:MessageID></e:Header><e:Body>'
         '<Probe xmlns="http://schemas.xmlsoap.org/ws/2005/04/discovery"/></e:Body></e:Envelope>')


def udp(source):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((source, 0))
    return s


def discovery_flood(args, onvif):
    """One address sends probes at PROBE_FLOOD_RATE a second; another probes
    every PROBE_EVERY s and must be answered every time."""
    target = ("127.0.0.1", onvif.discovery_port)
    stop = threading.Event()
    sent = [0]

    def flood():
        s = udp(FLOODER)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # answers dropped unread
        began = time.monotonic()
        while not stop.is_set():
            due = int((time.monotonic() - began) * PROBE_FLOOD_RATE)
            while sent[0] < due:
                s.sendto((PROBE % ("uuid:flood-%d" % sent[0])).encode(), target)
                sent[0] += 1
            time.sleep(0.002)
        s.close()

    flooder = threading.Thread(target=flood)
    flooder.start()
    prober = udp(REAL)
    asked, answered = set(), set()
    began = time.monotonic()

    def collect(until):
        while True:
            ready, _, _ = select.select([prober], [], [], max(0, until - time.monotonic()))
            if not ready:
                return
            found = re.search(rb"RelatesTo>([^<]*)<", prober.recv(65536))
            if found:
                answered.add(found.group(1).decode())

    try:
        while time.monotonic() - began < PROBE_FLOOD_FOR:
            probe_id = "urn:uuid:%s" % uuid.uuid4()
            prober.sendto((PROBE % probe_id).encode(), target)
            asked.add(probe_id)
            collect(time.monotonic() + PROBE_EVERY)
        collect(time.monotonic() + ANSWER_WITHIN)
    finally:
        stop.set()
        flooder.join()
        prober.close()
    report(asked <= answered, "discovery flood",
           "%d probes from the flooder in %.1f s; the real prober answered %d of %d"
           % (sent[0], time.monotonic() - began, len(asked & answered), len(asked)))


def amplification(onvif, cameras):
    """Bytes out over bytes in for one minimal probe, from a fresh address."""
    s = udp("127.0.0.%d" % (40 + cameras % 200))
    probe = (PROBE % "uuid:1").encode()
    s.sendto(probe, ("127.0.0.1", onvif.discovery_port))
    received = []
    while True:
        ready, _, _ = select.select([s], [], [], 1.0 if not received else 0.3)
        if not ready:
            break
        received.append(len(s.recv(65536)))
    s.close()
    out = sum(received)
    print("     amplification, %d camera(s): %d bytes in, %d datagram(s) and %d bytes out: %.1fx"
          % (cameras, len(probe), len(received), out, out / len(probe)), flush=True)


def sixty_four(args, tmp):
    config = os.path.join(tmp, "cameras.yaml")
    with open(config, "w") as f:
        f.write("cameras:\n")
        for n in range(64):
            f.write("  - name: Camera %d\n    directory: %s\n    model: Pelco-D\n    address: %d\n"
                    % (n, os.path.abspath(args.samples), n + 1))
    onvif = Onvif(args, tmp, config)
    try:
        amplification(onvif, 64)
    finally:
        onvif.stop()


failures = []


def report(ok, name, figures):
    print("%s %s: %s" % ("ok  " if ok else "FAIL", name, figures), flush=True)
    if not ok:
        failures.append(name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kxd", required=True, help="the kxd executable")
    parser.add_argument("--samples", required=True, help="a directory of compiled descriptors")
    parser.add_argument("--full", action="store_true",
                        help="also the amplification of a probe with 64 cameras")
    parser.add_argument("--only", choices=["logins", "challenges", "discovery"],
                        help="run one attack")
    args = parser.parse_args()
    if not os.access(args.kxd, os.X_OK):
        print("--kxd %s: not an executable" % args.kxd, file=sys.stderr)
        return 2
    attacks = [("logins", login_flood), ("challenges", challenge_flood),
               ("discovery", discovery_flood)]
    began = time.monotonic()
    with tempfile.TemporaryDirectory() as tmp:
        for name, attack in attacks:
            if args.only and name != args.only:
                continue
            onvif = Onvif(args, tmp)
            try:
                attack(args, onvif)
                if not onvif.alive():
                    report(False, name, "kxd onvif exited with %s: %s"
                           % (onvif.process.returncode, onvif.stderr()))
            except Failure as e:
                report(False, name, str(e))
            except (OSError, http.client.HTTPException) as e:
                report(False, name, "the attack itself failed: %s: %s" % (type(e).__name__, e))
            finally:
                onvif.stop()
        if not args.only or args.only == "discovery":
            onvif = Onvif(args, tmp)
            try:
                amplification(onvif, 1)
            finally:
                onvif.stop()
        if args.full:
            sixty_four(args, tmp)
    print("%d attack(s) failed, %.0f s in all" % (len(failures), time.monotonic() - began)
          if failures else "all attacks held, %.0f s in all" % (time.monotonic() - began))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
