#!/usr/bin/env python3
# kxd drive on a visca-ip line into a small fake camera (a UDP socket here):
# RESET first, each command in its header, the camera's replies printed
# after the frame, an error reply on standard error with exit code 1.
import argparse
import socket
import subprocess
import sys
import threading


def camera(sock, refused, seen):
    """Acknowledges RESET; answers each command with ACK and completion,
    the one whose payload is `refused` with "not executable"."""
    sock.settimeout(10)
    while True:
        try:
            data, peer = sock.recvfrom(64)
        except (socket.timeout, OSError):
            return
        seen.append(data)
        kind, sequence, payload = data[0:2], data[4:8], data[8:]
        if kind == b"\x02\x00":
            sock.sendto(b"\x02\x01\x00\x01" + sequence + b"\x01", peer)
        elif payload == refused:
            sock.sendto(b"\x01\x11\x00\x04" + sequence + b"\x90\x61\x41\xff", peer)
        else:
            sock.sendto(b"\x01\x11\x00\x03" + sequence + b"\x90\x41\xff", peer)
            sock.sendto(b"\x01\x11\x00\x03" + sequence + b"\x90\x51\xff", peer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kxd", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()

    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    seen = []
    refused = bytes.fromhex("81 01 04 38 02 FF")  # exec 33 at address 1
    thread = threading.Thread(target=camera, args=(sock, refused, seen), daemon=True)
    thread.start()
    line = "visca-ip:127.0.0.1:%d" % sock.getsockname()[1]
    run = subprocess.run([args.kxd, "drive", args.samples, "visca", "--line", line,
                          "--address", "1"], input="exec 32\nexec 33\nexec 32\n",
                         capture_output=True, text=True, timeout=60)
    sock.close()
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    out = run.stdout.splitlines()
    check(out == ["exec 32  81 01 06 01 01 01 03 03 FF",
                  "reply 90 41 FF (acknowledged)",
                  "reply 90 51 FF (completed)",
                  "exec 33  81 01 04 38 02 FF",
                  "exec 32  81 01 06 01 01 01 03 03 FF",
                  "reply 90 41 FF (acknowledged)",
                  "reply 90 51 FF (completed)"], "standard output: %r" % out)
    check("command not executable (90 61 41 FF) in answer to 81 01 04 38 02 FF" in run.stderr,
          "standard error: %r" % run.stderr)
    check(run.returncode == 1, "exit code %d, want 1" % run.returncode)
    check(len(seen) == 4 and seen[0] == bytes.fromhex("02 00 00 01 00 00 00 00 01"),
          "the camera saw %r, RESET first" % [d.hex() for d in seen])
    check([d[4:8] for d in seen[1:]] == [bytes([0, 0, 0, n]) for n in range(3)],
          "sequence numbers %r" % [d[4:8].hex() for d in seen[1:]])
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print("drive -> visca-ip camera: RESET, 3 commands, replies and the error reply shown")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
