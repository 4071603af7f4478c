#!/usr/bin/python3
"""The web terminal end to end in a real browser: headless chromium loads the
page from websockify, which passes the WebSocket to the telnet service, which
runs the built program once per caller. What the page shows is read from
xterm.js's own buffer through the page.

Usage: web_e2e_test.py PROGRAM SITE_DIR [SCREENS_DIR]
With VORLA_UPDATE_SCREENS=1 the page's screenshot and its text are written
to SCREENS_DIR instead of being checked against it."""

import os
import struct
import sys
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from web_harness import Trap, page_requests, start_browser
from web_service import Service, pid_gone, wait_for

PROGRAM = SITE = SCREENS = None

LIGHT_GREEN, GREEN = 10, 2  # PC colours; ANSI's are the same for these two

# The menu's entries: row, first column of the text, the text.
ENTRIES = [(16, 27, "VORLA WRITER/SUPPLIER FORM"), (17, 31, "VORLA COURIER FORM"),
           (18, 26, "VORLA DISTRIBUTION SITE FORM")]

SQ = b"\xfe"
# The courier form: where each answer is typed, its line's label, what is
# typed (UTF-8) and what the file holds (CP437).
COURIER = [
    (20, 13, b"NAME -" + SQ, "Cy Café", b"Cy Caf\x82"),
    (12, 14, b"HANDLE -" + SQ, "Cour", b"Cour"),
    (9, 15, b"AGE -" + SQ, "19", b"19"),
    (14, 16, b"VOICE -" + SQ, "555)555-0100", b"555)555-0100"),
    (16, 17, b"LOCATION -" + SQ, "Here", b"Here"),
    (37, 18, b"DATA LINES -" + SQ, "2", b"2"),
    (28, 19, b"MODEM -" + SQ, "V.34", b"V.34"),
    (32, 20, b"Call LD -" + SQ, "Y", b"Y"),
    (7, 22, b"USER REFERANCE 1 -" + SQ, "R1", b"R1"),
    (7, 23, b"USER REFERANCE 2 -" + SQ, "", b""),
    (18, 24, b"PHREAK -" + SQ, "N", b"N"),
]
WRITER_NAME = (20, 13, b"NAME -" + SQ + b" ")
WRITER_HANDLE = (12, 14)

JS_ROWS = """
const b = vorla.term.buffer.active;
const rows = [];
for (let y = 0; y < vorla.term.rows; ++y) rows.push(b.getLine(y).translateToString(false));
return rows;"""
JS_CELL = """
const c = vorla.term.buffer.active.getLine(arguments[1] - 1).getCell(arguments[0] - 1);
return {ch: c.getChars(), fg: c.isFgPalette() ? c.getFgColor() : -1,
        bg: c.isBgDefault() ? 0 : (c.isBgPalette() ? c.getBgColor() : -1)};"""
JS_CURSOR = """
const b = vorla.term.buffer.active; return [b.cursorX + 1, b.cursorY + 1];"""


class Page:
    """The page in the browser, read through xterm.js."""

    def __init__(self, driver):
        self.d = driver

    def rows(self):
        return self.d.execute_script(JS_ROWS)

    def text_at(self, x, y, n):
        return self.rows()[y - 1][x - 1:x - 1 + n]

    def cell(self, x, y):
        return self.d.execute_script(JS_CELL, x, y)

    def cursor(self):
        return tuple(self.d.execute_script(JS_CURSOR))

    def status(self):
        return self.d.find_element(By.ID, "status").get_attribute("data-state")

    def screen(self):
        return "\n".join(self.rows())

    def lit_entry(self):
        """Which menu entry is highlighted, when the menu shows whole; else None."""
        lit = None
        for i, (y, x, text) in enumerate(ENTRIES):
            if self.text_at(x, y, len(text)) != text:
                return None
            fg = self.cell(x, y)["fg"]
            if fg == LIGHT_GREEN:
                if lit is not None:
                    return None
                lit = i
            elif fg != GREEN:
                return None
        return lit

    def keys(self, *keys):
        ActionChains(self.d).send_keys(*keys).perform()

    def button(self, name):
        self.d.find_element(By.CSS_SELECTOR, '#keys button[data-key="%s"]' % name).click()


class WebTerminal(unittest.TestCase):

    def setUp(self):
        self.trap = Trap()
        self.service = Service(PROGRAM, SITE)
        self.driver = start_browser(self.trap)
        self.page = Page(self.driver)

    def tearDown(self):
        try:
            self.driver.quit()
        finally:
            self.service.close()
            self.trap.close()

    # ---- helpers ---------------------------------------------------------------------

    def load(self):
        self.driver.get(self.service.origin + "/")
        self.assertTrue(wait_for(lambda: self.page.status() == "connected"),
                        self.page.status())

    def wait_menu(self, lit):
        self.assertTrue(wait_for(lambda: self.page.lit_entry() == lit
                                 and self.page.cursor() == (80, 24)),
                        "entry %s not lit:\n%s" % (lit, self.page.screen()))

    def wait_cursor(self, x, y):
        self.assertTrue(wait_for(lambda: self.page.cursor() == (x, y)),
                        "cursor %s, not %s:\n%s" % (self.page.cursor(), (x, y), self.page.screen()))

    def wait_echo(self, x, y, shown):
        self.assertTrue(wait_for(lambda: self.page.text_at(x, y, len(shown)) == shown
                                 and self.page.cursor() == (x + len(shown), y)),
                        "no echo of %r at %s:\n%s" % (shown, (x, y), self.page.screen()))
        if shown.strip():
            self.assertEqual(self.page.cell(x, y)["fg"], LIGHT_GREEN)

    def wait_joining_then_end(self, press_key):
        self.assertTrue(wait_for(lambda: "Smoke Your Bong" in self.page.rows()[23]),
                        self.page.screen())
        press_key()
        self.assertEqual(self.service.wait_exit(0), 0)
        self.assertTrue(wait_for(lambda: self.page.status() == "ended"), self.page.status())
        self.assertIn("ended", self.driver.find_element(By.ID, "status-text").text)
        self.assertTrue(self.driver.find_element(By.ID, "again").is_displayed())

    def fit(self):
        return self.driver.execute_script("""
            const r = document.querySelector('.xterm-screen').getBoundingClientRect();
            const k = document.getElementById('keys').getBoundingClientRect();
            return {cols: vorla.term.cols, rows: vorla.term.rows, right: r.right,
                    bottom: r.bottom, width: r.width, keysBottom: k.bottom,
                    innerWidth: innerWidth, innerHeight: innerHeight};""")

    def fits_the_window(self):
        f = self.fit()
        return (f["cols"], f["rows"]) == (80, 25) and f["right"] <= f["innerWidth"] and \
            f["keysBottom"] <= f["innerHeight"] and f["width"] >= 0.9 * f["innerWidth"]

    def answer_file(self, name):
        dirs = self.service.session_dirs()
        self.assertEqual(len(dirs), 1, dirs)
        with open(os.path.join(dirs[0], name), "rb") as f:
            return f.read()

    def assert_only_loopback(self):
        # The browser's own services may knock at the trap (and get nothing);
        # the page asks for nothing but its origin's files and WebSocket.
        urls = page_requests(self.driver)
        ws = "ws://127.0.0.1:%d/" % self.service.port
        for url in urls:
            self.assertTrue(url.startswith(self.service.origin + "/") or url.startswith(ws), url)
        for name in ("", "xterm.js", "xterm.css", "telnet.js", "vorla.js", "vorla.css"):
            self.assertIn(self.service.origin + "/" + name, urls)
        self.assertIn(ws + "websockify", urls)
        pages = [r for r in self.trap.requests if ":%d" % self.service.port in r]
        self.assertEqual(pages, [])

    # ---- the runs --------------------------------------------------------------------

    def test_keyboard_run_menu_form_file_farewell(self):
        self.load()
        self.wait_menu(0)
        self.assertTrue(self.driver.execute_script(
            "return document.activeElement.classList.contains('xterm-helper-textarea');"),
            "the terminal has no keyboard focus")
        # The theme is the PC's: the highlighted entry is drawn in its light green.
        colour = self.driver.execute_script("""
            const el = [...document.querySelectorAll('.xterm-rows span')]
              .find(s => s.textContent.includes('WRITER/SUPPLIER'));
            return el && getComputedStyle(el).color;""")
        self.assertEqual(colour, "rgb(85, 255, 85)")
        self.screenshot_check()

        self.page.keys(Keys.ARROW_DOWN)
        self.wait_menu(1)
        self.page.keys(Keys.ENTER)
        self.wait_cursor(20, 13)
        self.assertIn("Real Full Name", self.page.screen())
        for i, (x, y, _, typed, _) in enumerate(COURIER):
            if typed:
                self.page.keys(typed)
                self.wait_echo(x, y, typed)
            self.page.keys(Keys.ENTER)
            if i + 1 < len(COURIER):
                self.wait_cursor(COURIER[i + 1][0], COURIER[i + 1][1])
        self.wait_menu(0)
        want = b"".join(label + stored + b"\r\n" for _, _, label, _, stored in COURIER)
        self.assertEqual(self.answer_file("VORLA-C.app"), want)

        self.page.keys(Keys.ESCAPE)
        self.wait_joining_then_end(lambda: self.page.keys(" "))
        self.assert_only_loopback()

    def test_closing_the_tab_mid_form_is_a_hang_up(self):
        self.load()
        self.wait_menu(0)
        self.page.keys(Keys.ENTER)
        x, y, label = WRITER_NAME
        self.wait_cursor(x, y)
        self.page.keys("Jo")
        self.wait_echo(x, y, "Jo")
        self.page.keys(Keys.ENTER)
        self.wait_cursor(*WRITER_HANDLE)
        self.page.keys("Ha")
        self.wait_echo(*WRITER_HANDLE, "Ha")
        self.assertTrue(self.service.wait_started(1))
        pid = self.service.copies[0][0]

        # A second tab keeps the browser up; the first one goes.
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        self.driver.switch_to.window(first)
        self.driver.close()
        self.assertTrue(wait_for(lambda: pid_gone(pid), timeout=1.0),
                        "the program still runs 1 s after the tab closed")
        self.assertEqual(self.service.wait_exit(0), 129)
        self.assertEqual(self.answer_file("VORLA-W.APP"), label + b"Jo\r\n")

    def test_phone_run_through_the_buttons(self):
        # Every key a phone's keyboard lacks comes from the buttons; only
        # letters are typed, as on a phone's on-screen keyboard. A phone's
        # narrow window: the screen stays 80x25 and shrinks to fit it whole.
        self.driver.set_window_size(420, 800)
        self.load()
        self.wait_menu(0)
        self.assertTrue(wait_for(self.fits_the_window), self.fit())
        self.page.button("down")
        self.wait_menu(1)
        self.page.button("up")
        self.wait_menu(0)
        self.page.button("enter")
        x, y, label = WRITER_NAME
        self.wait_cursor(x, y)
        self.page.keys("Jox")
        self.wait_echo(x, y, "Jox")
        self.page.button("backspace")
        self.wait_echo(x, y, "Jo")
        self.page.button("enter")
        self.wait_cursor(*WRITER_HANDLE)
        self.page.keys("Oops")
        self.wait_echo(*WRITER_HANDLE, "Oops")
        self.page.button("esc")  # in a form: erases the whole answer
        self.wait_echo(*WRITER_HANDLE, "")
        self.page.button("ctrl-c")
        self.assertEqual(self.service.wait_exit(0), 255)
        self.assertTrue(wait_for(lambda: self.page.status() == "ended"))
        self.assertEqual(self.answer_file("VORLA-W.APP"), label + b"Jo\r\n")

        # Start again: a new caller, a new copy, the menu; ESC leaves.
        self.driver.find_element(By.ID, "again").click()
        self.assertTrue(wait_for(lambda: self.page.status() == "connected"))
        self.wait_menu(0)
        self.assertTrue(self.service.wait_started(2))
        self.page.button("esc")
        self.assertTrue(wait_for(lambda: "Smoke Your Bong" in self.page.rows()[23]),
                        self.page.screen())
        self.page.button("enter")
        self.assertEqual(self.service.wait_exit(1), 0)
        self.assertTrue(wait_for(lambda: self.page.status() == "ended"))
        self.assert_only_loopback()

    # ---- the picture ------------------------------------------------------------------

    def screenshot_check(self):
        """The page with the menu, as docs/screens/web-menu.png shows it. A
        browser's pixels vary with its version and fonts, so what is checked
        is the terminal's text at that moment against web-menu.txt, and that
        the picture is there at the window's size."""
        png = self.driver.get_screenshot_as_png()
        text = self.page.screen() + "\n"
        png_path = os.path.join(SCREENS, "web-menu.png")
        txt_path = os.path.join(SCREENS, "web-menu.txt")
        if os.environ.get("VORLA_UPDATE_SCREENS") == "1":
            with open(png_path, "wb") as f:
                f.write(png)
            with open(txt_path, "w", encoding="utf-8") as f:
                f.write(text)
            return
        with open(txt_path, encoding="utf-8") as f:
            self.assertEqual(text, f.read(), "the page's menu is not web-menu.txt: "
                             "VORLA_UPDATE_SCREENS=1 to take the picture again")
        with open(png_path, "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", head[16:24]), png_size(png))


def png_size(png):
    return struct.unpack(">II", png[16:24])


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        sys.exit(64)
    PROGRAM, SITE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    SCREENS = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "screens")
    unittest.main(argv=sys.argv[:1], verbosity=2)
