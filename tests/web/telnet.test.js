// The web terminal's telnet module, byte by byte, with node's own test runner:
//   node --test tests/web/
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const T = require(path.join(__dirname, "..", "..", "contrib", "web", "telnet.js"));

const { IAC, DO, DONT, WILL, WONT, SB, SE, BINARY, ECHO, SGA, TTYPE, NAWS } = T;
const STATUS = 5, LINEMODE = 34, NEW_ENVIRON = 39;

function session() {
  return new T.TelnetSession({ terminalType: "xterm-256color", cols: 80, rows: 25 });
}
function feed(s, ...bytes) {
  const { data, reply } = s.receive(Uint8Array.from(bytes));
  return { data: [...data], reply: [...reply] };
}
const ttypeIs = [IAC, SB, TTYPE, 0, ...Buffer.from("xterm-256color"), IAC, SE];
const naws80x25 = [IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE];

// What the service sends as it starts, and what we must answer to each.
const cases = [
  ["DO TTYPE: WILL", [IAC, DO, TTYPE], [IAC, WILL, TTYPE]],
  ["DO NAWS: WILL and the size", [IAC, DO, NAWS], [IAC, WILL, NAWS, ...naws80x25]],
  ["DO BINARY: WILL", [IAC, DO, BINARY], [IAC, WILL, BINARY]],
  ["DO SGA: WILL", [IAC, DO, SGA], [IAC, WILL, SGA]],
  ["WILL ECHO: DO", [IAC, WILL, ECHO], [IAC, DO, ECHO]],
  ["WILL SGA: DO", [IAC, WILL, SGA], [IAC, DO, SGA]],
  ["WILL BINARY: DO", [IAC, WILL, BINARY], [IAC, DO, BINARY]],
  ["DO LINEMODE: WONT", [IAC, DO, LINEMODE], [IAC, WONT, LINEMODE]],
  ["DO ECHO (we do not echo): WONT", [IAC, DO, ECHO], [IAC, WONT, ECHO]],
  ["WILL STATUS: DONT", [IAC, WILL, STATUS], [IAC, DONT, STATUS]],
  ["WILL TTYPE (theirs): DONT", [IAC, WILL, TTYPE], [IAC, DONT, TTYPE]],
  ["DONT / WONT of what is off: silence", [IAC, DONT, SGA, IAC, WONT, ECHO], []],
];
for (const [name, input, want] of cases) {
  test(name, () => {
    const r = feed(session(), ...input);
    assert.deepEqual(r.reply, want);
    assert.deepEqual(r.data, []);
  });
}

test("every question is answered once: repeated offers and refusals loop nowhere", () => {
  const s = session();
  const round = [IAC, DO, TTYPE, IAC, WILL, ECHO, IAC, DO, NEW_ENVIRON, IAC, WILL, STATUS];
  assert.deepEqual(feed(s, ...round).reply,
    [IAC, WILL, TTYPE, IAC, DO, ECHO, IAC, WONT, NEW_ENVIRON, IAC, DONT, STATUS]);
  assert.deepEqual(feed(s, ...round).reply, []);
  assert.deepEqual(feed(s, ...round).reply, []);
});

test("an option switched off can be agreed again, each change answered once", () => {
  const s = session();
  feed(s, IAC, WILL, ECHO);
  assert.deepEqual(feed(s, IAC, WONT, ECHO).reply, [IAC, DONT, ECHO]);
  assert.deepEqual(feed(s, IAC, WONT, ECHO).reply, []);
  assert.deepEqual(feed(s, IAC, WILL, ECHO).reply, [IAC, DO, ECHO]);
  feed(s, IAC, DO, SGA);
  assert.deepEqual(feed(s, IAC, DONT, SGA).reply, [IAC, WONT, SGA]);
});

test("TERMINAL-TYPE SEND gets the type, once agreed; before that nothing", () => {
  const s = session();
  assert.deepEqual(feed(s, IAC, SB, TTYPE, 1, IAC, SE).reply, []);
  feed(s, IAC, DO, TTYPE);
  assert.deepEqual(feed(s, IAC, SB, TTYPE, 1, IAC, SE).reply, ttypeIs);
  assert.deepEqual(feed(s, IAC, SB, TTYPE, 1, IAC, SE).reply, ttypeIs); // asked again: told again
});

test("a window size with a 255 in it is sent doubled", () => {
  const s = new T.TelnetSession({ cols: 255, rows: 25 });
  assert.deepEqual(feed(s, IAC, DO, NAWS).reply,
    [IAC, WILL, NAWS, IAC, SB, NAWS, 0, 255, 255, 0, 25, IAC, SE]);
});

test("data: IAC IAC is 255; commands and subnegotiations are taken out", () => {
  const s = session();
  const r = feed(s, 65, IAC, IAC, 66, IAC, 241 /* NOP */, 67, IAC, SB, 99, 1, IAC, IAC, 2, IAC,
    SE, 68, IAC, 249 /* GA */, 13, 10);
  assert.deepEqual(r.data, [65, 255, 66, 67, 68, 13, 10]);
  assert.deepEqual(r.reply, []);
});

test("a command split across messages is put together", () => {
  const s = session();
  const bytes = [72, IAC, DO, TTYPE, 73, IAC, IAC, 74, IAC, SB, TTYPE, 1, IAC, SE, 75];
  const data = [];
  const reply = [];
  for (const b of bytes) {
    const r = feed(s, b);
    data.push(...r.data);
    reply.push(...r.reply);
  }
  assert.deepEqual(data, [72, 73, 255, 74, 75]);
  assert.deepEqual(reply, [IAC, WILL, TTYPE, ...ttypeIs]);
});

test("an endless subnegotiation keeps no more than a bounded buffer and ends cleanly", () => {
  const s = session();
  feed(s, IAC, DO, TTYPE);
  const big = new Uint8Array(100000).fill(1);
  feed(s, IAC, SB, TTYPE);
  s.receive(big);
  assert.ok(s.sub.length <= 512);
  const r = feed(s, IAC, SE, 90);
  assert.deepEqual(r.reply, []); // no answer to a mangled request
  assert.deepEqual(r.data, [90]);
});

test("typed bytes go out with every 255 doubled", () => {
  const s = session();
  assert.deepEqual([...s.encode(Uint8Array.from([97, 255, 13, 255, 255]))],
    [97, 255, 255, 13, 255, 255, 255, 255]);
  assert.deepEqual([...s.encode(new Uint8Array(0))], []);
});
