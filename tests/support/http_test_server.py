#!/usr/bin/env python3
"""HTTP/1.1 and HTTPS test server for the network tests (standard library only).

Usage: http_test_server.py CERT_DIR [CACHE_DIR]

Makes its certificates in CERT_DIR with the openssl command (a test CA, a
server certificate for 127.0.0.1 and localhost signed by it and another for
the Socket.IO peer, an unrelated self-signed certificate, and DER copies), listens on 127.0.0.1 on two free
ports (plain, TLS) and prints "READY <http port> <https port>".
With CACHE_DIR, the certificates are made there once (under a lock, again
once they are a day old) and copied: making them takes seconds, and every
test process starts its own server.

Paths:
  /echo                 JSON: method, path, headers ([name, value] in order), body (latin-1), length
  /status/CODE[?reason=TEXT]  that status; without reason an empty reason phrase
  /delay/MS             answers "late" after MS milliseconds
  /trickle?n=N&ms=MS    N bytes "x", one every MS milliseconds
  /hold/NAME            answers "held NAME" once /release/NAME has been asked
  /release/NAME         opens the gate NAME
  /redirect?to=PATH[&code=302]  a redirect carrying "X-Hop: 1"
  /headers              repeated and mixed-case fields
  /drop                 closes the connection without an answer
  /bytes/N              N bytes 0..255 repeated, application/octet-stream
  /json                 a small JSON body
  /file/NAME            the file CERT_DIR/files/NAME with ETag, Last-Modified and Accept-Ranges;
                        answers "Range: bytes=N-" with 206 unless an If-Range names another version.
                        ?nolength=1: no Content-Length (the connection closes); ?noranges=1: no
                        validators, ranges ignored; ?stall=N: a request without Range gets N bytes, then nothing for a minute;
                        ?hold=NAME: waits for /release/NAME first
  /endless/NAME[?gzip=1&ms=MS&mb=N&kb=K]  a body without length that goes on (K KiB of "x", default 1,
                        every MS ms, default 20; with gzip, 1 MiB of zeros compressed, every MS ms, default 0) until N MiB went
                        (decoded), 120 s passed or the client hung up
  /stream/NAME          the state of /endless/NAME: "none", "running", "hung up" or "ended"
  /log                  JSON: arrivals in order ([path, method]), the most requests at once, and
                        the Range requests ([path, Range, If-Range])
  /log/reset            empties the log
"""

import fcntl
import json
import os
import shutil
import struct
import zlib
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

lock = threading.Lock()
_gzip_zeros = []


def gzip_zeros():
    """A gzip stream of zeros in MiB steps: the first step (with the header), then the step that every later
    MiB compresses to (after a sync flush the compressor is in the same state each time)."""
    with lock:
        if not _gzip_zeros:
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            zeros = bytes(1 << 20)
            _gzip_zeros.append(packer.compress(zeros) + packer.flush(zlib.Z_SYNC_FLUSH))
            _gzip_zeros.append(packer.compress(zeros) + packer.flush(zlib.Z_SYNC_FLUSH))
        return _gzip_zeros[0], _gzip_zeros[1]
gates = {}
arrivals = []
ranges = []
active = [0, 0]  # now, most
streams = {}  # /endless names: their state
file_root = ""


def gate(name):
    with lock:
        return gates.setdefault(name, threading.Event())


CERT_FILES = ("server.ext", "ca.key", "ca.pem", "ca.srl", "server.key", "server.pem", "other.key", "other.pem",
              "sio.key", "sio.pem", "ca.der", "server.der", "other.der", "sio.der")
# They are valid for two days; a cache older than one is made again.
CACHE_MAX_AGE_S = 24 * 3600


def copy_certificates(cache, d):
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(cache, ".lock"), "w") as lock_file:
        fcntl.flock(lock_file, fcntl.LOCK_EX)
        stamp = os.path.join(cache, ".made")
        fresh = os.path.exists(stamp) and time.time() - os.path.getmtime(stamp) < CACHE_MAX_AGE_S
        if not fresh or not all(os.path.exists(os.path.join(cache, name)) for name in CERT_FILES):
            make_certificates(cache)
            with open(stamp, "w"):
                pass
        for name in CERT_FILES:
            shutil.copyfile(os.path.join(cache, name), os.path.join(d, name))


def make_certificates(d):
    def run(*args):
        subprocess.run(["openssl", *args], cwd=d, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    with open(os.path.join(d, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=Test CA",
        "-keyout", "ca.key", "-out", "ca.pem")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key", "-out", "server.csr")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "2", "-extfile", "server.ext", "-out", "server.pem")
    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=Other",
        "-keyout", "other.key", "-out", "other.pem")
    # The Socket.IO peer's own, from the same CA, so that pinning it refuses this server's.
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "sio.key", "-out", "sio.csr")
    run("x509", "-req", "-in", "sio.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "2", "-extfile", "server.ext", "-out", "sio.pem")
    for name in ("ca", "server", "other", "sio"):
        run("x509", "-in", name + ".pem", "-outform", "DER", "-out", name + ".der")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=(), reason=None):
        # An explicit reason, possibly empty, goes out as given.
        self.send_response_only(code, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_response_only(self, code, message=None):
        if message is None:
            message = self.responses.get(code, ("",))[0]
        self._headers_buffer = [("%s %d %s\r\n" % (self.protocol_version, code, message)).encode("latin-1")]

    def body(self):
        return self._body

    def handle_any(self):
        url = urlsplit(self.path)
        q = parse_qs(url.query)
        parts = url.path.strip("/").split("/")
        # Read whatever the path, so a kept-alive connection stays in step.
        n = int(self.headers.get("Content-Length") or 0)
        self._body = self.rfile.read(n) if n else b""
        with lock:
            arrivals.append([url.path, self.command])
            if self.headers.get("Range") is not None:
                ranges.append([url.path, self.headers.get("Range"), self.headers.get("If-Range") or ""])
            active[0] += 1
            active[1] = max(active)
        try:
            self.route(parts, q)
        finally:
            with lock:
                active[0] -= 1

    def route(self, parts, q):
        head = parts[0]
        if head == "echo":
            body = self.body()
            data = {"method": self.command, "path": self.path, "headers": [[k, v] for k, v in self.headers.items()],
                    "body": body.decode("latin-1"), "length": len(body)}
            self.reply(200, json.dumps(data).encode(), [("Content-Type", "application/json")])
        elif head == "status":
            reason = q["reason"][0] if "reason" in q else ""
            self.reply(int(parts[1]), b"status body", [("Content-Type", "text/plain")], reason)
        elif head == "delay":
            time.sleep(int(parts[1]) / 1000.0)
            self.reply(200, b"late")
        elif head == "trickle":
            n, ms = int(q["n"][0]), int(q["ms"][0])
            self.send_response_only(200, "OK")
            self.send_header("Content-Length", str(n))
            self.end_headers()
            for _ in range(n):
                time.sleep(ms / 1000.0)
                self.wfile.write(b"x")
                self.wfile.flush()
        elif head == "endless":
            self.endless(parts[1], q)
        elif head == "stream":
            with lock:
                state = streams.get(parts[1], "none")
            self.reply(200, state.encode(), [("Content-Type", "text/plain")])
        elif head == "hold":
            gate(parts[1]).wait(60)
            self.reply(200, ("held " + parts[1]).encode())
        elif head == "release":
            gate(parts[1]).set()
            self.reply(200, b"released")
        elif head == "redirect":
            code = int(q.get("code", ["302"])[0])
            self.reply(code, b"moved", [("Location", q["to"][0]), ("X-Hop", "1")])
        elif head == "headers":
            self.reply(200, b"headers", [("X-Repeat", "a"), ("X-Repeat", "b"), ("x-mixed", "one"),
                                         ("X-MIXED", "two"), ("Content-Type", "text/plain")])
        elif head == "drop":
            self.close_connection = True
            self.connection.shutdown(2)
        elif head == "bytes":
            n = int(parts[1])
            self.reply(200, bytes(i % 256 for i in range(n)), [("Content-Type", "application/octet-stream")])
        elif head == "json":
            self.reply(200, b'{"a": 1, "b": [true, "x"]}', [("Content-Type", "application/json")])
        elif head == "file":
            self.serve_file("/".join(parts[1:]), q)
        elif head == "log":
            if len(parts) > 1 and parts[1] == "reset":
                with lock:
                    arrivals.clear()
                    ranges.clear()
                    active[1] = 0
                self.reply(200, b"reset")
                return
            with lock:
                data = {"arrivals": [a for a in arrivals if a[0] not in ("/log", "/log/reset")], "most": active[1],
                        "ranges": list(ranges)}
            self.reply(200, json.dumps(data).encode(), [("Content-Type", "application/json")])
        else:
            self.reply(404, b"no such path", [("Content-Type", "text/plain")])

    def endless(self, name, q):
        gzip = "gzip" in q
        ms = int(q.get("ms", ["0" if gzip else "20"])[0])
        limit = int(q["mb"][0]) << 20 if "mb" in q else None
        with lock:
            streams[name] = "running"
        self.close_connection = True
        self.send_response_only(200, "OK")
        self.send_header("Content-Type", "application/octet-stream")
        if gzip:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Connection", "close")
        self.end_headers()
        first, steady = gzip_zeros()
        zeros = bytes(1 << 20)
        plain = b"x" * (int(q.get("kb", ["1"])[0]) << 10)
        sent = 0
        crc = 0
        deadline = time.time() + 120
        state = "ended"
        try:
            while (limit is None or sent < limit) and time.time() < deadline:
                if gzip:
                    chunk = steady if sent else first
                    crc = zlib.crc32(zeros, crc)
                    sent += len(zeros)
                else:
                    chunk = plain
                    sent += len(chunk)
                self.wfile.write(chunk)
                self.wfile.flush()
                if ms:
                    time.sleep(ms / 1000.0)
            if gzip:
                # An empty final block, then the trailer.
                self.wfile.write(b"\x03\x00" + struct.pack("<II", crc, sent & 0xFFFFFFFF))
                self.wfile.flush()
        except (ConnectionError, ssl.SSLError):
            state = "hung up"
        with lock:
            streams[name] = state

    def serve_file(self, name, q):
        if "hold" in q:
            gate(q["hold"][0]).wait(60)
        path = os.path.join(file_root, name)
        if ".." in name.split("/") or not os.path.isfile(path):
            self.reply(404, b"no such file", [("Content-Type", "text/plain")])
            return
        with open(path, "rb") as f:
            data = f.read()
        st = os.stat(path)
        etag = '"%x-%x"' % (st.st_mtime_ns, st.st_size)
        modified = self.date_time_string(st.st_mtime)
        ranged = "noranges" not in q
        start = 0
        wanted = self.headers.get("Range")
        if_range = self.headers.get("If-Range")
        if ranged and wanted and wanted.startswith("bytes=") and wanted.endswith("-") and \
                (if_range is None or if_range in (etag, modified)):
            start = int(wanted[6:-1])
            if start >= len(data):
                start = 0
        self.send_response_only(206 if start else 200)
        if ranged:
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", modified)
            self.send_header("Accept-Ranges", "bytes")
        if start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        if "nolength" in q:
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(data) - start))
        self.send_header("Content-Type", "application/octet-stream")
        self.end_headers()
        body = data[start:]
        if "stall" in q and not wanted:
            self.wfile.write(body[:int(q["stall"][0])])
            self.wfile.flush()
            time.sleep(60)
            self.close_connection = True
            return
        self.wfile.write(body)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def handle_error(self, request, client_address):
        # Clients that hang up (aborts, time-outs, ended hosts) are expected.
        if not isinstance(sys.exc_info()[1], (ConnectionError, ssl.SSLError)):
            super().handle_error(request, client_address)


def main():
    d = sys.argv[1]
    os.makedirs(d, exist_ok=True)
    if len(sys.argv) > 2:
        copy_certificates(sys.argv[2], d)
    else:
        make_certificates(d)
    global file_root
    file_root = os.path.join(d, "files")
    os.makedirs(file_root, exist_ok=True)
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(d, "server.pem"), os.path.join(d, "server.key"))
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for s in (plain, secure):
        threading.Thread(target=s.serve_forever, daemon=True).start()
    print("READY %d %d" % (plain.server_address[1], secure.server_address[1]), flush=True)
    # Ends with its parent: the launcher kills it, and a closed stdin ends it too.
    try:
        sys.stdin.read()
    except Exception:
        pass


if __name__ == "__main__":
    main()
