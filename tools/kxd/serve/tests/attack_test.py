#!/usr/bin/env python3
"""Hostile peers against a real `kxd serve` (and `kxd onvif`) on loopback,
judged by what goes over the wire: a header flood without the token, slow
clients that hold connections (from one address, from eight that reopen
what is closed, and from the browser's own address), a chunked body past
the body limit, absurd Content-Lengths, idle keep-alive connections and a
client past the request rate. Every attack is bounded in count and time
and stops by itself; each prints one line with its figures. --full repeats
them at the sizes that took the server down (for the record, not for CI)."""

import argparse
import http.client
import itertools
import json
import os
import selectors
import socket
import subprocess
import sys
import tempfile
import threading
import time

MIB = 1024 * 1024

# What the server must hold to, whoever the peer.
BODY_LIMIT = 64 * 1024    # the largest body any route takes
PER_PEER = 16             # connections one peer address may hold at once
ANSWER_WITHIN = 1.0       # s: a real request, or a request refused for its framing
FLOOD_GROWTH = 64 * MIB   # a header flood may grow the server by at most this much
# s: slow connections closed by then. The header deadline is 10 s; this
# checks it with a margin for a loaded machine rather than to the second.
SLOW_CLOSED_WITHIN = 15.0
IDLE_CLOSED_WITHIN = 10.0  # s: an idle keep-alive connection is closed by then
AT_ONCE = 2.0             # s: a connection past the per-peer bound is closed by then

# Stops that protect the shared machine from a server that does not hold.
SAFETY_GROWTH = 1024 * MIB  # a flood stops once the server has grown this much
SEND_BLOCK = 64 * 1024      # bytes handed to one send()

REAL_PEER = "127.0.0.2"    # the real user, apart from the attacking peer 127.0.0.1
IDLE_PEERS = ["127.0.0.%d" % n for n in range(3, 8)]
CROWD_PEERS = ["127.0.0.%d" % n for n in range(10, 18)]  # eight hostile addresses
CROWD_REAL_PEER = "127.0.0.18"                           # a ninth, the real user's
CROWD = 64                 # slow connections the crowd keeps open, reopening each closed one
CROWD_ASKS = 10            # real requests beside the crowd, each within ANSWER_WITHIN
RATE = 50                  # requests a second one peer is served (its burst is 100)
RATE_GREEDY = "127.0.0.20"  # a client that asks as fast as it can
RATE_OTHER = "127.0.0.21"   # another, asking now and then beside it


class Failure(Exception):
    pass


# ---- the server -------------------------------------------------------------


class Serve:
    """One `kxd serve` process on a free loopback port, stopped by stop()."""

    def __init__(self, kxd, samples, line="none"):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [kxd, "serve", samples, "--port", "0", "--line", line],
            stdout=subprocess.PIPE, stderr=self.errors)
        self.pid = self.process.pid
        url = self._first_line(20.0)
        base, _, self.token = url.partition("/?token=")
        if not base.startswith("http://127.0.0.1:") or len(self.token) != 32:
            self.stop()
            raise Failure("kxd serve printed %r, not its address: %s" % (url, self.stderr()))
        self.port = int(base.rsplit(":", 1)[1])
        self.host = "127.0.0.1:%d" % self.port

    def _first_line(self, timeout):
        chooser = selectors.DefaultSelector()
        chooser.register(self.process.stdout, selectors.EVENT_READ)
        ready = chooser.select(timeout)
        chooser.close()
        if not ready:
            self.stop()
            raise Failure("kxd serve printed no address within %.0f s" % timeout)
        return self.process.stdout.readline().decode().strip()

    def stderr(self):
        self.errors.seek(0)
        return self.errors.read().decode(errors="replace")

    def status(self, field):
        """A /proc/PID/status figure in bytes (VmRSS now, VmHWM the peak)."""
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) * 1024
        raise Failure("no %s in /proc/%d/status" % (field, self.pid))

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
                print("  note: kxd serve did not stop within 10 s of SIGTERM; killed")
        self.process.stdout.close()


class Onvif(Serve):
    """One `kxd onvif` process (one Pelco-D camera, no login, no discovery)
    on a free loopback port, stopped by stop()."""

    def __init__(self, kxd, samples):
        self.errors = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [kxd, "onvif", samples, "--model", "Pelco-D", "--address", "1", "--port", "0",
             "--no-discovery"], stdout=subprocess.PIPE, stderr=self.errors)
        self.pid = self.process.pid
        self.token = None
        line = self._first_line(20.0)
        url = line.split(" ")[-1]
        if not line.startswith("onvif ") or not url.startswith("http://127.0.0.1:"):
            self.stop()
            raise Failure("kxd onvif printed %r, not its address: %s" % (line, self.stderr()))
        self.port = int(url.split(":")[2].split("/")[0])
        self.host = "127.0.0.1:%d" % self.port
        self.path = url.split(str(self.port), 1)[1]


ONVIF_TIME = (b'<?xml version="1.0" encoding="UTF-8"?><s:Envelope '
              b'xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body><d:GetSystemDateAndTime '
              b'xmlns:d="http://www.onvif.org/ver10/device/wsdl"/></s:Body></s:Envelope>')


def connect(serve, source="127.0.0.1", timeout=5.0):
    return socket.create_connection(("127.0.0.1", serve.port), timeout=timeout,
                                    source_address=(source, 0))


def api(serve, method, path, body=None, source=REAL_PEER, timeout=10.0):
    """A well-formed request with the token: (status, reply object, seconds)."""
    began = time.monotonic()
    connection = http.client.HTTPConnection("127.0.0.1", serve.port, timeout=timeout,
                                            source_address=(source, 0))
    try:
        headers = {"X-Kxd-Token": serve.token}
        data = None
        if body is not None:
            data = json.dumps(body).encode()
            headers["Content-Type"] = "application/json"
        connection.request(method, path, body=data, headers=headers)
        reply = connection.getresponse()
        text = reply.read()
        return reply.status, json.loads(text) if text else None, time.monotonic() - began
    finally:
        connection.close()


def onvif_request(onvif, source, timeout):
    """GetSystemDateAndTime, open before login: (status, None, seconds)."""
    began = time.monotonic()
    connection = http.client.HTTPConnection("127.0.0.1", onvif.port, timeout=timeout,
                                            source_address=(source, 0))
    try:
        connection.request("POST", onvif.path, body=ONVIF_TIME,
                           headers={"Content-Type": "application/soap+xml; charset=utf-8"})
        reply = connection.getresponse()
        reply.read()
        return reply.status, None, time.monotonic() - began
    finally:
        connection.close()


def real_request(serve, source=REAL_PEER):
    """The real user's request: (answered in time, seconds, what happened)."""
    began = time.monotonic()
    try:
        if isinstance(serve, Onvif):
            status, _, took = onvif_request(serve, source, ANSWER_WITHIN)
        else:
            status, _, took = api(serve, "GET", "/api/models", source=source,
                                  timeout=ANSWER_WITHIN)
    except (OSError, http.client.HTTPException) as e:
        return False, time.monotonic() - began, "no answer (%s)" % (type(e).__name__)
    return status == 200 and took <= ANSWER_WITHIN, took, "answered %d" % status


def pelco_instance(serve):
    """A Pelco-D instance of the server, whose execute puts a frame on the line."""
    status, created, _ = api(serve, "POST", "/api/instances", {"model": "Pelco-D", "address": 3})
    if status not in (200, 201):
        raise Failure("creating a Pelco-D instance answered %d" % status)
    return created["instance"]


def status_of(answer):
    """The status code of an HTTP answer's first line, or None."""
    first = answer.split(b"\r\n", 1)[0].split()
    return int(first[1]) if len(first) >= 2 and first[1].isdigit() else None


# ---- pushing bytes at a server that may stop reading ------------------------


class Push:
    """One connection's outcome: how much went out, and how it ended."""

    def __init__(self, sock, blocks):
        self.sock = sock
        self.blocks = blocks
        self.pending = b""
        self.sent = 0
        self.sent_all = False
        self.answer = b""
        self.closed = False
        self.began = None
        self.done_at = None

    @property
    def status(self):
        return status_of(self.answer) if b"\r\n" in self.answer else None

    def describe(self):
        if self.status is not None:
            how = "answered %d" % self.status
        elif self.closed:
            how = "closed"
        else:
            how = "still open"
        sent = ("all %.1f MiB" if self.sent_all else "%.1f MiB") % (self.sent / MIB)
        return "%s after %s, %.2f s" % (how, sent, self.done_at - self.began)


def push_all(pushes, deadline, answer_wait=5.0, watch=None):
    """Sends each push's blocks as fast as the server takes them, stopping a
    connection when the server answers or closes it; after its last byte a
    connection waits answer_wait seconds for the answer. watch() is called
    every tenth of a second and stops everything by returning False."""
    chooser = selectors.DefaultSelector()
    for p in pushes:
        p.began = time.monotonic()
        p.sock.setblocking(False)
        chooser.register(p.sock, selectors.EVENT_READ | selectors.EVENT_WRITE, p)
    live = set(pushes)
    last_watch = 0.0

    def finish(p):
        p.done_at = time.monotonic()
        chooser.unregister(p.sock)
        live.discard(p)

    while live and time.monotonic() < deadline:
        for key, events in chooser.select(0.1):
            p = key.data
            if p not in live:
                continue
            if events & selectors.EVENT_READ:
                try:
                    data = p.sock.recv(65536)
                except OSError:
                    data = b""
                if not data:
                    p.closed = True
                    finish(p)
                    continue
                p.answer += data
                if b"\r\n" in p.answer:
                    finish(p)  # answered: the rest of the attack is moot
                    continue
            if events & selectors.EVENT_WRITE and not p.sent_all:
                if not p.pending:
                    p.pending = next(p.blocks, b"")
                    if not p.pending:
                        p.sent_all = True
                        p.done_at = time.monotonic() + answer_wait
                        chooser.modify(p.sock, selectors.EVENT_READ, p)
                        continue
                try:
                    n = p.sock.send(p.pending)
                except OSError:
                    p.closed = True
                    finish(p)
                    continue
                p.sent += n
                p.pending = p.pending[n:]
        now = time.monotonic()
        for p in list(live):
            if p.sent_all and now >= p.done_at:
                finish(p)  # no answer: the outcome says "still open"
        if watch and now - last_watch >= 0.1:
            last_watch = now
            if not watch():
                break
    for p in list(live):
        finish(p)
    chooser.close()


def repeated(line, count, tail=b""):
    """count copies of line in blocks of about SEND_BLOCK bytes, then tail."""
    per_block = max(1, SEND_BLOCK // len(line))
    left = count
    while left > 0:
        n = min(per_block, left)
        yield line * n
        left -= n
    if tail:
        yield tail


# ---- the attacks --------------------------------------------------------------


def header_flood(args, serve):
    """Header lines past any reasonable count, without the token: the server
    must answer 431 or close before taking them all, and not grow."""
    # In CI, lines of 1 KiB, so that a server keeping 20,000 of them on each
    # connection is well past the growth bound; in full, the million lines
    # are shorter so that what is sent stays well under a GiB.
    connections, lines, size = (6, 1_000_000, 100) if args.full else (6, 20_000, 1024)
    pad = b"X-Pad: " + b"a" * (size - 9) + b"\r\n"
    head = ("GET /api/models HTTP/1.1\r\nHost: %s\r\n" % serve.host).encode()
    start = serve.status("VmRSS")
    stopped = []

    def watch():
        if serve.status("VmRSS") - start > SAFETY_GROWTH:
            stopped.append(True)
            return False
        return True

    pushes = []
    for _ in range(connections):
        blocks = repeated(pad, lines, tail=b"\r\n")
        pushes.append(Push(connect(serve), itertools.chain([head], blocks)))
    began = time.monotonic()
    push_all(pushes, began + (120 if args.full else 20), watch=watch)
    took = time.monotonic() - began
    peak = serve.status("VmHWM") - start
    after = serve.status("VmRSS") - start
    for p in pushes:
        p.sock.close()
    # Refused early: a 431, or closed unanswered, within a second. The bytes
    # that got out before that are mostly the kernel's socket buffers.
    held = [p for p in pushes if (p.status == 431 or (p.closed and p.status is None))
            and p.done_at - p.began <= ANSWER_WITHIN]
    ok_real, real_took, real_what = real_request(serve, source="127.0.0.1")
    outcomes = [p.describe() for p in pushes]
    ok = len(held) == connections and peak <= FLOOD_GROWTH and ok_real and not stopped
    report(ok, "header flood",
           "%d x %d lines of %d B, no token: %d of %d refused (431 or closed) within %.0f s "
           "(want all) [%s]; server grew from %.0f MiB by %.0f MiB at peak, %.0f MiB "
           "after (want <= %.0f MiB)%s; %.1f s; then a real request %s in %.2f s (want 200 "
           "within %.0f s)"
           % (connections, lines, size, len(held), connections, ANSWER_WITHIN,
              "; ".join(outcomes), start / MIB, peak / MIB, after / MIB, FLOOD_GROWTH / MIB,
              "; STOPPED at the %.0f MiB safety stop" % (SAFETY_GROWTH / MIB) if stopped else "",
              took, real_what, real_took, ANSWER_WITHIN))


class Drip:
    """Connections from one peer that each send a header line a second,
    until the server closes them or stop() is called. A connection that
    cannot be opened or take its first line counts as closed at once."""

    def __init__(self, serve, count, source="127.0.0.1"):
        self.began = time.monotonic()
        self.closed_after = []  # seconds from the start, one per closed connection
        self.chooser = selectors.DefaultSelector()
        head = ("GET /api/models HTTP/1.1\r\nHost: %s\r\n" % serve.host).encode()
        for _ in range(count):
            try:
                s = connect(serve, source, timeout=3.0)
            except OSError:
                self._closed(None)
                continue
            try:
                s.sendall(head)
            except OSError:
                self._closed(s)
                continue
            s.setblocking(False)
            self.chooser.register(s, selectors.EVENT_READ)
        self.open = len(self.chooser.get_map())  # read by the caller while the drip runs
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _closed(self, s):
        self.closed_after.append(time.monotonic() - self.began)
        if s is not None:
            s.close()

    def _run(self):
        line = 0
        next_line = time.monotonic()
        while not self.stopping.is_set() and self.open:
            for key, _ in self.chooser.select(max(0.0, min(0.2, next_line - time.monotonic()))):
                # The end, or an answer (408, 503 …) that ends it as well.
                self._drop(key.fileobj)
            if time.monotonic() < next_line:
                continue
            line += 1
            next_line += 1.0
            for key in list(self.chooser.get_map().values()):
                try:
                    key.fileobj.send(b"X-Slow-%d: 1\r\n" % line)
                except BlockingIOError:
                    pass
                except OSError:
                    self._drop(key.fileobj)

    def _drop(self, s):
        self.chooser.unregister(s)
        self._closed(s)
        self.open -= 1

    def stop(self):
        self.stopping.set()
        self.thread.join()
        for key in list(self.chooser.get_map().values()):
            key.fileobj.close()
        self.chooser.close()


def slow_clients(args, serve, count):
    """count slow connections from one peer, no token; meanwhile the real
    user, from another address, must be answered within a second, the ones
    past the per-peer bound closed at once and the rest by the header
    deadline. The wait for that deadline ends as soon as every slow
    connection is closed; a server that never closes them costs the whole
    SLOW_CLOSED_WITHIN."""
    drip = Drip(serve, count)
    try:
        time.sleep(2.5)  # every slow connection has sent a few lines and holds what it got
        answers = []
        for _ in range(4):
            answers.append(real_request(serve))
            time.sleep(0.25)
        while drip.open and time.monotonic() - drip.began < SLOW_CLOSED_WITHIN:
            time.sleep(0.2)
        still_open = drip.open
    finally:
        drip.stop()
    closes = sorted(drip.closed_after)
    answered = sum(1 for ok, _, _ in answers if ok)
    times = ", ".join("%.2f s %s" % (took, what) for _, took, what in answers)
    at_once = sum(1 for t in closes if t < AT_ONCE)
    want_at_once = max(0, count - PER_PEER)
    ok = answered == len(answers) and still_open == 0 and at_once >= want_at_once
    report(ok, "slow clients x%d" % count,
           "%d from one peer, a header line a second, no token: real requests from %s answered "
           "%d of %d within %.0f s (want all) [%s]; slow ones closed within %.0f s: %d (want >= "
           "%d past the %d per peer); closed in all: %d, last at %s; still open at %.0f s: %d "
           "(want 0)"
           % (count, REAL_PEER, answered, len(answers), ANSWER_WITHIN, times, AT_ONCE, at_once,
              want_at_once, PER_PEER, len(closes), "%.1f s" % closes[-1] if closes else "-",
              SLOW_CLOSED_WITHIN, still_open))


class Crowd:
    """Slow connections from several addresses, per_source from each, that
    send a header line a second and are reopened as soon as the server
    closes (or answers) one, until stop(): a lockout that a header deadline
    alone never ends."""

    def __init__(self, serve, sources, per_source):
        self.serve = serve
        self.head = ("GET /api/models HTTP/1.1\r\nHost: %s\r\n" % serve.host).encode()
        self.chooser = selectors.DefaultSelector()
        self.closed = 0       # connections the server closed or answered
        self.unopened = 0     # opens that failed at once
        self.waiting = []     # sources whose connection is to be reopened
        for source in sources:
            for _ in range(per_source):
                self._open(source)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _open(self, source):
        try:
            s = connect(self.serve, source, timeout=2.0)
            s.sendall(self.head)
        except OSError:
            self.unopened += 1
            self.waiting.append(source)
            return
        s.setblocking(False)
        self.chooser.register(s, selectors.EVENT_READ, source)

    def _drop(self, key):
        self.chooser.unregister(key.fileobj)
        key.fileobj.close()
        self.closed += 1
        self.waiting.append(key.data)

    def _run(self):
        line = 0
        next_line = time.monotonic() + 1.0
        while not self.stopping.is_set():
            for key, _ in self.chooser.select(0.02):
                self._drop(key)
            waiting, self.waiting = self.waiting, []
            for source in waiting:
                self._open(source)
            if time.monotonic() < next_line:
                continue
            line += 1
            next_line += 1.0
            for key in list(self.chooser.get_map().values()):
                try:
                    key.fileobj.send(b"X-Slow-%d: 1\r\n" % line)
                except BlockingIOError:
                    pass
                except OSError:
                    self._drop(key)

    def open(self):
        return len(self.chooser.get_map())

    def stop(self):
        self.stopping.set()
        self.thread.join()
        for key in list(self.chooser.get_map().values()):
            key.fileobj.close()
        self.chooser.close()


def asks_beside(ask, count, gap=0.3):
    """count of ask()'s (ok, seconds, what) a gap apart: (answered, summary)."""
    answers = []
    for _ in range(count):
        answers.append(ask())
        time.sleep(gap)
    answered = sum(1 for ok, _, _ in answers if ok)
    worst = max(took for _, took, _ in answers)
    kinds = sorted(set(what for _, _, what in answers))
    return answered, "slowest %.2f s; %s" % (worst, ", ".join(kinds))


def crowd(args, serve):
    """CROWD slow connections from eight addresses, reopened as they are
    closed; a real client from a ninth asks CROWD_ASKS times: every one
    answered within a second."""
    per_source = CROWD // len(CROWD_PEERS)
    c = Crowd(serve, CROWD_PEERS, per_source)
    try:
        time.sleep(1.5)  # every slow connection has sent its first lines
        held = c.open()
        answered, summary = asks_beside(lambda: real_request(serve, CROWD_REAL_PEER), CROWD_ASKS)
    finally:
        c.stop()
    name = "kxd onvif" if isinstance(serve, Onvif) else "kxd serve"
    report(answered == CROWD_ASKS, "crowd (%s)" % name,
           "%d slow connections from %d addresses (%d each), reopened as closed (%d reopened; "
           "%d held when the real client began): a real client from %s answered %d of %d "
           "within %.0f s (want all) [%s]"
           % (CROWD, len(CROWD_PEERS), per_source, c.closed, held, CROWD_REAL_PEER, answered,
              CROWD_ASKS, ANSWER_WITHIN, summary))


def page_request(serve, connection=None):
    """One of the page's own requests from 127.0.0.1 with the token, on
    connection (kept, opened by the page) or on a new one."""
    began = time.monotonic()
    own = connection is None
    if own:
        connection = http.client.HTTPConnection("127.0.0.1", serve.port, timeout=ANSWER_WITHIN,
                                                source_address=("127.0.0.1", 0))
    try:
        connection.request("GET", "/api/models", headers={"X-Kxd-Token": serve.token})
        reply = connection.getresponse()
        reply.read()
        took = time.monotonic() - began
        return reply.status == 200 and took <= ANSWER_WITHIN, took, "answered %d" % reply.status
    except (OSError, http.client.HTTPException) as e:
        connection.close()
        return False, time.monotonic() - began, "no answer (%s)" % type(e).__name__
    finally:
        if own:
            connection.close()


def own_address(args, serve):
    """CROWD slow connections without the token from 127.0.0.1, the
    browser's own address, reopened as they are closed: the page's requests
    (with the token) on the connection it had open and on new ones are
    answered within a second."""
    kept = http.client.HTTPConnection("127.0.0.1", serve.port, timeout=ANSWER_WITHIN,
                                      source_address=("127.0.0.1", 0))
    kept.request("GET", "/?token=" + serve.token)
    kept.getresponse().read()
    c = Crowd(serve, ["127.0.0.1"], CROWD)
    try:
        time.sleep(1.5)
        held = c.open()
        on_kept, kept_summary = asks_beside(lambda: page_request(serve, kept), CROWD_ASKS // 2)
        on_new, new_summary = asks_beside(lambda: page_request(serve), CROWD_ASKS // 2)
    finally:
        c.stop()
        kept.close()
    want = CROWD_ASKS // 2
    report(on_kept == want and on_new == want, "own address",
           "%d slow connections from 127.0.0.1 without the token, reopened as closed (%d "
           "reopened; %d held): the page's requests with the token answered within %.0f s on "
           "its kept connection %d of %d [%s], on new connections %d of %d [%s] (want all)"
           % (CROWD, c.closed, held, ANSWER_WITHIN, on_kept, want, kept_summary, on_new, want,
              new_summary))


def request_rate(args, serve):
    """One client asks as fast as it can for 3 s while another asks now and
    then: the first is held to the rate (429 with Retry-After past it), the
    other is answered every time within a second."""
    counts = {"served": 0, "refused": 0, "retry": None, "other": 0}
    stop = threading.Event()

    def greedy():
        connection = http.client.HTTPConnection("127.0.0.1", serve.port, timeout=5.0,
                                                source_address=(RATE_GREEDY, 0))
        while not stop.is_set():
            try:
                connection.request("GET", "/api/models", headers={"X-Kxd-Token": serve.token})
                reply = connection.getresponse()
                reply.read()
            except (OSError, http.client.HTTPException):
                connection.close()
                counts["other"] += 1
                continue
            if reply.status == 200:
                counts["served"] += 1
            elif reply.status == 429:
                counts["refused"] += 1
                counts["retry"] = reply.getheader("Retry-After")
            else:
                counts["other"] += 1
        connection.close()

    began = time.monotonic()
    thread = threading.Thread(target=greedy, daemon=True)
    thread.start()
    try:
        answered, summary = asks_beside(lambda: real_request(serve, RATE_OTHER), CROWD_ASKS)
    finally:
        stop.set()
        thread.join()
    took = time.monotonic() - began
    # The burst and the rate over the run, with room for a slow machine's
    # timing.
    most = int((100 + RATE * took) * 1.2)
    ok = (answered == CROWD_ASKS and counts["refused"] > 0 and counts["served"] <= most
          and counts["retry"] is not None)
    report(ok, "request rate",
           "%s as fast as it could for %.1f s: %d served (want <= %d), %d answered 429 (want "
           "some, with Retry-After: %s), %d other; %s beside it answered %d of %d within %.0f s "
           "(want all) [%s]"
           % (RATE_GREEDY, took, counts["served"], most, counts["refused"], counts["retry"],
              counts["other"], RATE_OTHER, answered, CROWD_ASKS, ANSWER_WITHIN, summary))


def chunked_body(args, kxd, samples):
    """A chunked execute body past the body limit, with the token: refused,
    and no frame on the line. The line is a UDP port of this script, so a
    command that ran shows up as a datagram."""
    line = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    line.bind(("127.0.0.1", 0))
    line.settimeout(0.2)
    serve = Serve(kxd, samples, "udp:127.0.0.1:%d" % line.getsockname()[1])
    try:
        path = "/api/instances/%d/execute" % pelco_instance(serve)
        # The same command within the limit puts a frame on the line: the
        # check below can see a command that ran.
        status, _, _ = api(serve, "POST", path, {"code": 102, "argument": 7})
        if status != 200 or not frames_on(line, 2.0):
            raise Failure("chunked body: a small execute (answered %d) put no frame on the "
                          "line, so the line cannot tell whether a command ran" % status)
        total = 300 * MIB if args.full else 1 * MIB
        head = ("POST %s HTTP/1.1\r\nHost: %s\r\nX-Kxd-Token: %s\r\n"
                "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
                % (path, serve.host, serve.token)).encode()
        opening, closing = b'{"code":102,"argument":7,"pad":"', b'"}'
        filler = total - len(opening) - len(closing)
        chunk = b"a" * SEND_BLOCK

        def blocks():
            yield head + chunk_of(opening)
            left = filler
            while left > 0:
                piece = chunk if left >= len(chunk) else chunk[:left]
                left -= len(piece)
                yield chunk_of(piece)
            yield chunk_of(closing) + b"0\r\n\r\n"

        start = serve.status("VmRSS")
        p = Push(connect(serve), blocks())
        push_all([p], time.monotonic() + (120 if args.full else 20))
        p.sock.close()
        ran = frames_on(line, 1.0)
        peak = serve.status("VmHWM") - start
        refused = p.status == 413 or (p.closed and p.status is None)
        frames = "the command ran: %d frame(s) on the line" % ran if ran else "no frame on the line"
        report(refused and not ran, "chunked body",
               "%.0f MiB chunked execute with the token (limit %d KiB): %s (want 413 or "
               "closed); %s (want none); server grew %.0f MiB at peak"
               % (total / MIB, BODY_LIMIT // 1024, p.describe(), frames, peak / MIB))
    finally:
        serve.stop()
        line.close()


def chunk_of(data):
    return b"%x\r\n%s\r\n" % (len(data), data)


def frames_on(line, wait):
    """How many datagrams reach the line within wait seconds."""
    count = 0
    until = time.monotonic() + wait
    while time.monotonic() < until:
        try:
            line.recv(4096)
            count += 1
        except socket.timeout:
            pass
    return count


# Declared lengths the server must judge from the header alone.
LENGTHS = [
    ("huge", "1" + "0" * 30, {400, 413}),
    ("negative", "-1", {400, 413}),
    ("past the limit", str(BODY_LIMIT + 1), {413}),
    ("malformed", "12abc", {400}),
]


def content_lengths(args, serve):
    """Each declared length, with the token and no body: answered at once."""
    path = "/api/instances/%d/execute" % pelco_instance(serve)
    results = {}

    def probe(name, value):
        began = time.monotonic()
        s = connect(serve)
        s.settimeout(6.0)  # long enough to see how long a server waits instead
        try:
            s.sendall(("POST %s HTTP/1.1\r\nHost: %s\r\nX-Kxd-Token: %s\r\nContent-Type: "
                       "application/json\r\nContent-Length: %s\r\n\r\n"
                       % (path, serve.host, serve.token, value)).encode())
            answer = b""
            while b"\r\n" not in answer:
                data = s.recv(4096)
                if not data:
                    break
                answer += data
            results[name] = (status_of(answer), time.monotonic() - began,
                             "closed" if not answer else None)
        except socket.timeout:
            results[name] = (None, time.monotonic() - began, "no answer")
        except OSError:
            results[name] = (None, time.monotonic() - began, "reset")
        finally:
            s.close()

    threads = [threading.Thread(target=probe, args=(n, v)) for n, v, _ in LENGTHS]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    good, parts = 0, []
    for name, value, want in LENGTHS:
        code, took, other = results[name]
        fine = code in want and took <= ANSWER_WITHIN
        good += fine
        parts.append("%s (%s): %s in %.2f s, want %s" % (
            name, value if len(value) < 12 else "10^%d" % (len(value) - 1),
            code if code else other, took, "/".join(map(str, sorted(want)))))
    report(good == len(LENGTHS), "content lengths",
           "%d of %d answered within %.0f s as wanted [%s]"
           % (good, len(LENGTHS), ANSWER_WITHIN, "; ".join(parts)))


def idle_keepalive(args, serve):
    """Connections left idle after one whole request each: closed on time.
    They come from several peers so that the per-peer bound is not what
    closes them."""
    count = 20
    sockets = []
    for i in range(count):
        s = connect(serve, IDLE_PEERS[i % len(IDLE_PEERS)])
        s.sendall(("GET /api/models HTTP/1.1\r\nHost: %s\r\nX-Kxd-Token: %s\r\n\r\n"
                   % (serve.host, serve.token)).encode())
        sockets.append(s)
    began = time.monotonic()
    answered, closed_after = 0, []
    chooser = selectors.DefaultSelector()
    for s in sockets:
        chooser.register(s, selectors.EVENT_READ, [b"", None])
    pending = len(sockets)
    while pending and time.monotonic() - began < IDLE_CLOSED_WITHIN + 5:
        for key, _ in chooser.select(0.1):
            state = key.data
            try:
                data = key.fileobj.recv(65536)
            except OSError:
                data = b""
            if data:
                state[0] += data
                if state[1] is None and reply_complete(state[0]):
                    state[1] = status_of(state[0])
                    answered += state[1] == 200
                continue
            closed_after.append(time.monotonic() - began)
            chooser.unregister(key.fileobj)
            pending -= 1
    chooser.close()
    for s in sockets:
        s.close()
    in_time = sum(1 for t in closed_after if t <= IDLE_CLOSED_WITHIN)
    ok = answered == count and in_time == count
    report(ok, "idle keep-alive",
           "%d connections from %d peers, one request each: %d answered 200; %d closed within "
           "%.0f s (want all), last at %s; %d still open at %.0f s"
           % (count, len(IDLE_PEERS), answered, in_time, IDLE_CLOSED_WITHIN,
              "%.1f s" % max(closed_after) if closed_after else "-", pending,
              time.monotonic() - began))


def reply_complete(data):
    head, sep, body = data.partition(b"\r\n\r\n")
    if not sep:
        return False
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            return len(body) >= int(value)
    return True


# ---- running them -------------------------------------------------------------

failures = []


def report(ok, name, figures):
    print("%s %s: %s" % ("ok  " if ok else "FAIL", name, figures), flush=True)
    if not ok:
        failures.append(name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kxd", required=True, help="the kxd executable")
    parser.add_argument("--samples", required=True, help="a directory of compiled descriptors")
    parser.add_argument("--connections", type=int, default=64, metavar="K",
                        help="the slow-client attack opens K+10 connections from one peer "
                             "(default 64)")
    parser.add_argument("--full", action="store_true",
                        help="the sizes that took the server down: 6 x 1,000,000 header lines, "
                             "32 and 200 slow connections, a 300 MiB chunked body")
    parser.add_argument("--only", choices=["flood", "slow", "crowd", "own", "rate", "chunked",
                                           "lengths", "idle"],
                        help="run one attack")
    args = parser.parse_args()
    if not os.access(args.kxd, os.X_OK):
        print("--kxd %s: not an executable" % args.kxd, file=sys.stderr)
        return 2

    def on_server(attack, *extra, service=Serve):
        def run():
            serve = service(args.kxd, args.samples)
            try:
                attack(args, serve, *extra)
                if not serve.alive():
                    report(False, attack.__name__, "the server exited with %s: %s"
                           % (serve.process.returncode, serve.stderr()))
            finally:
                serve.stop()
        return run

    slow_counts = [32, 200] if args.full else [args.connections + 10]
    attacks = [("flood", on_server(header_flood))]
    attacks += [("slow", on_server(slow_clients, n)) for n in slow_counts]
    attacks += [("crowd", on_server(crowd)), ("crowd", on_server(crowd, service=Onvif)),
                ("own", on_server(own_address)), ("rate", on_server(request_rate))]
    attacks += [("chunked", lambda: chunked_body(args, args.kxd, args.samples)),
                ("lengths", on_server(content_lengths)),
                ("idle", on_server(idle_keepalive))]
    began = time.monotonic()
    for name, run in attacks:
        if args.only and name != args.only:
            continue
        try:
            run()
        except Failure as e:
            report(False, name, str(e))
        except (OSError, http.client.HTTPException) as e:
            report(False, name, "the attack itself failed: %s: %s" % (type(e).__name__, e))
    print("%d attack(s) failed, %.0f s in all" % (len(failures), time.monotonic() - began)
          if failures else "all attacks held, %.0f s in all" % (time.monotonic() - began))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
