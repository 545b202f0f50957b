#!/usr/bin/env python3
"""A stand-in for the catalogue service and the firmware hosts, for runs of the real
application inside a network namespace whose /etc/hosts names those hosts 127.0.0.1.

  server.py <port> <cert.pem> <key.pem> <firmware file> <identifier> <version> <build> <log>
            [--rate BYTES_PER_SECOND] [--drop-after BYTES]

HTTPS with keep-alive (HTTP/1.1). The catalogue's answers (/v4/devices, /v4/device/<id>,
/v4/releases, /v4/ipsw/<version>) describe one signed firmware: the file given, served as
https://updates.cdn-apple.com/fw/<its name> with ranges, ETag and If-Range. Every firmware
request is logged as one line when it ends:
  <start ns> <end ns> <first byte> <bytes sent> <complete 0|1> <range header or ->
--rate slows the firmware body down; --drop-after closes the first firmware connection
after that many body bytes (once).
"""
import hashlib
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time

args = sys.argv[1:]
rate = None
drop_after = None
while "--rate" in args or "--drop-after" in args:
    for flag in ("--rate", "--drop-after"):
        if flag in args:
            at = args.index(flag)
            value = int(args[at + 1])
            del args[at:at + 2]
            if flag == "--rate":
                rate = value
            else:
                drop_after = value
port, cert, key, firmware, identifier, version, build, log_path = args
port = int(port)
name = os.path.basename(firmware)
size = os.path.getsize(firmware)
digest_path = firmware + ".sha256"
if os.path.exists(digest_path):
    with open(digest_path) as given:
        digest = given.read().split()[0]
else:
    hasher = hashlib.sha256()
    with open(firmware, "rb") as body:
        for chunk in iter(lambda: body.read(1 << 20), b""):
            hasher.update(chunk)
    digest = hasher.hexdigest()
etag = '"%x-%x"' % (size, int(os.path.getmtime(firmware)))
log_lock = threading.Lock()
dropped = [False]

build_record = {
    "identifier": identifier,
    "version": version,
    "buildid": build,
    "sha256sum": digest,
    "filesize": size,
    "url": "https://updates.cdn-apple.com/fw/" + name,
    "releasedate": "2026-01-01T17:00:00Z",
    "uploaddate": "2026-01-01T16:00:00Z",
    "signed": True,
}
device = {"name": "Test Phone", "identifier": identifier, "boardconfig": "d00ap", "platform": "t8000",
          "cpid": 32768, "bdid": 0,
          "boards": [{"boardconfig": "d00ap", "platform": "t8000", "cpid": 32768, "bdid": 0}]}
answers = {
    "/v4/devices": [device],
    "/v4/device/" + identifier: dict(device, firmwares=[build_record]),
    "/v4/releases": [{"date": "2026-01-01", "releases": [
        {"name": "iOS %s (%s)" % (version, build), "date": "2026-01-01T17:00:00Z", "count": 1, "type": "iOS"}]}],
    "/v4/ipsw/" + version: [build_record],
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive

    def log_message(self, *args):
        pass

    def do_HEAD(self):
        self.answer(body=False)

    def do_GET(self):
        self.answer(body=True)

    def answer(self, body):
        path = self.path.split("?")[0].replace("%2C", ",").replace("%2c", ",")
        if path in answers:
            payload = json.dumps(answers[path]).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            if body:
                self.wfile.write(payload)
            return
        if path != "/fw/" + name:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        start, status = 0, 200
        wanted = self.headers.get("Range")
        if wanted and wanted.startswith("bytes=") and self.headers.get("If-Range", etag) == etag:
            first = wanted[6:].split("-")[0]
            if first.isdigit():
                start = int(first)
                if start >= size:
                    self.send_response(416)
                    self.send_header("Content-Range", "bytes */%d" % size)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                status = 206
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("ETag", etag)
        self.send_header("Content-Length", str(size - start))
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        self.end_headers()
        if not body:
            return
        began = time.time_ns()
        sent = 0
        complete = False
        try:
            with open(firmware, "rb") as source:
                source.seek(start)
                piece = 1 << 20 if rate is None else max(1, min(1 << 20, rate // 20))
                while True:
                    if drop_after is not None and not dropped[0] and sent >= drop_after:
                        dropped[0] = True
                        self.close_connection = True
                        self.connection.shutdown(2)
                        break
                    chunk = source.read(piece)
                    if not chunk:
                        complete = True
                        break
                    self.wfile.write(chunk)
                    sent += len(chunk)
                    if rate is not None:
                        time.sleep(len(chunk) / rate)
        except OSError:
            self.close_connection = True
        finally:
            with log_lock, open(log_path, "a") as log:
                log.write("%d %d %d %d %d %s\n" % (began, time.time_ns(), start, sent, int(complete),
                                                  (wanted or "-").replace(" ", "")))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = Server(("127.0.0.1", port), Handler)
server.socket = context.wrap_socket(server.socket, server_side=True)
print("ready", flush=True)
server.serve_forever()
