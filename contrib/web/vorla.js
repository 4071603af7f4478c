// The web terminal: xterm.js shows the program, a WebSocket on this page's
// own origin carries telnet to and from the service (websockify passes it on
// to the program), the buttons send the keys a phone lacks.
(function () {
  "use strict";

  const COLS = 80;
  const ROWS = 25;
  const BASE_FONT_SIZE = 16;

  // The PC's sixteen text colours (VGA), in ANSI order.
  const VGA = {
    background: "#000000",
    foreground: "#aaaaaa",
    cursor: "#aaaaaa",
    cursorAccent: "#000000",
    black: "#000000",
    red: "#aa0000",
    green: "#00aa00",
    yellow: "#aa5500",
    blue: "#0000aa",
    magenta: "#aa00aa",
    cyan: "#00aaaa",
    white: "#aaaaaa",
    brightBlack: "#555555",
    brightRed: "#ff5555",
    brightGreen: "#55ff55",
    brightYellow: "#ffff55",
    brightBlue: "#5555ff",
    brightMagenta: "#ff55ff",
    brightCyan: "#55ffff",
    brightWhite: "#ffffff",
  };

  // What each button sends, as a terminal's keyboard would.
  const KEYS = {
    esc: "\x1b",
    up: "\x1b[A",
    down: "\x1b[B",
    enter: "\r",
    backspace: "\x7f",
    "ctrl-c": "\x03",
  };

  const statusLine = document.getElementById("status");
  const statusText = document.getElementById("status-text");
  const again = document.getElementById("again");
  const holder = document.getElementById("terminal");
  const encoder = new TextEncoder();

  const term = new Terminal({
    cols: COLS,
    rows: ROWS,
    scrollback: 0,
    fontSize: BASE_FONT_SIZE,
    fontFamily: '"DejaVu Sans Mono", "Liberation Mono", Consolas, "Courier New", monospace',
    lineHeight: 1,
    letterSpacing: 0,
    theme: VGA,
    drawBoldTextInBrightColors: true,
    minimumContrastRatio: 1,
    cursorBlink: true,
    cursorStyle: "underline",
    allowTransparency: false,
  });
  term.open(holder);

  let socket = null;
  let telnet = null;

  function setStatus(state, text) {
    statusLine.dataset.state = state;
    statusText.textContent = text;
    again.hidden = state !== "ended";
  }

  function sendBytes(bytes) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(telnet.encode(bytes));
  }

  function connect() {
    term.reset();
    telnet = new VorlaTelnet.TelnetSession({ terminalType: "xterm-256color", cols: COLS, rows: ROWS });
    setStatus("connecting", "Connecting…");
    const url = new URL("websockify", location.href);
    url.protocol = location.protocol === "https:" ? "wss:" : "ws:";
    const ws = new WebSocket(url.href, ["binary"]);
    ws.binaryType = "arraybuffer";
    socket = ws;
    let opened = false;
    ws.onopen = () => {
      opened = true;
      setStatus("connected", "Connected");
    };
    ws.onmessage = (event) => {
      if (ws !== socket) return;
      const { data, reply } = telnet.receive(new Uint8Array(event.data));
      if (reply.length) ws.send(reply);
      if (data.length) term.write(data);
    };
    ws.onclose = () => {
      if (ws !== socket) return;
      socket = null;
      setStatus("ended", opened ? "The session ended." : "The service could not be reached.");
    };
  }

  term.onData((text) => sendBytes(encoder.encode(text)));
  term.onBinary((text) => sendBytes(Uint8Array.from(text, (c) => c.charCodeAt(0) & 255)));

  for (const button of document.querySelectorAll("#keys button")) {
    // The terminal keeps the keyboard focus: a tap on a button takes none.
    button.addEventListener("mousedown", (event) => event.preventDefault());
    button.addEventListener("click", () => {
      sendBytes(encoder.encode(KEYS[button.dataset.key]));
      term.focus();
    });
  }
  again.addEventListener("click", () => {
    connect();
    term.focus();
  });

  // 80x25 always; the font grows or shrinks so the screen fills the space
  // it has, its proportions kept.
  function fit() {
    const screen = holder.querySelector(".xterm-screen");
    if (!screen || !screen.offsetWidth || !screen.offsetHeight) return;
    const size = term.options.fontSize;
    const scale = Math.min(holder.clientWidth / screen.offsetWidth,
                           holder.clientHeight / screen.offsetHeight);
    const next = Math.max(6, Math.floor(size * scale * 2) / 2);
    if (next !== size) term.options.fontSize = next;
  }
  new ResizeObserver(() => requestAnimationFrame(fit)).observe(holder);
  window.addEventListener("resize", fit);
  if (document.fonts) document.fonts.ready.then(fit);

  // For the page's own tests and for anyone at the browser's console.
  window.vorla = { term, connect };

  connect();
  term.focus();
})();
