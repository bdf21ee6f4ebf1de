#!/usr/bin/env python3
"""A loopback HTTP server for the Build Tools download tests.

  serve.py start <port> <folder> <pid file>   serve the folder on 127.0.0.1
  serve.py stop <pid file>                    stop the server started so

Files are sent with "Cache-Control: no-store", so a test may swap the file
between two downloads. A request for a file that is not there is redirected
to port 1 of 127.0.0.1, where nothing listens: the download then fails as it
would without a network (a plain 404 page would count as a download).
Every request's path is appended to <folder>/requests.log.
"""
import http.server
import os
import signal
import socket
import subprocess
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        with open(os.path.join(self.directory, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        if not os.path.isfile(self.translate_path(self.path)):
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:1/unreachable")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        super().do_GET()

    def log_message(self, *args):
        pass


def serve(port, folder):
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", port), lambda *a, **k: Handler(*a, directory=folder, **k))
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    server.serve_forever()


def ours(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return os.path.abspath(__file__).encode() in f.read()
    except OSError:
        return False


def stop(pid_file):
    try:
        pid = int(open(pid_file).read())
    except (OSError, ValueError):
        return 0
    if ours(pid):
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            if not ours(pid):
                break
            time.sleep(0.05)
    os.remove(pid_file)
    return 0


def start(port, folder, pid_file):
    stop(pid_file)  # a server left by an interrupted run
    os.makedirs(folder, exist_ok=True)
    child = subprocess.Popen(
        [sys.executable, os.path.abspath(__file__), "run", str(port), folder],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        start_new_session=True, close_fds=True)
    with open(pid_file, "w") as f:
        f.write(str(child.pid))
    for _ in range(200):
        if child.poll() is not None:
            print("server ended at once (port %d busy?)" % port, file=sys.stderr)
            return 1
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return 0
        except OSError:
            time.sleep(0.05)
    print("server did not answer on port %d" % port, file=sys.stderr)
    return 1


def main():
    cmd = sys.argv[1]
    if cmd == "run":
        serve(int(sys.argv[2]), sys.argv[3])
    elif cmd == "start":
        return start(int(sys.argv[2]), os.path.abspath(sys.argv[3]), sys.argv[4])
    elif cmd == "stop":
        return stop(sys.argv[2])
    return 2


if __name__ == "__main__":
    sys.exit(main())
