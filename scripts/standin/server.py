#!/usr/bin/env python3
"""A loopback https stand-in of the hosted application.

Serves a site folder (any path below /app/ that names no file falls back to
/app/index.html, as the real application routes inside its page), collects outcome
reports that test pages POST to /report, and shows a receipt printer's captured
output at /received when given one, and the picture of its newest job (the virtual
printer's <n>.png, scripts/testenv/cupsenv.py --pictures-with) at /received.png.

With --start-file, a request for exactly /app/ (no query) is redirected to the address
that file holds when it holds one: the program always opens /app/, and this is how a
launcher picks the page a run starts on (a test scenario, the demo's automatic mode).

A GET whose query holds hold=MS is answered only after MS milliseconds (10 s at most): a
test page can keep a navigation under way for as long as it needs. status=NNN answers the
page with that HTTP status (an application's own error page); download=1 answers it as a
file to save (Content-Disposition: attachment); cache=1 lets the engine keep it (every
other answer says no-store, which also keeps a page out of the back-forward cache). With
--http-port the same site is also
served over plain http on that port.
"""
import argparse
import json
import os
import ssl
import sys
import threading
import time
from urllib.parse import parse_qs, urlsplit
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

TYPES = {".html": "text/html; charset=utf-8", ".css": "text/css", ".js": "text/javascript",
         ".json": "application/json", ".png": "image/png", ".txt": "text/plain; charset=utf-8"}


def escpos_to_text(data: bytes) -> str:
    """Renders ESC/POS bytes as the text a receipt would show (commands dropped)."""
    out, i = [], 0
    while i < len(data):
        b = data[i]
        if b == 0x1B:  # ESC @ (initialise) takes no argument; the others used here take one
            i += 2 if i + 1 < len(data) and data[i + 1] == 0x40 else 3
            continue
        if b == 0x1D:  # GS: GS V takes one or two bytes; treat it as a cut
            if i + 1 < len(data) and data[i + 1] == 0x56:
                out.append("\n------------ coupe -------------\n")
                i += 4 if i + 2 < len(data) and data[i + 2] in (65, 66) else 3
            else:
                i += 3
            continue
        if b in (0x0A, 0x0D):
            out.append("\n" if b == 0x0A else "")
        elif b >= 0x20:
            out.append(bytes([b]).decode("cp858", errors="replace"))
        i += 1
    return "".join(out)


def latest_ticket(received: Path | None) -> bytes:
    """The bytes of a file, or of the newest complete *.bin in a folder (one per job)."""
    if received is None or not received.exists():
        return b""
    if received.is_dir():
        tickets = sorted(received.glob("*.bin"))
        return tickets[-1].read_bytes() if tickets else b""
    return received.read_bytes()


def latest_picture(received: Path | None) -> bytes | None:
    """The picture of the newest job, once it is drawn; None while there is none."""
    if received is None or not received.is_dir():
        return None
    tickets = sorted(received.glob("*.bin"))
    if not tickets:
        return None
    picture = tickets[-1].with_suffix(".png")
    return picture.read_bytes() if picture.exists() else None


def make_handler(site: Path, state: Path, received: Path | None, start_file: Path | None):
    lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        server_version = "standin"

        def log_message(self, fmt, *args):  # keep test output quiet; the state dir has the log
            sys.stderr.write("%s %s\n" % (self.command, fmt % args))

        def send(self, code, body: bytes, ctype="text/plain; charset=utf-8", headers=(),
                 cacheable=False):
            self.send_response(code)
            self.send_header("Content-Type", ctype)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            if not cacheable:
                self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            path = self.path.split("?", 1)[0].split("#", 1)[0]
            query = parse_qs(urlsplit(self.path).query)
            hold = query.get("hold", [""])[0]
            if hold.isdigit():
                time.sleep(min(int(hold), 10000) / 1000)
            if self.path == "/app/" and start_file is not None and start_file.exists():
                target = start_file.read_text(encoding="utf-8").strip()
                if target and target != "/app/":
                    self.send_response(302)
                    self.send_header("Location", target)
                    self.send_header("Content-Length", "0")
                    self.send_header("Cache-Control", "no-store")
                    self.end_headers()
                    return
            if path == "/received.png":
                picture = latest_picture(received)
                if picture is None:
                    self.send(404, b"no picture")
                else:
                    self.send(200, picture, "image/png")
                return
            if path == "/received":
                data = latest_ticket(received)
                self.send(200, escpos_to_text(data).encode())
                return
            file = self.resolve(path)
            if file is None:
                self.send(404, b"not found")
                return
            status = query.get("status", ["200"])[0]
            if query.get("download", [""])[0] == "1":
                self.send(200, file.read_bytes(), "application/octet-stream",
                          [("Content-Disposition", 'attachment; filename="%s"' % file.name)])
                return
            self.send(int(status) if status.isdigit() and 200 <= int(status) < 600 else 200,
                      file.read_bytes(), TYPES.get(file.suffix, "application/octet-stream"),
                      cacheable=query.get("cache", [""])[0] == "1")

        def resolve(self, path):
            relative = path.lstrip("/")
            candidate = (site / relative).resolve()
            if site not in candidate.parents and candidate != site:
                return None
            if candidate.is_dir():
                candidate = candidate / "index.html"
            elif not candidate.exists() and (site / (relative + ".html")).exists():
                candidate = site / (relative + ".html")
            if candidate.is_file():
                return candidate
            if path.startswith("/app/") and (site / "app" / "index.html").is_file():
                return site / "app" / "index.html"
            return None

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(min(length, 1 << 20))
            if self.path.split("?", 1)[0] != "/report":
                self.send(404, b"not found")
                return
            try:
                report = json.loads(body)
            except ValueError:
                self.send(400, b"bad report")
                return
            with lock, open(state / "reports.jsonl", "a", encoding="utf-8") as out:
                out.write(json.dumps(report, ensure_ascii=False) + "\n")
            self.send(204, b"")

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--state", required=True)
    parser.add_argument("--received", help="file (or folder of *.bin jobs) where the receipt printer's bytes land")
    parser.add_argument("--start-file", help="file naming where a bare /app/ request leads")
    parser.add_argument("--http-port", type=int, help="also serve the site over plain http here")
    args = parser.parse_args()
    site, state = Path(args.site).resolve(), Path(args.state).resolve()
    received = Path(args.received) if args.received else None
    start_file = Path(args.start_file) if args.start_file else None
    handler = make_handler(site, state, received, start_file)
    httpd = ThreadingHTTPServer((args.host, args.port), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
    if args.http_port:
        plain = ThreadingHTTPServer((args.host, args.http_port), handler)
        threading.Thread(target=plain.serve_forever, daemon=True).start()
    (state / "server.ready").write_text(str(os.getpid()))
    try:
        httpd.serve_forever()
    finally:
        (state / "server.ready").unlink(missing_ok=True)


if __name__ == "__main__":
    main()
