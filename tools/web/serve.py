"""Serves the browser build on the loopback address: `serve.py DIR [PORT]` prints the address and
serves until stopped. The browser test starts the same server on a free port."""

import functools
import http.server
import sys
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript", ".data": "application/octet-stream"}

    def end_headers(self):
        # A rebuilt game is picked up at the next reload.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass


def start(directory, port=0):
    """Starts serving `directory` on 127.0.0.1 in a background thread; returns (server, url)."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=directory))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


if __name__ == "__main__":
    directory = sys.argv[1]
    server, url = start(directory, int(sys.argv[2]) if len(sys.argv) > 2 else 8080)
    print(f"Serving {directory} at {url} (Ctrl+C stops)", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.shutdown()
