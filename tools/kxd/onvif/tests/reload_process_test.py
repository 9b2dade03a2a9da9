#!/usr/bin/env python3
"""kxd onvif as a service: SIGHUP reloads --config (cameras added, removed
and changed, an unchanged camera's TCP connection kept, probes answered
from the new set, Bye and Hello on the group where this host loops
multicast back), a file that cannot be served leaves the running cameras
as they were, SIGHUP without --config changes nothing, and the service
manager hears READY=1 only once the ports answer, RELOADING=1 and READY=1
around a reload and STOPPING=1 at the end, on a socket path or an abstract
name. The lines go into small TCP ends of this test that count the
connections they accept. Every process is stopped here and every wait is
bounded."""
import argparse
import os
import re
import signal
import socket
import sys
import tempfile
import threading
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from device_fixture import Lines, start, stop  # noqa: E402
from onvif_process_test import (DEVICE, PASSWORD, PTZ, USER, check, free_port,  # noqa: E402
                                move, password_file, soap)

WAIT = 20  # seconds, the bound on every wait for the process

# Pelco-D's stop frame for an address: sync, address, four zero bytes, checksum.
def stop_frame(address):
    return bytes([0xFF, address, 0, 0, 0, 0, address])


class Device:
    """A TCP end for a line: counts the connections it accepts, keeps the
    bytes each sent and knows which have been closed."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(4)
        self.line = "tcp:127.0.0.1:%d" % self.server.getsockname()[1]
        self.lock = threading.Lock()
        self.accepted, self.closed, self.bytes = 0, 0, bytearray()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            with self.lock:
                self.accepted += 1
            threading.Thread(target=self._read, args=(conn,), daemon=True).start()

    def _read(self, conn):
        with conn:
            while True:
                try:
                    data = conn.recv(4096)
                except OSError:
                    data = b""
                with self.lock:
                    if not data:
                        self.closed += 1
                        return
                    self.bytes += data

    def seen(self):
        with self.lock:
            return self.accepted, self.closed, bytes(self.bytes)

    def close(self):
        self.server.close()


def eventually(condition, what, within=WAIT):
    deadline = time.time() + within
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("not within %s s: %s" % (within, what))


class Notifications:
    """The service manager's end: an AF_UNIX datagram socket on a path or
    an abstract name; each message as its KEY=VALUE dictionary."""

    def __init__(self, tmp, abstract):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        if abstract:
            name = "kxd-onvif-test-%s" % uuid.uuid4().hex
            self.sock.bind("\0" + name)
            self.address = "@" + name
        else:
            self.address = os.path.join(tmp, "notify-%s" % uuid.uuid4().hex[:8])
            self.sock.bind(self.address)

    def next(self, within=WAIT):
        self.sock.settimeout(within)
        try:
            data = self.sock.recv(4096).decode()
        except socket.timeout:
            return None
        return dict(line.split("=", 1) for line in data.splitlines() if "=" in line)

    def none_within(self, seconds):
        got = self.next(seconds)
        check(got is None, "no message expected, got %s" % got)

    def close(self):
        self.sock.close()
        if not self.address.startswith("@") and os.path.exists(self.address):
            os.unlink(self.address)


class Onvif:
    """kxd onvif with --config FILE (or a camera's arguments), its stdout
    and stderr read by threads; stopped on leaving."""

    def __init__(self, args, argv, notify=None):
        env = dict(os.environ)
        env.pop("NOTIFY_SOCKET", None)
        if notify:
            env["NOTIFY_SOCKET"] = notify
        self.proc, self.out, self.err = start([args.kxd, "onvif"] + argv, env=env)
        self.urls = {}

    def served(self, count):
        """The first `count` "onvif NAME URL" lines still to come: {name: url}."""
        got = {}
        while len(got) < count:
            line = self.out.next(WAIT)
            check(line is not None, "no onvif line (exit %s): %s"
                  % (self.proc.poll(), "\n".join(self.err.drain())))
            word, rest = line.split(" ", 1)
            if word == "onvif":
                name, url = rest.rsplit(" ", 1)
                got[name] = url
        self.urls.update(got)
        return got

    def stderr_line(self, piece):
        """The next line of standard error holding piece."""
        seen = []
        deadline = time.time() + WAIT
        while time.time() < deadline:
            line = self.err.next(max(0.1, deadline - time.time()))
            if line is None and self.proc.poll() is not None:
                break
            if line is not None and piece in line:
                return line
            if line is not None:
                seen.append(line)
        raise AssertionError("no line with %r on standard error: %s" % (piece, seen))

    def reload(self, piece):
        """SIGHUP; the line that says how it ended, which holds piece."""
        self.proc.send_signal(signal.SIGHUP)
        return self.stderr_line(piece)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        stop(self.proc)


def answers(url):
    status, body = soap(url, DEVICE, "GetDeviceInformation", header="")
    return status == 200 and "Pelco" in body


def refused(url):
    port = int(re.search(r":(\d+)/", url).group(1))
    with socket.socket() as s:
        s.settimeout(2)
        return s.connect_ex(("127.0.0.1", port)) != 0


def write_config(path, cameras, top=""):
    """cameras: (name, address, line, port) each."""
    with open(path + ".new", "w") as f:
        f.write(top + "cameras:\n")
        for name, address, line, port in cameras:
            f.write("  - name: %s\n    directory: %s\n    model: Pelco-D\n    address: %d\n"
                    "    line: %s\n    port: %d\n" % (name, SAMPLES, address, line, port))
    os.replace(path + ".new", path)  # as an editor or a package would


PROBE = ('<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" '
         'xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing"><e:Header>'
         '<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>'
         '<a:MessageID>urn:uuid:%s</a:MessageID></e:Header><e:Body>'
         '<Probe xmlns="http://schemas.xmlsoap.org/ws/2005/04/discovery"/></e:Body></e:Envelope>')


def probed(port):
    """The device service addresses the responder on 127.0.0.1:port answers
    a probe with."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        s.settimeout(2)
        s.sendto((PROBE % uuid.uuid4()).encode(), ("127.0.0.1", port))
        found = set()
        try:
            while True:
                data = s.recv(65536).decode()
                for xaddrs in re.findall(r"<[\w:]*XAddrs>([^<]*)<", data):
                    found.update(xaddrs.split())
                s.settimeout(0.3)
        except socket.timeout:
            pass
        return found


def reload_changes_only_what_changed(args, tmp):
    """Keep (address 1) and Gone (2) share a line; Changed (3) has one of
    its own. The reload removes Gone while it moves, moves Changed to
    another line and address, adds Added, and keeps Keep as it was: its
    connection, its move, its port."""
    shared, old, new = Device(), Device(), Device()
    ports = {name: free_port() for name in ("Keep", "Gone", "Changed", "Added")}
    config = os.path.join(tmp, "reload.yaml")
    state = os.path.join(tmp, "reload-state.json")
    write_config(config, [("Keep", 1, shared.line, ports["Keep"]),
                          ("Gone", 2, shared.line, ports["Gone"]),
                          ("Changed", 3, old.line, ports["Changed"])],
                 top="state: %s\n" % os.path.join(tmp, "not-this-state.json"))
    discovery = free_port()
    argv = ["--config", config, "--state", state, "--discovery-port", str(discovery)]
    with Onvif(args, argv) as onvif:
        urls = onvif.served(3)
        check(set(urls) == {"Keep", "Gone", "Changed"}, "served at start: %s" % urls)
        check(probed(discovery) == set(urls.values()), "probes answer the cameras at start")
        ptz = {name: url.replace("device_service", "ptz_service") for name, url in urls.items()}
        for name, pan in (("Keep", "0.5"), ("Gone", "-0.5"), ("Changed", "0.3")):
            status, body = move(ptz[name], pan, "PT30S")
            check(status == 200, "%s moves: %s %s" % (name, status, body))
        eventually(lambda: shared.seen()[2].count(b"\xff") >= 2, "both moves on the shared line")
        eventually(lambda: old.seen()[2], "Changed's move on its line")
        check(shared.seen()[:2] == (1, 0) and old.seen()[:2] == (1, 0), "one connection each")

        # --state from the command line stands above the file's new state: too.
        write_config(config, [("Added", 5, shared.line, ports["Added"]),
                              ("Keep", 1, shared.line, ports["Keep"]),
                              ("Changed", 4, new.line, ports["Changed"])],
                     top="state: %s\n" % os.path.join(tmp, "nor-this-state.json"))
        summary = onvif.reload("reloaded")
        check("1 camera added, 1 removed, 1 changed, 1 unchanged" in summary
              and "every camera" not in summary, "the reload's summary: %s" % summary)
        now = onvif.served(2)
        check(set(now) == {"Added", "Changed"}, "the cameras started print their line: %s" % now)

        check(answers(now["Added"]), "Added answers GetDeviceInformation")
        check(answers(urls["Keep"]), "Keep answers on its port as before")
        check(answers(now["Changed"]) and now["Changed"] == urls["Changed"],
              "Changed answers on its port again")
        check(refused(urls["Gone"]), "Gone's port is closed")
        eventually(lambda: shared.seen()[2].endswith(stop_frame(2)), "Gone's stop frame")
        accepted, closed, sent = shared.seen()
        check((accepted, closed) == (1, 0), "the shared line's one connection is kept: "
              "%d accepted, %d closed" % (accepted, closed))
        check(stop_frame(1) not in sent, "Keep's move was left alone: %s" % sent.hex())
        eventually(lambda: old.seen()[1] == 1, "the line no camera uses any more is closed")
        check(stop_frame(3) in old.seen()[2], "Changed's move was stopped: %s" % old.seen()[2].hex())
        eventually(lambda: new.seen()[0] == 1, "the new line is opened")
        status, body = move(now["Changed"].replace("device_service", "ptz_service"), "1")
        check(status == 200, "Changed moves on its new line: %s %s" % (status, body))
        eventually(lambda: new.seen()[2][:2] == b"\xff\x04", "at its new address 4")
        check(probed(discovery) == {urls["Keep"], now["Added"], now["Changed"]},
              "probes answer the new set")
        status, body = soap(ptz["Keep"], PTZ, "GetStatus",
                            "<p:ProfileToken>profile_1</p:ProfileToken>", header="")
        check("MOVING" in body, "Keep still moves: %s" % body)
    for device in (shared, old, new):
        device.close()


GROUP = "239.255.255.250"


class GroupListener:
    """A member of the discovery group on a port of its own, on the
    interface that carries multicast; None from hearing() where this host
    does not loop multicast back."""

    def __init__(self):
        self.address = None
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as route:
                route.connect((GROUP, 3702))
                self.address = route.getsockname()[0]
        except OSError:
            return
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("", 0))
        self.port = self.sock.getsockname()[1]
        interface = socket.inet_aton(self.address)
        try:
            self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                                 socket.inet_aton(GROUP) + interface)
        except OSError:
            self.address = None
            return
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, interface)
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
        self.sock.sendto(b"ping", (GROUP, self.port))
        self.sock.settimeout(0.5)
        try:
            if self.sock.recv(64) != b"ping":
                self.address = None
        except socket.timeout:
            self.address = None

    def announcement(self):
        """The next Hello or Bye: (kind, endpoint, xaddrs)."""
        self.sock.settimeout(WAIT)
        while True:
            data = self.sock.recv(65536).decode(errors="replace")
            kind = re.search(r"discovery/(Hello|Bye)<", data)
            if kind:
                endpoint = re.search(r"<[\w:]*Address>([^<]*)<", data).group(1)
                xaddrs = re.search(r"<[\w:]*XAddrs>([^<]*)<", data)
                return kind.group(1), endpoint, xaddrs.group(1) if xaddrs else None


def reload_says_bye_and_hello(args, tmp):
    """On an interface with multicast: a reload that removes Yard and adds
    Dock says Bye for Yard and Hello for Dock, nothing for Gate; the stop
    says Bye for the two it leaves."""
    listener = GroupListener()
    if listener.address is None:
        print("    (skipped: multicast does not loop back on this host)")
        return
    line = Device()
    config = os.path.join(tmp, "announced.yaml")
    top = "user: %s\npassword-file: %s\n" % (USER, password_file(tmp))
    write_config(config, [("Gate", 1, line.line, 0), ("Yard", 2, line.line, 0)], top=top)
    argv = ["--config", config, "--listen", listener.address, "--discovery-port",
            str(listener.port)]
    with Onvif(args, argv) as onvif:
        urls = onvif.served(2)
        hellos = {}
        for _ in range(2):
            kind, endpoint, xaddrs = listener.announcement()
            check(kind == "Hello", "a Hello for each camera at start: %s" % kind)
            hellos[xaddrs] = endpoint
        check(set(hellos) == set(urls.values()), "Hellos for %s: %s" % (urls, hellos))
        write_config(config, [("Gate", 1, line.line, 0), ("Dock", 3, line.line, 0)], top=top)
        onvif.reload("reloaded")
        dock = onvif.served(1)["Dock"]
        heard = [listener.announcement() for _ in range(2)]
        check(heard[0][:2] == ("Bye", hellos[urls["Yard"]]), "Bye for Yard first: %s" % heard)
        check(heard[1][0] == "Hello" and heard[1][2] == dock, "then Hello for Dock: %s" % heard)
        onvif.proc.send_signal(signal.SIGTERM)
        byes = [listener.announcement() for _ in range(2)]
        check(sorted(b[:2] for b in byes) == sorted([("Bye", hellos[urls["Gate"]]),
                                                     ("Bye", heard[1][1])]),
              "Byes at the stop for Gate and Dock: %s" % byes)
        check(onvif.proc.wait(timeout=WAIT) == 0, "SIGTERM exits 0")
    line.close()


def a_file_that_cannot_be_served(args, tmp):
    """Each of these files is refused at SIGHUP, saying why; the camera
    running goes on as it was, and the service manager hears READY=1 with
    the refusal in STATUS."""
    line = Device()
    port = free_port()
    config = os.path.join(tmp, "refused.yaml")
    camera = ("Gate", 1, line.line, port)
    write_config(config, [camera])
    taken = socket.socket()
    taken.bind(("127.0.0.1", 0))
    taken.listen(1)
    loose = os.path.join(tmp, "loose-password")
    with open(loose, "w") as f:
        f.write(PASSWORD)
    os.chmod(loose, 0o644)
    notes = Notifications(tmp, abstract=False)
    cases = (
        ("syntax", lambda: open(config, "w").write("cameras: [\n"), "refused.yaml:2"),
        ("configProblem", lambda: write_config(config, [camera, ("Yard", 2, line.line, port)]),
         "port %d is taken by another camera" % port),
        ("unknown model", lambda: (write_config(config, [camera]), open(config, "a").write(
            "  - name: Odd\n    directory: %s\n    model: No such model\n" % SAMPLES)),
         "No such model"),
        ("port in use", lambda: write_config(config, [camera, ("Yard", 2, line.line,
                                                               taken.getsockname()[1])]),
         "camera Yard"),
        ("listen", lambda: write_config(config, [camera], top="listen: 127.0.0.2\n"),
         "listen changed (127.0.0.1 to 127.0.0.2)"),
        ("loose password", lambda: write_config(
            config, [camera], top="user: %s\npassword-file: %s\n" % (USER, loose)), loose),
        ("a FIFO", lambda: (os.unlink(config), os.mkfifo(config)), "not a regular file"),
    )
    with Onvif(args, ["--config", config, "--no-discovery"], notify=notes.address) as onvif:
        url = onvif.served(1)["Gate"]
        check(notes.next().get("READY") == "1", "READY=1 at start")
        for name, make, piece in cases:
            make()
            said = onvif.reload("reload refused")
            check(piece in said, "%s: the refusal names it: %s" % (name, said))
            check(notes.next().get("RELOADING") == "1", "%s: RELOADING=1" % name)
            ready = notes.next()
            check(ready.get("READY") == "1" and "refused" in ready.get("STATUS", ""),
                  "%s: READY=1 saying the reload was refused: %s" % (name, ready))
            check(answers(url), "%s: Gate still answers" % name)
            check(line.seen()[:2] == (1, 0), "%s: its line is as it was" % name)
        check(onvif.proc.poll() is None, "still running")
        check(PASSWORD not in "\n".join(onvif.err.drain()), "the password is never printed")
    os.unlink(config)
    taken.close()
    line.close()
    notes.close()


def readiness(args, tmp, abstract):
    """READY=1, naming the camera and our pid, once its port accepts
    connections; RELOADING=1 then READY=1 at SIGHUP; STOPPING=1 at
    SIGTERM. A start that fails sends nothing."""
    notes = Notifications(tmp, abstract)
    line = Device()
    port = free_port()
    config = os.path.join(tmp, "ready.yaml")
    write_config(config, [("Gate", 1, line.line, port)])
    with Onvif(args, ["--config", config, "--no-discovery"], notify=notes.address) as onvif:
        ready = notes.next()
        check(ready is not None and ready.get("READY") == "1", "READY=1: %s" % ready)
        onvif.served(1)
        with socket.socket() as s:
            check(s.connect_ex(("127.0.0.1", port)) == 0, "the port accepts once READY=1 came")
        # The connection is made before READY=1; this thread may count it later.
        eventually(lambda: line.seen()[0] == 1, "the line is open once READY=1 came", 5)
        check(ready.get("MAINPID") == str(onvif.proc.pid), "MAINPID: %s" % ready)
        check("Gate http://127.0.0.1:%d/onvif/device_service" % port in ready.get("STATUS", ""),
              "STATUS names the camera: %s" % ready)
        write_config(config, [("Gate", 1, line.line, port), ("Yard", 2, line.line, 0)])
        onvif.proc.send_signal(signal.SIGHUP)
        reloading = notes.next()
        check(reloading is not None and reloading.get("RELOADING") == "1"
              and reloading.get("MONOTONIC_USEC", "").isdigit(), "RELOADING=1: %s" % reloading)
        ready = notes.next()
        check(ready is not None and ready.get("READY") == "1" and "Yard" in ready["STATUS"],
              "READY=1 after the reload, naming the camera added: %s" % ready)
        check(answers(onvif.served(1)["Yard"]), "Yard answers once READY=1 came")
        onvif.proc.send_signal(signal.SIGTERM)
        check(notes.next() == {"STOPPING": "1"}, "STOPPING=1 at SIGTERM")
        check(onvif.proc.wait(timeout=WAIT) == 0, "SIGTERM exits 0")
    # Its port taken: no READY=1, exit 2.
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", port))
        taken.listen(1)
        with Onvif(args, ["--config", config, "--no-discovery"], notify=notes.address) as onvif:
            check(onvif.proc.wait(timeout=WAIT) == 2, "a port in use exits 2")
            notes.none_within(0.2)
    line.close()
    notes.close()


def readiness_on_a_path(args, tmp):
    readiness(args, tmp, abstract=False)


def readiness_on_an_abstract_name(args, tmp):
    readiness(args, tmp, abstract=True)


def hangup_without_config(args, tmp):
    """One camera from the command line: SIGHUP is one line on standard
    error, nothing is told the service manager, and the camera goes on."""
    notes = Notifications(tmp, abstract=False)
    with Onvif(args, [SAMPLES, "Pelco-D", "--no-discovery"], notify=notes.address) as onvif:
        url = onvif.served(1)["Pelco-D"]
        check(notes.next().get("READY") == "1", "READY=1 at start")
        said = onvif.reload("SIGHUP")
        check("nothing to reload" in said, "the line says so: %s" % said)
        notes.none_within(0.5)
        check(onvif.proc.poll() is None and answers(url), "still serving")
        check(onvif.err.next(0.3) is None, "one line only")
    notes.close()


def hangup_then_terminate(args, tmp):
    """SIGHUP and SIGTERM at once: a reload that started ends before the
    stop, which exits 0 after STOPPING=1."""
    notes = Notifications(tmp, abstract=False)
    line = Device()
    config = os.path.join(tmp, "both.yaml")
    write_config(config, [("Gate", 1, line.line, 0)])
    with Onvif(args, ["--config", config, "--no-discovery"], notify=notes.address) as onvif:
        onvif.served(1)
        check(notes.next().get("READY") == "1", "READY=1 at start")
        write_config(config, [("Gate", 1, line.line, 0), ("Yard", 2, line.line, 0)])
        onvif.proc.send_signal(signal.SIGHUP)
        onvif.proc.send_signal(signal.SIGTERM)
        check(onvif.proc.wait(timeout=WAIT) == 0, "exits 0")
        got = []
        while True:
            message = notes.next(0.5)
            if message is None:
                break
            got.append(message)
        kinds = [next(iter(m)) for m in got]
        check(kinds in (["STOPPING"], ["RELOADING", "READY", "STOPPING"]),
              "a whole reload or none, then the stop: %s" % got)
    line.close()
    notes.close()


SAMPLES = None


def main():
    global SAMPLES
    parser = argparse.ArgumentParser()
    parser.add_argument("--kxd", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    SAMPLES = os.path.abspath(args.samples)
    with tempfile.TemporaryDirectory() as tmp:
        try:
            for test in (reload_changes_only_what_changed, reload_says_bye_and_hello,
                         a_file_that_cannot_be_served,
                         readiness_on_a_path, readiness_on_an_abstract_name,
                         hangup_without_config, hangup_then_terminate):
                started = time.time()
                test(args, tmp)
                print("ok  %s (%.1f s)" % (test.__name__, time.time() - started))
            return 0
        except AssertionError as failure:
            print("FAILED: %s" % failure, file=sys.stderr)
            return 1


if __name__ == "__main__":
    sys.exit(main())
