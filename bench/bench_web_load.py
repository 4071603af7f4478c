#!/usr/bin/python3
"""Fifty web terminal callers at once: websockify in front of the built
program behind systemd-socket-activate on a Unix socket, one copy per caller,
as the systemd units run them. Each caller is a WebSocket client (no
browser) that speaks telnet as the page does (xterm-256color, 80x25), waits
for the menu, opens the writer form and answers its eleven questions one key
at a time with a pause between keys, as a person types; then leaves through
the farewell. Prints the time from a key to its echo (median, 99th
percentile, worst), the CPU time websockify spent per caller, and how many
answer files came out whole.

Usage: bench_web_load.py PROGRAM SITE_DIR   (BENCH_CALLERS=N for another count)"""

import asyncio
import base64
import os
import statistics
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from web_service import Service  # noqa: E402

CALLERS = int(os.environ.get("BENCH_CALLERS", "50"))
KEY_PAUSE = 0.060  # between one key's echo and the next key, as a person types
WAIT = 30.0  # bound on any wait for the program

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA, TTYPE, NAWS = 0, 1, 3, 24, 31

SQ = b"\xfe"
FIELDS = [(b"NAME -" + SQ + b" ", "Jo Example"), (b"HANDLE -" + SQ + b" ", "Jox"),
          (b"AGE -" + SQ, "33"), (b"VOICE -" + SQ, "555-0100"),
          (b"LOCATION -" + SQ, "Some Town"), (b"COMPUTER -" + SQ, "PC"),
          (b"AFFILS -" + SQ, "none"), (b"BOARD REF 1 -" + SQ, "Board 1"),
          (b"BOARD REF 2 -" + SQ, "Board 2"), (b"BOARD REF 3 -" + SQ, "Board 3"),
          (b"CONTRIBUTE -" + SQ, "texts")]
EXPECTED = b"".join(label + typed.encode() + b"\r\n" for label, typed in FIELDS)


class Caller:
    """A WebSocket client with the page's telnet answers, reduced to what the
    program asks."""

    def __init__(self, port):
        self.port = port
        self.seen = bytearray()  # what the program sent, telnet removed
        self.more = asyncio.Event()
        self.closed = False
        self.tel = bytearray()

    async def connect(self):
        self.r, self.w = await asyncio.open_connection("127.0.0.1", self.port)
        key = base64.b64encode(os.urandom(16)).decode()
        self.w.write(("GET /websockify HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                      "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: binary\r\n\r\n"
                      % (self.port, key)).encode())
        head = await self.r.readuntil(b"\r\n\r\n")
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise RuntimeError("no WebSocket: %r" % head[:80])
        self.reader = asyncio.create_task(self.read_frames())

    def frame(self, opcode, payload):
        mask = os.urandom(4)
        n = len(payload)
        head = bytes([0x80 | opcode])
        head += bytes([0x80 | n]) if n < 126 else bytes([0x80 | 126]) + struct.pack(">H", n)
        return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))

    def send(self, data):
        self.w.write(self.frame(2, bytes(data)))

    def type(self, text):
        self.send(text.encode().replace(b"\xff", b"\xff\xff"))

    async def read_frames(self):
        try:
            while True:
                b0, b1 = await self.r.readexactly(2)
                n = b1 & 0x7F
                if n == 126:
                    n = struct.unpack(">H", await self.r.readexactly(2))[0]
                elif n == 127:
                    n = struct.unpack(">Q", await self.r.readexactly(8))[0]
                payload = await self.r.readexactly(n)
                op = b0 & 0x0F
                if op == 8:
                    break
                if op == 9:
                    self.w.write(self.frame(10, payload))
                elif op in (0, 1, 2):
                    self.telnet(payload)
        except (asyncio.IncompleteReadError, ConnectionError):
            pass
        self.closed = True
        self.more.set()

    def telnet(self, data):
        reply = bytearray()
        for b in data:
            t = self.tel
            if not t:
                if b == IAC:
                    t.append(b)
                else:
                    self.seen.append(b)
                continue
            t.append(b)
            if len(t) == 2 and t[1] == IAC:
                self.seen.append(IAC)
                t.clear()
            elif len(t) == 2 and t[1] not in (DO, DONT, WILL, WONT, SB):
                t.clear()
            elif len(t) == 3 and t[1] != SB:
                verb, opt = t[1], t[2]
                if verb == DO:
                    ok = opt in (BINARY, SGA, TTYPE, NAWS)
                    reply += bytes([IAC, WILL if ok else WONT, opt])
                    if opt == NAWS:
                        reply += bytes([IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE])
                elif verb == WILL:
                    reply += bytes([IAC, DO if opt in (BINARY, ECHO, SGA) else DONT, opt])
                t.clear()
            elif t[1] == SB and t[-2:] == bytes([IAC, SE]):
                if t[2:4] == bytes([TTYPE, 1]):
                    reply += bytes([IAC, SB, TTYPE, 0]) + b"xterm-256color" + bytes([IAC, SE])
                t.clear()
        if reply:
            self.send(reply)
        self.more.set()

    async def wait_for(self, pred):
        deadline = time.monotonic() + WAIT
        while not pred():
            if self.closed or time.monotonic() > deadline:
                raise RuntimeError("waited in vain; last output %r" % bytes(self.seen[-80:]))
            self.more.clear()
            try:
                await asyncio.wait_for(self.more.wait(), deadline - time.monotonic())
            except asyncio.TimeoutError:
                pass

    async def wait_text(self, text, since=0):
        await self.wait_for(lambda: self.seen.find(text.encode(), since) >= 0)


class DirectCaller(Caller):
    """The same caller straight on the program's local socket, without
    websockify: what the bridge adds is the difference."""

    def __init__(self, path):
        super().__init__(0)
        self.path = path

    async def connect(self):
        self.r, self.w = await asyncio.open_unix_connection(self.path)
        self.reader = asyncio.create_task(self.read_raw())

    def send(self, data):
        self.w.write(bytes(data))

    async def read_raw(self):
        while data := await self.r.read(65536):
            self.telnet(data)
        self.closed = True
        self.more.set()


async def caller(c, latencies):
    await c.connect()
    await c.wait_text("Quits")
    mark = len(c.seen)
    c.type("\r")
    await c.wait_text("Real Full Name", mark)
    for i, (_, typed) in enumerate(FIELDS):
        for ch in typed:
            mark = len(c.seen)
            start = time.perf_counter()
            c.type(ch)
            await c.wait_for(lambda: c.seen.find(ch.encode(), mark) >= 0)
            latencies.append(time.perf_counter() - start)
            await asyncio.sleep(KEY_PAUSE)
        mark = len(c.seen)
        c.type("\r")
        if i + 1 < len(FIELDS):
            await c.wait_for(lambda: len(c.seen) > mark)
        else:
            await c.wait_text("Quits", mark)
    mark = len(c.seen)
    c.type("\x1b")
    await c.wait_text("Smoke Your Bong", mark)
    c.type(" ")
    await c.wait_for(lambda: c.closed)
    c.w.close()


def whole_files(dirs):
    """How many of the directories hold the writer form's file, whole."""
    whole = 0
    for d in dirs:
        try:
            with open(os.path.join(d, "VORLA-W.APP"), "rb") as f:
                whole += f.read() == EXPECTED
        except FileNotFoundError:
            pass
    return whole


def reaped(pid):
    """Waits (bounded) until the process has no children left: websockify's
    per-connection processes count in its CPU time once it has reaped them."""
    deadline = time.monotonic() + WAIT
    while time.monotonic() < deadline:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            if not f.read().strip():
                return
        time.sleep(0.05)


def cpu_seconds(pid):
    """CPU time of a process and of its reaped children (websockify's own
    per-connection processes)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(v) for v in fields[11:15]) / os.sysconf("SC_CLK_TCK")


async def run(make_caller):
    latencies = []
    results = await asyncio.gather(*(caller(make_caller(), latencies) for _ in range(CALLERS)),
                                   return_exceptions=True)
    return latencies, [r for r in results if isinstance(r, Exception)]


def percentiles(latencies):
    ms = sorted(x * 1000 for x in latencies)
    if not ms:
        return "none"
    return "median %.2f ms, 99th percentile %.2f ms, worst %.2f ms" % (
        statistics.median(ms), ms[min(len(ms) - 1, int(len(ms) * 0.99))], ms[-1])


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__.rsplit("\n\n", 1)[1] + "\n")
        return 64
    service = Service(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    try:
        cpu_before = cpu_seconds(service.websockify.pid)
        started = time.monotonic()
        latencies, failures = asyncio.run(run(lambda: Caller(service.port)))
        wall = time.monotonic() - started
        codes = [service.wait_exit(n) for n in range(CALLERS)]
        reaped(service.websockify.pid)
        cpu = cpu_seconds(service.websockify.pid) - cpu_before
        web_dirs = service.session_dirs()
        whole = whole_files(web_dirs)
        # The same callers once more, straight on the local socket.
        direct, direct_failures = asyncio.run(run(lambda: DirectCaller(service.socket_path)))
        failures += direct_failures
        codes += [service.wait_exit(n) for n in range(CALLERS, 2 * CALLERS)]
        direct_whole = whole_files(set(service.session_dirs()) - set(web_dirs))
    finally:
        service.close()
    print("%d web callers through websockify at once, %.1f s" % (CALLERS, wall))
    for f in failures[:3]:
        print("  a caller failed: %s" % f)
    print("  keys echoed: %d; key to echo %s" % (len(latencies), percentiles(latencies)))
    print("  the same %d callers on the local socket, no websockify: key to echo %s"
          % (CALLERS, percentiles(direct)))
    print("  websockify CPU: %.3f s in all, %.1f ms per caller" % (cpu, cpu * 1000 / CALLERS))
    print("  exit codes: %s" % ", ".join("%s x%d" % (c, codes.count(c)) for c in sorted(
        set(codes), key=str)))
    print("  answer files whole: %d of %d through websockify, %d of %d on the local socket"
          % (whole, CALLERS, direct_whole, CALLERS))
    return 0 if whole == direct_whole == CALLERS and not failures else 1


if __name__ == "__main__":
    sys.exit(main())
