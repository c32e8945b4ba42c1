"""A loopback stand-in for the remote service (update document, support document, feedback).

The test build's remote addresses are plain http under the reserved .invalid domain (see
scripts/test.sh), so the stand-in is the program's http proxy: libcurl honours `http_proxy`, and
the requests arrive with their absolute addresses. Each stand-in takes a free port of its own.

    with RemoteStandIn({"support.mirvane.invalid/support.json": {...}}) as remote:
        app = Mirvane(env=remote.env)           # the program's requests go to the stand-in
        remote.feedback[:] = [200, 429]         # statuses of the next feedback posts
        remote.received                         # the feedback bodies posted so far

`documents` maps host + path to the JSON body answered to a GET (404 for anything else).
Feedback posts are answered with the next status in `feedback` (500 when none is left) and the
body {"ok":true} for 200, in the compact form the program looks for.
"""

import http.server
import json
import threading
import urllib.parse


def host_path(url):
    u = urllib.parse.urlsplit(url)
    return u.netloc + u.path


class RemoteStandIn:
    def __init__(self, documents=None):
        self.documents = dict(documents or {})
        self.feedback = []
        self.received = []
        standin = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, status, body):
                data = json.dumps(body, separators=(",", ":")).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                doc = standin.documents.get(host_path(self.path))
                self._send(200, doc) if doc is not None else self._send(404, {"error": "not here"})

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
                standin.received.append(json.loads(body or b"{}"))
                status = standin.feedback.pop(0) if standin.feedback else 500
                self._send(status, {"ok": status == 200})

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self._server.serve_forever, daemon=True).start()
        proxy = f"http://127.0.0.1:{self._server.server_address[1]}"
        # WebKitWebDriver reaches the program on the loopback, which stays off the proxy.
        self.env = {"http_proxy": proxy, "HTTP_PROXY": "", "no_proxy": "127.0.0.1,localhost",
                    "NO_PROXY": "127.0.0.1,localhost"}

    def close(self):
        self._server.shutdown()
        self._server.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
