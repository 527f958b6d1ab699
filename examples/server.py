"""The examples' loopback web server: the demo's static file server, with Basic authentication
on /private/.

Usage: server.py DIRECTORY PORT USER PASSWORD
"""
import base64
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, credentials, **kwargs):
        self.credentials = credentials
        super().__init__(*args, **kwargs)

    def do_GET(self):
        if self.path.startswith("/private/") and not self.authorized():
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="examples"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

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
