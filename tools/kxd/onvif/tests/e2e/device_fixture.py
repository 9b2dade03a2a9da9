"""What the end-to-end tests with third-party clients share: a process's
output read with a deadline on every wait, and one camera served by
`kxd onvif` (with a user) whose line goes into `kxd simulate`, so that a
test sees both the request log and the frames the device decoded."""
import ctypes
import json
import os
import queue
import re
import signal
import socket
import subprocess
import threading
import time

USER = "admin"
PASSWORD = "e2e-Secret"
ADDRESS = 1
STREAM = "rtsp://127.0.0.1:8554/cam"
PR_SET_PDEATHSIG = 1  # <linux/prctl.h>


class Failure(Exception):
    pass


class Lines:
    """A process's output, read by a thread so that a full pipe never
    stalls the process and every wait for a line has a deadline."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        self.seen = []
        thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        thread.start()

    def _read(self, stream):
        for raw in stream:
            self.lines.put(raw.decode(errors="replace").rstrip("\n"))
        self.lines.put(None)

    def next(self, timeout):
        """The next line, or None when the stream ended or time ran out."""
        try:
            line = self.lines.get(timeout=timeout)
        except queue.Empty:
            return None
        if line is not None:
            self.seen.append(line)
        return line

    def drain(self):
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return self.seen
            if line is None:
                return self.seen
            self.seen.append(line)


def _end_with_parent():
    """In the child: SIGTERM when the test's process ends, however it ends
    (ctest's timeout kills it), so that no server outlives the test."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start(command, env=None):
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                            preexec_fn=_end_with_parent)
    return proc, Lines(proc.stdout), Lines(proc.stderr)


def stop(proc):
    """SIGTERM, then SIGKILL after 10 s; the exit code."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=10)
    return proc.returncode


def first_line(name, proc, out, err, timeout):
    line = out.next(timeout)
    if line is None:
        time.sleep(0.2)
        raise Failure("%s printed no first line within %s s (exit code %s)\n%s"
                      % (name, timeout, proc.poll(), "\n".join(err.drain())))
    return line


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def require_onvif_command(kxd):
    """A clear failure when this kxd has no onvif command."""
    listing = subprocess.run([kxd, "--help"], capture_output=True, timeout=20).stdout.decode()
    if not re.search(r"^\s+onvif\s", listing, re.M):
        raise Failure("%s has no 'onvif' command: this test drives 'kxd onvif', which is not built" % kxd)


def client_env():
    """The environment for kxd_onvif_client. In the sanitizer build it is
    instrumented too, and the third-party client library leaks what it
    parses: that is not ours to find, so leak checking is off for it."""
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    return env


def write_password(work):
    path = os.path.join(work, "password")
    with open(os.open(path, os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
        out.write(PASSWORD + "\n")
    os.chmod(path, 0o600)
    return path


class Camera:
    """kxd simulate on a TCP line, and kxd onvif in front of it for the
    Pelco-D camera at ADDRESS, with USER's login and the request log as
    JSON. `listen`, `discovery` and `stream` are kxd onvif's --listen,
    --discovery-port (None: --no-discovery) and --stream (None: none).
    Stopped, both of them, on leaving."""

    def __init__(self, kxd, samples, work, listen="127.0.0.1", discovery=None, stream=STREAM):
        self.kxd, self.samples, self.work = kxd, samples, work
        self.listen, self.discovery, self.stream = listen, discovery, stream
        self.procs = []

    def __enter__(self):
        require_onvif_command(self.kxd)
        self.password_file = write_password(self.work)
        self.simulate = start([self.kxd, "simulate", self.samples, "Pelco-D", "--line", "tcp:0",
                               "--json", "--timeout", "140"])
        self.procs.append(self.simulate[0])
        listening = json.loads(first_line("kxd simulate", *self.simulate, timeout=20))["listening"]
        port = listening.rsplit(":", 1)[1]
        discovery = (["--no-discovery"] if self.discovery is None else
                     ["--discovery-port", str(self.discovery)])
        self.onvif = start([self.kxd, "onvif", self.samples, "--model", "Pelco-D", "--address",
                            str(ADDRESS), "--line", "tcp:127.0.0.1:%s" % port, "--port", "0",
                            "--listen", self.listen, "--user", USER, "--password-file",
                            self.password_file, "--state", os.path.join(self.work, "presets.state"),
                            "--json"] + discovery + (["--stream", self.stream] if self.stream else []))
        self.procs.append(self.onvif[0])
        line = first_line("kxd onvif", *self.onvif, timeout=20)
        match = re.fullmatch(r"onvif (.+) (http://[^ ]+/onvif/device_service)", line)
        if not match:
            raise Failure("kxd onvif's first line %r is not 'onvif NAME http://HOST:PORT/onvif/device_service'"
                          % line)
        self.name, self.url = match.groups()
        self.host, self.port = re.match(r"http://([^:/]+):(\d+)/", self.url).groups()
        return self

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            stop(proc)

    def service(self, name):
        """The address of one service, e.g. service("ptz")."""
        return self.url.replace("device_service", "%s_service" % name)

    def frames(self, count=0, timeout=10):
        """Every frame the device decoded, as simulate's JSON objects, once
        at least `count` are in (or the time is up); then 0.3 s more, so
        that a frame too many comes in now, not after the check."""
        deadline = time.time() + timeout
        while time.time() < deadline and len(self.simulate[1].drain()) - 1 < count:
            time.sleep(0.05)
        time.sleep(0.3)
        return [json.loads(line) for line in self.simulate[1].drain()[1:]]

    def calls(self, count=0, timeout=10):
        """(address, call) for each decoded frame, as frames() waits."""
        return [(f.get("address"), f.get("call") or f.get("status"))
                for f in self.frames(count, timeout)]

    def log(self):
        """kxd onvif's request log so far: one dict per request handled."""
        entries = []
        for line in self.onvif[1].drain()[1:]:
            try:
                entries.append(json.loads(line))
            except ValueError:
                entries.append({"operation": "?", "result": line})
        return entries

    def errors(self):
        return "\n".join(self.onvif[2].drain())

    def show(self, who="kxd onvif"):
        """Prints what kxd onvif logged and what the line carried, for people."""
        for entry in self.log():
            print("%s: %s  %s  %s  %s" % (who, entry.get("client") or "-", entry.get("operation"),
                                          entry.get("driver") or "-", entry.get("result")))
        for frame in self.frames():
            print("line: %.3f s  %s  %s" % (frame.get("time", 0), frame.get("hex"),
                                            frame.get("meaning") or frame.get("status")))

    def stop_onvif(self):
        """SIGTERM to kxd onvif, which must exit 0."""
        status = stop(self.onvif[0])
        if status != 0:
            raise Failure("kxd onvif exited %s on SIGTERM, expected 0\n%s" % (status, self.errors()))
