#!/usr/bin/env python3
"""The Debian packages on a fresh Debian 12, as a site gets them: a minimal
root made with debootstrap and booted with systemd-nspawn (systemd as its
init, the machine's network shared), where apt-get installs the packages
and their dependencies from Debian's archive. Then the steps
docs/deploy.md gives: the installed kxd lists the installed descriptors,
the shipped configuration names one camera whose line goes into kxd
simulate, the service is enabled and started, a third-party ONVIF client
finds the camera by discovery and drives it, a second camera is added with
systemctl reload, the service stops; then removal and purge, after which
nothing of ours is left. Needs root. Every wait is bounded; the booted root
is powered off however the test ends."""
import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import time

MACHINE = "kxd-package-test"
USER = "admin"
PASSWORD = "package-Secret"
PACKAGES = ["kxd", "libkxdll-dev", "libkxdll0"]
PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
CONFIG = "/etc/kxd/onvif.yaml"
DESCRIPTORS = "/usr/share/kxdll/descriptors"
# The ports the shipped configuration gives its camera, and the second one's.
FIRST_PORT = 8081
SECOND_PORT = 8082
DISCOVERY_PORT = 3702
# What systemd-analyze security may say of the unit at worst.
EXPOSURE_RATINGS = ["PERFECT", "SAFE", "OK"]


class Failure(Exception):
    pass


def say(text):
    print("package test: " + text, flush=True)


class Root:
    """A debootstrapped Debian 12 root booted with systemd-nspawn."""

    def __init__(self, path, log):
        self.path = path
        self.log = log
        self.nspawn = None
        self.init = None

    def make(self, mirror):
        if os.path.exists(self.path):
            shutil.rmtree(self.path)
        say("debootstrap bookworm (minbase, systemd) into " + self.path)
        started = time.monotonic()
        with open(self.log, "w") as log:
            done = subprocess.run(["debootstrap", "--variant=minbase",
                                   "--include=systemd,systemd-sysv,dbus", "bookworm", self.path,
                                   mirror], stdout=log, stderr=subprocess.STDOUT, timeout=900)
        if done.returncode != 0:
            raise Failure("debootstrap failed (%s)" % self.log)
        say("root made in %.0f s" % (time.monotonic() - started))

    def boot(self):
        log = open(self.log, "a")
        self.nspawn = subprocess.Popen(
            ["systemd-nspawn", "-D", self.path, "--boot", "--register=no", "--keep-unit",
             "-M", MACHINE], stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            self.init = self._init_pid()
            if self.init:
                state = self.run(["systemctl", "is-system-running"], check=False).stdout.strip()
                if state in ("running", "degraded"):
                    say("root booted: systemd says " + state)
                    return
            if self.nspawn.poll() is not None:
                raise Failure("systemd-nspawn ended (%s)" % self.log)
            time.sleep(0.5)
        raise Failure("the root's systemd did not finish starting within 60 s (%s)" % self.log)

    def _init_pid(self):
        """The root's init: systemd, a descendant of systemd-nspawn."""
        pending = [self.nspawn.pid]
        while pending:
            pid = pending.pop()
            try:
                with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                    children = [int(c) for c in f.read().split()]
            except OSError:
                continue
            for child in children:
                try:
                    with open("/proc/%d/comm" % child) as f:
                        if f.read().strip() == "systemd":
                            return child
                except OSError:
                    pass
                pending.append(child)
        return None

    def run(self, command, check=True, timeout=120, input=None):
        """A command inside the root, with a clean environment."""
        full = ["nsenter", "-t", str(self.init), "-m", "-u", "-i", "-p", "--", "env", "-i",
                "PATH=" + PATH, "LANG=C.UTF-8", "DEBIAN_FRONTEND=noninteractive", "HOME=/root"]
        done = subprocess.run(full + command, capture_output=True, text=True, timeout=timeout,
                              input=input)
        if check and done.returncode != 0:
            raise Failure("in the root: %s: exit %d\n%s%s" % (" ".join(command), done.returncode,
                                                             done.stdout, done.stderr))
        return done

    def write(self, path, text):
        self.run(["sh", "-c", 'cat > "$0"', path], input=text)

    def power_off(self):
        if not self.nspawn or self.nspawn.poll() is not None:
            return
        if self.init:
            self.run(["systemctl", "poweroff"], check=False, timeout=30)
        try:
            self.nspawn.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.nspawn.kill()
            self.nspawn.wait()


def soap_time(port):
    """GetSystemDateAndTime, which answers before login: the HTTP status."""
    body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope">'
            '<s:Body><GetSystemDateAndTime xmlns="http://www.onvif.org/ver10/device/wsdl"/>'
            '</s:Body></s:Envelope>')
    request = ("POST /onvif/device_service HTTP/1.1\r\nHost: 127.0.0.1\r\n"
               "Content-Type: application/soap+xml\r\nContent-Length: %d\r\n"
               "Connection: close\r\n\r\n%s" % (len(body), body))
    with socket.create_connection(("127.0.0.1", port), timeout=5) as s:
        s.sendall(request.encode())
        answer = b""
        while True:
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    status = answer.split(b"\r\n", 1)[0].decode(errors="replace")
    return status


def port_in_use(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return True
    return False


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return
        time.sleep(0.2)
    raise Failure("%s: not within %d s" % (what, seconds))


def answers(port):
    try:
        return soap_time(port).startswith("HTTP/1.1 200")
    except OSError:
        return False


def drive(client, port, password_file, discovery=True):
    """The libonvif client's whole session on one camera (a unicast probe
    first, with discovery): its steps' lines."""
    url = "http://127.0.0.1:%d/onvif/device_service" % port
    probe = ["--discovery-port", str(DISCOVERY_PORT)] if discovery else []
    done = subprocess.run([client, url] + probe + ["--user", USER, "--password-file",
                                                   password_file, "--timeout", "10"],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise Failure("the ONVIF client on port %d: exit %d\n%s%s" % (port, done.returncode,
                                                                      done.stdout, done.stderr))
    return done.stdout.splitlines()


def journal(root, unit):
    return root.run(["journalctl", "-u", unit, "-o", "cat", "--no-pager"]).stdout


def install(root, debs):
    root.run(["mkdir", "-p", "/root/debs"])
    for deb in debs:
        shutil.copy(deb, os.path.join(root.path, "root/debs"))
    say("apt-get install " + " ".join(os.path.basename(d) for d in debs))
    root.run(["apt-get", "update", "-qq"], timeout=300)
    names = ["./debs/" + os.path.basename(d) for d in debs]
    root.run(["sh", "-c", "cd /root && apt-get install -y -qq " + " ".join(names)], timeout=600)
    listed = {}
    for deb in debs:
        contents = subprocess.run(["dpkg-deb", "-c", deb], capture_output=True, text=True,
                                  check=True).stdout
        for line in contents.splitlines():
            path = line.split(None, 5)[5].split(" -> ")[0].lstrip(".")
            listed[path.rstrip("/") or "/"] = line.startswith("d")
    return listed


def check_installed(root):
    user = root.run(["getent", "passwd", "kxd"], check=False).stdout.strip()
    if not user:
        raise Failure("no user kxd after install")
    fields = user.split(":")
    if fields[5] != "/var/lib/kxd" or not fields[6].endswith("nologin"):
        raise Failure("user kxd: home %s, shell %s" % (fields[5], fields[6]))
    if not root.run(["getent", "group", "kxd"], check=False).stdout.strip():
        raise Failure("no group kxd after install")
    owner = root.run(["stat", "-c", "%U:%G", "/var/lib/kxd"]).stdout.strip()
    if owner != "kxd:kxd":
        raise Failure("/var/lib/kxd belongs to " + owner)
    for state, expected in (("is-enabled", "disabled"), ("is-active", "inactive")):
        got = root.run(["systemctl", state, "kxd-onvif"], check=False).stdout.strip()
        if got != expected:
            raise Failure("kxd-onvif after install: %s says %s, not %s" % (state, got, expected))
    say("user and group kxd made; the service is installed disabled and not running")

    models = root.run(["kxd", "models"]).stdout
    if "Pelco-D" not in models:
        raise Failure("kxd models (the installed descriptors) lists no Pelco-D:\n" + models)
    say("kxd models, no directory given: %d models" % len(models.strip().splitlines()))
    for page in ("kxd.1.gz", "kxd-onvif.1.gz"):
        root.run(["test", "-f", "/usr/share/man/man1/" + page])

    verify = root.run(["systemd-analyze", "verify", "--man=no", "kxd-onvif.service"], check=False)
    if verify.returncode != 0 or verify.stdout.strip() or verify.stderr.strip():
        raise Failure("systemd-analyze verify kxd-onvif.service:\n" + verify.stdout + verify.stderr)
    security = root.run(["systemd-analyze", "security", "--no-pager", "kxd-onvif.service"],
                        check=False).stdout
    level = re.search(r"Overall exposure level for kxd-onvif.service: ([0-9.]+) (\w+)", security)
    if not level or level.group(2) not in EXPOSURE_RATINGS:
        raise Failure("systemd-analyze security:\n" + security[-2000:])
    say("systemd-analyze verify: clean; security: exposure %s %s" % level.groups())


def configure(root, line_port):
    """The shipped configuration, as docs/deploy.md edits it: the camera's
    line, and the login it needs."""
    shipped = root.run(["cat", CONFIG]).stdout
    if "line: serial:/dev/ttyUSB0" not in shipped:
        raise Failure(CONFIG + " does not name the serial line docs/deploy.md edits")
    edited = shipped.replace("line: serial:/dev/ttyUSB0", "line: tcp:127.0.0.1:%d" % line_port, 1)
    edited = edited.replace("# user: admin", "user: " + USER, 1)
    edited = edited.replace("# password-file:", "password-file:", 1)
    edited = edited.replace("# stream: rtsp://", "stream: rtsp://", 1)
    if "user: " + USER not in edited or "\npassword-file: /etc/kxd/onvif.password" not in edited \
            or "    stream: rtsp://" not in edited:
        raise Failure(CONFIG + " has no commented user, password-file and stream to turn on")
    root.write(CONFIG, edited)
    root.run(["install", "-o", "kxd", "-g", "kxd", "-m", "600", "/dev/null",
              "/etc/kxd/onvif.password"])
    root.write("/etc/kxd/onvif.password", PASSWORD + "\n")
    return edited


def second_camera(config, line_port):
    return config + ("  - name: Dome 2\n    directory: %s\n    model: Pelco-D\n    address: 2\n"
                     "    line: tcp:127.0.0.1:%d\n    port: %d\n    stream: rtsp://192.0.2.21/stream1\n" %
                     (DESCRIPTORS, line_port, SECOND_PORT))


def simulated_frames(root, address):
    lines = journal(root, "kxd-simulate").splitlines()
    # "ptz 50 0 0 @1: move ..." and "ptz 0 0 0 @1 (also exec 32 0, ...): stop"
    at = re.compile(r"@%d[: ]" % address)
    return [l for l in lines if at.search(l)]


def serve_and_drive(root, client, password_file):
    line_port = free_port()
    root.run(["systemd-run", "--unit", "kxd-simulate", "kxd", "simulate", DESCRIPTORS, "Pelco-D",
              "--line", "tcp:%d" % line_port])
    wait_for("kxd simulate listening",
             lambda: "listening tcp:127.0.0.1:%d" % line_port in journal(root, "kxd-simulate"), 15)
    config = configure(root, line_port)

    # The password file's rules hold under the service: one its group can
    # read is refused, the start fails and the journal names the file.
    root.run(["chmod", "640", "/etc/kxd/onvif.password"])
    if root.run(["systemctl", "start", "kxd-onvif"], check=False, timeout=60).returncode == 0:
        raise Failure("kxd-onvif started with a password file its group can read")
    if "/etc/kxd/onvif.password" not in journal(root, "kxd-onvif"):
        raise Failure("the journal does not name the refused password file:\n" +
                      journal(root, "kxd-onvif"))
    state = root.run(["systemctl", "is-active", "kxd-onvif"], check=False).stdout.strip()
    if state != "failed":
        raise Failure("after a configuration error the service is %s, not failed" % state)
    root.run(["chmod", "600", "/etc/kxd/onvif.password"])
    say("a password file its group can read: the start failed, named the file, no restart")

    # systemctl start returns once the service said it is ready: its port
    # must answer at once.
    root.run(["systemctl", "enable", "--now", "kxd-onvif"], timeout=60)
    status = soap_time(FIRST_PORT)
    if not status.startswith("HTTP/1.1 200"):
        raise Failure("right after systemctl start, GetSystemDateAndTime got " + status)
    owner = root.run(["ps", "-o", "user=", "-p",
                      root.run(["systemctl", "show", "-p", "MainPID", "--value",
                                "kxd-onvif"]).stdout.strip()], check=False).stdout.strip()
    say("kxd-onvif started and ready (its port answered at once); main process user: %s" %
        (owner or "?"))
    steps = drive(client, FIRST_PORT, password_file)
    if not any('"discovery"' in s for s in steps):
        raise Failure("the client's steps have no discovery:\n" + "\n".join(steps))
    # The journal takes what a service prints a moment later.
    moved = lambda frames: any("move" in f for f in frames) and any("stop" in f for f in frames)
    wait_for("the simulated camera decoding a move and a stop at address 1",
             lambda: moved(simulated_frames(root, 1)), 15)
    frames = simulated_frames(root, 1)
    say("libonvif client: discovery, login, move, stop, presets; the device decoded %d frames "
        "at address 1" % len(frames))
    wait_for("the journal's request log of Dome 1",
             lambda: "Dome 1  ContinuousMove" in journal(root, "kxd-onvif"), 15)

    pid = root.run(["systemctl", "show", "-p", "MainPID", "--value", "kxd-onvif"]).stdout.strip()
    root.write(CONFIG, second_camera(config, line_port))
    root.run(["systemctl", "reload", "kxd-onvif"], timeout=60)
    wait_for("Dome 2 answering after systemctl reload", lambda: answers(SECOND_PORT), 20)
    after = root.run(["systemctl", "show", "-p", "MainPID", "--value", "kxd-onvif"]).stdout.strip()
    if after != pid:
        raise Failure("systemctl reload restarted the process (%s, then %s)" % (pid, after))
    if not answers(FIRST_PORT):
        raise Failure("Dome 1 stopped answering after the reload")
    # Two cameras answer the probe now: the client's one-match probe is for one.
    drive(client, SECOND_PORT, password_file, discovery=False)
    wait_for("the simulated camera decoding frames at address 2 after the reload",
             lambda: simulated_frames(root, 2), 15)
    say("systemctl reload: Dome 2 served in the same process, Dome 1 kept answering")

    root.run(["systemctl", "stop", "kxd-onvif"], timeout=60)
    wait_for("ports closed after systemctl stop",
             lambda: not answers(FIRST_PORT) and not answers(SECOND_PORT), 10)
    root.run(["systemctl", "stop", "kxd-simulate"], check=False)
    say("systemctl stop: both cameras' ports closed")


def remove_and_purge(root, listed):
    root.run(["apt-get", "remove", "-y", "-qq"] + PACKAGES, timeout=300)
    if not root.run(["test", "-f", CONFIG], check=False).returncode == 0:
        raise Failure("apt-get remove took the configuration (only purge may)")
    # What remove leaves for purge: kxd's configuration, the library's
    # maintainer scripts; the development files go whole.
    status = root.run(["dpkg-query", "-W", "-f", "${Package} ${db:Status-Abbrev}\\n"]).stdout
    kept = [l.split()[0] for l in status.splitlines() if l.split()[0] in PACKAGES]
    if "kxd" not in kept:
        raise Failure("after remove dpkg no longer knows kxd: its configuration went with it")
    root.run(["apt-get", "purge", "-y", "-qq"] + kept, timeout=300)
    left = []
    for path, is_dir in sorted(listed.items()):
        if is_dir:
            continue
        if root.run(["test", "-e", path], check=False).returncode == 0 or \
                root.run(["test", "-L", path], check=False).returncode == 0:
            left.append(path)
    for path in ("/etc/kxd", "/var/lib/kxd", "/usr/share/kxdll", "/usr/share/doc/kxd",
                 "/etc/systemd/system/multi-user.target.wants/kxd-onvif.service"):
        if root.run(["test", "-e", path], check=False).returncode == 0:
            left.append(path)
    found = root.run(["sh", "-c", "find /etc /var/lib /lib/systemd /usr -name '*kxd*' "
                      "-not -path '/usr/share/doc/*' 2>/dev/null"], check=False).stdout.split()
    left += [f for f in found if f not in left]
    for db, name in (("passwd", "kxd"), ("group", "kxd")):
        if root.run(["getent", db, name], check=False).stdout.strip():
            left.append("%s entry %s" % (db, name))
    dpkg = root.run(["dpkg-query", "-W", "-f", "${Package} ${Status}\\n"]).stdout
    left += [l for l in dpkg.splitlines() if l.split()[0] in PACKAGES]
    if left:
        raise Failure("left after purge:\n  " + "\n  ".join(left))
    say("removed, then purged: nothing of ours is left")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--packages", required=True, help="the folder holding the .deb files")
    parser.add_argument("--root", required=True, help="where to make the throwaway root")
    parser.add_argument("--client", required=True, help="kxd_onvif_client (libonvif)")
    parser.add_argument("--mirror", default="http://deb.debian.org/debian")
    parser.add_argument("--keep", action="store_true", help="leave the root in place")
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("package test: needs root (debootstrap, systemd-nspawn)", file=sys.stderr)
        return 2
    debs = sorted(os.path.join(args.packages, f) for f in os.listdir(args.packages)
                  if f.endswith(".deb") and "dbgsym" not in f)
    if len(debs) != len(PACKAGES):
        print("package test: expected %d packages in %s, found %s" % (len(PACKAGES), args.packages,
                                                                    debs), file=sys.stderr)
        return 2
    for port in (FIRST_PORT, SECOND_PORT):
        if port_in_use(port):
            print("package test: port %d is in use on this machine" % port, file=sys.stderr)
            return 2
    password_file = os.path.join(os.path.abspath(args.root) + "-password")
    with open(os.open(password_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        f.write(PASSWORD + "\n")
    root = Root(os.path.abspath(args.root), os.path.abspath(args.root) + ".log")
    started = time.monotonic()
    try:
        root.make(args.mirror)
        root.boot()
        listed = install(root, debs)
        check_installed(root)
        serve_and_drive(root, os.path.abspath(args.client), password_file)
        remove_and_purge(root, listed)
    except (Failure, subprocess.TimeoutExpired, OSError) as e:
        print("package test: FAILED: %s" % e, file=sys.stderr)
        if root.init:
            for unit in ("kxd-onvif", "kxd-simulate"):
                print("--- journal of %s ---" % unit, file=sys.stderr)
                print(root.run(["journalctl", "-u", unit, "-o", "cat", "--no-pager"],
                               check=False).stdout[-4000:], file=sys.stderr)
        return 1
    finally:
        root.power_off()
        os.unlink(password_file)
        if not args.keep and os.path.exists(root.path):
            shutil.rmtree(root.path)
    say("passed in %.0f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
