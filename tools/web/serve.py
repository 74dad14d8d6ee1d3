"""Serves the browser build on the loopback address: `serve.py DIR [PORT]` prints the address and
serves until stopped. The browser test starts the same server on a free port."""

import argparse
import functools
import http.server
import threading


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }

    def end_headers(self):
        # A rebuilt game is picked up at the next reload.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, *args):
        pass


def start(directory, port=0):
    """Starts serving `directory` on 127.0.0.1 in a background thread; returns (server, url)."""
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", port), functools.partial(Handler, directory=directory)
    )
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, f"http://127.0.0.1:{server.server_address[1]}/"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("directory", help="the browser build (build-web)")
    ap.add_argument("port", nargs="?", type=int, default=8080)
    args = ap.parse_args()
    server, url = start(args.directory, args.port)
    print(f"Serving {args.directory} at {url} (Ctrl+C stops)", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        server.shutdown()


if __name__ == "__main__":
    main()
