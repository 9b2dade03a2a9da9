#!/usr/bin/env python3
"""Writes the fixtures beside this file: what libonvif sends for each call
that kxd_onvif_client makes, one file per operation. A canned device on
loopback (the smallest answers libonvif reads, listed in ANSWERS) records
each request; the requests are then made reproducible: the probe's MessageID
fixed, and the WS-Security header signed again with a fixed nonce per
operation and a fixed Created, for the user and password below.

  capture.py --client build/tools/kxd/onvif/tests/e2e/kxd_onvif_client"""
import argparse
import base64
import hashlib
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

USER = "admin"
PASSWORD = "fixture-password"
CREATED = "2025-01-01T00:00:00.000Z"
MESSAGE_ID = "urn:uuid:00000000-0000-4000-8000-000000000001"
NAMESPACES = ('xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
              'xmlns:ter="http://www.onvif.org/ver10/error" '
              'xmlns:tt="http://www.onvif.org/ver10/schema" '
              'xmlns:tds="http://www.onvif.org/ver10/device/wsdl" '
              'xmlns:trt="http://www.onvif.org/ver10/media/wsdl" '
              'xmlns:tptz="http://www.onvif.org/ver20/ptz/wsdl"')
# Every element libonvif reads from each answer, and nothing else.
ANSWERS = {
    "GetSystemDateAndTime":
        "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
        "<tt:DateTimeType>NTP</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings>"
        "<tt:TimeZone><tt:TZ>UTC0</tt:TZ></tt:TimeZone><tt:UTCDateTime>"
        "<tt:Time><tt:Hour>{H}</tt:Hour><tt:Minute>{M}</tt:Minute><tt:Second>{S}</tt:Second></tt:Time>"
        "<tt:Date><tt:Year>{Y}</tt:Year><tt:Month>{m}</tt:Month><tt:Day>{d}</tt:Day></tt:Date>"
        "</tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>",
    "GetDeviceInformation":
        "<tds:GetDeviceInformationResponse><tds:SerialNumber>0001</tds:SerialNumber>"
        "</tds:GetDeviceInformationResponse>",
    "GetCapabilities":
        "<tds:GetCapabilitiesResponse><tds:Capabilities>"
        "<tt:Imaging><tt:XAddr>{base}/onvif/imaging_service</tt:XAddr></tt:Imaging>"
        "<tt:Media><tt:XAddr>{base}/onvif/media_service</tt:XAddr></tt:Media>"
        "<tt:PTZ><tt:XAddr>{base}/onvif/ptz_service</tt:XAddr></tt:PTZ>"
        "</tds:Capabilities></tds:GetCapabilitiesResponse>",
    "GetProfiles": '<trt:GetProfilesResponse><trt:Profiles token="profile"/></trt:GetProfilesResponse>',
    "GetProfile":
        '<trt:GetProfileResponse><trt:Profile token="profile">'
        "<tt:VideoSourceConfiguration><tt:SourceToken>source</tt:SourceToken></tt:VideoSourceConfiguration>"
        "</trt:Profile></trt:GetProfileResponse>",
    "ContinuousMove": "<tptz:ContinuousMoveResponse/>",
    "Stop": "<tptz:StopResponse/>",
    "SetPreset": "<tptz:SetPresetResponse><tptz:PresetToken>{token}</tptz:PresetToken></tptz:SetPresetResponse>",
    "GotoPreset": "<tptz:GotoPresetResponse/>",
    "GetStreamUri":
        "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>rtsp://127.0.0.1:8554/cam</tt:Uri>"
        "</trt:MediaUri></trt:GetStreamUriResponse>",
}


def envelope(body):
    return '<?xml version="1.0" encoding="UTF-8"?><s:Envelope %s><s:Body>%s</s:Body></s:Envelope>' % (
        NAMESPACES, body)


def probe_matches(probe, base):
    relates = re.search(rb"MessageID>([^<]+)<", probe).group(1).decode()
    return (
        '<?xml version="1.0" encoding="UTF-8"?><s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
        'xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/addressing" '
        'xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" '
        'xmlns:dn="http://www.onvif.org/ver10/network/wsdl"><s:Header><a:RelatesTo>%s</a:RelatesTo></s:Header>'
        "<s:Body><d:ProbeMatches><d:ProbeMatch><d:Types>dn:NetworkVideoTransmitter</d:Types>"
        "<d:Scopes>onvif://www.onvif.org/name/Capture onvif://www.onvif.org/hardware/Canned</d:Scopes>"
        "<d:XAddrs>%s/onvif/device_service</d:XAddrs></d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>"
        % (relates, base)).encode()


class CannedDevice:
    def __init__(self):
        self.requests = []  # (operation, bytes) in arrival order
        self.http = socket.socket()
        self.http.bind(("127.0.0.1", 0))
        self.http.listen(8)
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(("127.0.0.1", 0))
        self.base = "http://127.0.0.1:%d" % self.http.getsockname()[1]
        self.discovery_port = self.udp.getsockname()[1]
        threading.Thread(target=self._serve_http, daemon=True).start()
        threading.Thread(target=self._serve_udp, daemon=True).start()

    def _serve_udp(self):
        while True:
            probe, peer = self.udp.recvfrom(65535)
            self.requests.append(("Probe", probe))
            self.udp.sendto(probe_matches(probe, self.base), peer)

    def _serve_http(self):
        while True:
            connection, _ = self.http.accept()
            with connection:
                connection.settimeout(10)
                self._answer(connection)

    def _answer(self, connection):
        data = b""
        while b"\r\n\r\n" not in data:
            data += connection.recv(65536)
        head, _, body = data.partition(b"\r\n\r\n")
        length = int(re.search(rb"\r\nContent-Length: *(\d+)", head).group(1))
        while len(body) < length:
            body += connection.recv(65536)
        operation = re.search(rb"<(?:[\w-]+:)?Body[^>]*><(?:[\w-]+:)?(\w+)", body).group(1).decode()
        self.requests.append((operation, head + b"\r\n\r\n" + body))
        now = time.gmtime()
        token = re.search(rb"PresetToken>([^<]*)<", body)
        answer = envelope(ANSWERS[operation].format(
            base=self.base, token=token.group(1).decode() if token else "",
            H=now.tm_hour, M=now.tm_min, S=now.tm_sec, Y=now.tm_year, m=now.tm_mon, d=now.tm_mday)).encode()
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                           b"Content-Length: %d\r\n\r\n" % len(answer) + answer)


def signed_again(operation, request):
    """The same request, its UsernameToken signed with a fixed nonce and
    Created, and its Content-Length made right again."""
    head, _, body = request.partition(b"\r\n\r\n")
    text = body.decode()
    if "PasswordDigest" in text:
        nonce = hashlib.sha1(("nonce " + operation).encode()).digest()
        digest = hashlib.sha1(nonce + CREATED.encode() + PASSWORD.encode()).digest()
        text = re.sub(r"(#Base64Binary\">)[^<]*", r"\g<1>" + base64.b64encode(nonce).decode(), text)
        text = re.sub(r"(<wsu:Created>)[^<]*", r"\g<1>" + CREATED, text)
        text = re.sub(r"(#PasswordDigest\">)[^<]*", r"\g<1>" + base64.b64encode(digest).decode(), text)
    body = text.encode()
    head = re.sub(rb"Content-Length: \d+", b"Content-Length: %d" % len(body), head)
    return head + b"\r\n\r\n" + body


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True, help="kxd_onvif_client")
    parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    args = parser.parse_args()
    device = CannedDevice()
    with tempfile.TemporaryDirectory() as work:
        password_file = os.path.join(work, "password")
        with open(os.open(password_file, os.O_WRONLY | os.O_CREAT, 0o600), "w") as out:
            out.write(PASSWORD + "\n")
        done = subprocess.run([args.client, device.base + "/onvif/device_service", "--discovery-port",
                               str(device.discovery_port), "--user", USER, "--password-file", password_file],
                              capture_output=True, timeout=90)
    sys.stdout.write(done.stdout.decode())
    if done.returncode != 0:
        sys.stderr.write("capture: kxd_onvif_client failed against the canned device\n" + done.stderr.decode())
        return 1
    written = set()
    for operation, request in device.requests:
        if operation in written:
            continue  # the first of each: SetPreset and GotoPreset for token 4
        written.add(operation)
        if operation == "Probe":
            name, data = "Probe.xml", re.sub(rb"(<a:MessageID>)[^<]*", rb"\g<1>" + MESSAGE_ID.encode(), request)
        else:
            name, data = operation + ".http", signed_again(operation, request)
        with open(os.path.join(args.out, name), "wb") as out:
            out.write(data)
        print("capture: wrote %s" % name)
    return 0


if __name__ == "__main__":
    sys.exit(main())
