"""The examples' loopback web server: the demo's static file server, with Basic authentication
on /private/ (where a POST is answered with the JSON it carried, as a "received" member), and
/slow, a body of a megabyte that comes a hundred bytes a second.

Usage: server.py DIRECTORY PORT USER PASSWORD
"""
import base64
import functools
import http.server
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, credentials, **kwargs):
        self.credentials = credentials
        super().__init__(*args, **kwargs)

    def do_GET(self):
        if self.path.startswith("/private/") and not self.authorized():
            self.challenge()
            return
        if self.path == "/slow":
            self.slow()
            return
        super().do_GET()

    def do_POST(self):
        if not self.path.startswith("/private/"):
            self.send_error(404)
            return
        if not self.authorized():
            self.challenge()
            return
        received = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        body = b'{"received": ' + received + b"}\n"
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def challenge(self):
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Basic realm="examples"')
        self.send_header("Content-Length", "0")
        self.end_headers()

    def slow(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000000")
        self.end_headers()
        for _ in range(10000):
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(0.1)

    def authorized(self):
        expected = "Basic " + base64.b64encode(self.credentials.encode()).decode()
        return self.headers.get("Authorization") == expected

    def log_message(self, *args):
        pass


def main():
    directory, port, user, password = sys.argv[1:5]
    handler = functools.partial(Handler, directory=directory, credentials=f"{user}:{password}")
    http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), handler).serve_forever()


if __name__ == "__main__":
    main()
