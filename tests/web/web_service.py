"""The web terminal's service as it runs in production, on loopback: the built
program behind systemd-socket-activate on a Unix socket (--telnet
--session-dir, one copy per caller), and Debian's websockify serving the
assembled site and passing each WebSocket to that socket, on a free loopback
port (bound here and handed over, as a systemd socket unit does)."""

import os
import re
import shutil
import socket
import subprocess
import tempfile
import threading
import time

TIMEOUT = 20.0  # generous bound on any wait for the program or the page


def wait_for(pred, timeout=TIMEOUT, interval=0.05):
    """Polls pred until it gives a true value (returned) or timeout passes
    (None). The page has no way to tell us when it changed, so this looks."""
    deadline = time.monotonic() + timeout
    while True:
        value = pred()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


class Service:
    """systemd-socket-activate + the program, websockify in front of it."""

    def __init__(self, program, site):
        self.dir = tempfile.mkdtemp(prefix="vorla-web-")
        self.sessions = os.path.join(self.dir, "sessions")
        os.mkdir(self.sessions)
        self.socket_path = sock = os.path.join(self.dir, "telnet.sock")
        self._lock = threading.Condition()
        self._log = []
        self.copies = []  # [pid, exit code or None], in the order started
        self.activator = subprocess.Popen(
            ["systemd-socket-activate", "--inetd", "-a", "-l", sock, program, "--telnet",
             "--session-dir", self.sessions],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            cwd=self.dir)
        self._reader = threading.Thread(target=self._read_log, daemon=True)
        self._reader.start()
        if not self._wait_log(lambda: any("Listening on" in l for l in self._log)):
            raise RuntimeError("systemd-socket-activate did not listen: %s" % self._log)

        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(64)
        self.port = listener.getsockname()[1]
        self.origin = "http://127.0.0.1:%d" % self.port
        self.websockify_log = open(os.path.join(self.dir, "websockify.log"), "wb")
        self.websockify = subprocess.Popen(
            ["websockify", "--inetd", "--heartbeat=30", "--web", site, "--unix-target", sock],
            stdin=listener.fileno(), stdout=self.websockify_log, stderr=subprocess.STDOUT)
        listener.close()

    def _read_log(self):
        for raw in self.activator.stderr:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self._lock:
                self._log.append(line)
                m = re.match(r"Spawned .* as PID (\d+)", line)
                if m:
                    self.copies.append([int(m.group(1)), None])
                m = re.match(r"Child (\d+) died with code (-?\d+)", line)
                if m:
                    for c in self.copies:
                        if c[0] == int(m.group(1)):
                            c[1] = int(m.group(2))
                self._lock.notify_all()

    def _wait_log(self, pred, timeout=TIMEOUT):
        with self._lock:
            return self._lock.wait_for(pred, timeout)

    def wait_exit(self, n, timeout=TIMEOUT):
        """The exit code of the nth copy (from 0); None if it did not end."""
        ok = self._wait_log(lambda: len(self.copies) > n and self.copies[n][1] is not None,
                            timeout)
        return self.copies[n][1] if ok else None

    def wait_started(self, count, timeout=TIMEOUT):
        return self._wait_log(lambda: len(self.copies) >= count, timeout)

    def session_dirs(self):
        return sorted(os.path.join(self.sessions, d) for d in os.listdir(self.sessions))

    def close(self):
        for p in (self.websockify, self.activator):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        for pid, code in self.copies:
            if code is None:
                try:
                    os.kill(pid, 9)
                except ProcessLookupError:
                    pass
        self.websockify_log.close()
        self._reader.join(5)  # the log ends with the last copy
        self.activator.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def pid_gone(pid):
    """Whether the process has ended (a zombie counts as ended)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        return True
