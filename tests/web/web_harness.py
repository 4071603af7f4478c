"""Headless Debian chromium for the web terminal's tests, driven through
chromedriver, whose network reaches nothing but loopback: every other
request goes to a trap that answers nothing and writes it down."""

import json
import socket
import threading

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service as DriverService

class Trap:
    """A proxy that is no proxy: every request the browser would send past
    loopback comes here, is written down, and gets nothing."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.requests = []
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(2)
                try:
                    head = conn.recv(4096).split(b"\r\n", 1)[0]
                except OSError:
                    head = b"?"
                self.requests.append(head.decode("latin-1"))

    def close(self):
        self.sock.close()


def start_browser(trap, width=1024, height=720):
    opts = Options()
    opts.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-dev-shm-usage", "--disable-background-networking",
                "--disable-component-update", "--disable-default-apps", "--disable-sync",
                "--disable-extensions", "--metrics-recording-only", "--no-default-browser-check",
                "--hide-scrollbars", "--force-device-scale-factor=1",
                "--window-size=%d,%d" % (width, height),
                # Everything but loopback goes to the trap; loopback goes direct.
                "--proxy-server=http://127.0.0.1:%d" % trap.port,
                "--proxy-bypass-list=127.0.0.1",
                "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                # The browser's own services, which would knock at the trap.
                "--disable-client-side-phishing-detection",
                "--disable-features=AutofillServerCommunication,NetworkTimeServiceQuerying,"
                "OptimizationHints,MediaRouter,Translate"):
        opts.add_argument(arg)
    # The page's own requests, as DevTools sees them (page_requests).
    opts.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    return webdriver.Chrome(service=DriverService("/usr/bin/chromedriver"), options=opts)


def page_requests(driver):
    """The URLs the page asked for since the last call (documents, scripts,
    styles, fonts, images, WebSockets), from DevTools' network events."""
    urls = []
    for entry in driver.get_log("performance"):
        msg = json.loads(entry["message"])["message"]
        if msg["method"] == "Network.requestWillBeSent":
            urls.append(msg["params"]["request"]["url"])
        elif msg["method"] == "Network.webSocketCreated":
            urls.append(msg["params"]["url"])
    return urls
