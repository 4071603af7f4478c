// The telnet side of the web terminal: bytes from the service in, the
// screen's bytes and the replies out; keys in, bytes for the line out.
// Plain code over byte arrays, no browser in it, so node can test it.
//
// What it agrees to: the service's offers of ECHO, SGA and BINARY (DO), and
// its requests for BINARY, SGA, TERMINAL-TYPE and NAWS (WILL). Every other
// option is refused once and never again, so two sides can never loop.
// TERMINAL-TYPE SEND gets the type, NAWS the fixed window size. IAC IAC in
// the data is the byte 255; every other command and subnegotiation is taken
// out of what reaches the screen.
(function (root, factory) {
  if (typeof module === "object" && module.exports) module.exports = factory();
  else root.VorlaTelnet = factory();
})(typeof self !== "undefined" ? self : this, function () {
  "use strict";

  const IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
  const BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;
  const TTYPE_IS = 0, TTYPE_SEND = 1;
  // A subnegotiation longer than this is kept no further (it is dropped anyway
  // unless it is a short TERMINAL-TYPE SEND).
  const MAX_SUB = 512;

  // What we do ourselves when asked (DO), and what we let the service do (WILL).
  const OURS = new Set([BINARY, SGA, TTYPE, NAWS]);
  const THEIRS = new Set([BINARY, ECHO, SGA]);

  const Data = 0, Command = 1, Option = 2, Sub = 3, SubIac = 4;

  class TelnetSession {
    // terminalType: the name told on TERMINAL-TYPE SEND; cols, rows: the
    // window size told by NAWS.
    constructor({ terminalType = "xterm-256color", cols = 80, rows = 25 } = {}) {
      this.terminalType = terminalType;
      this.cols = cols;
      this.rows = rows;
      this.state = Data;
      this.verb = 0;
      this.sub = [];
      this.subOverflow = false;
      this.us = new Set(); // options in effect on our side
      this.them = new Set(); // options in effect on the service's side
      this.refused = new Set(); // "verb:option" pairs already refused once
    }

    // Takes bytes from the service. Returns { data, reply }: the bytes for
    // the screen and the bytes to send back (possibly empty).
    receive(bytes) {
      const data = [];
      const reply = [];
      for (const b of bytes) {
        switch (this.state) {
          case Data:
            if (b === IAC) this.state = Command;
            else data.push(b);
            break;
          case Command:
            if (b === IAC) {
              data.push(IAC);
              this.state = Data;
            } else if (b === DO || b === DONT || b === WILL || b === WONT) {
              this.verb = b;
              this.state = Option;
            } else if (b === SB) {
              this.sub = [];
              this.subOverflow = false;
              this.state = Sub;
            } else {
              this.state = Data; // NOP, GA, AYT, ...: nothing for the screen
            }
            break;
          case Option:
            this.option(this.verb, b, reply);
            this.state = Data;
            break;
          case Sub:
            if (b === IAC) this.state = SubIac;
            else this.keep(b);
            break;
          case SubIac:
            if (b === SE) {
              this.subnegotiation(reply);
              this.state = Data;
            } else {
              if (b === IAC) this.keep(IAC);
              this.state = Sub;
            }
            break;
        }
      }
      return { data: Uint8Array.from(data), reply: Uint8Array.from(reply) };
    }

    // Bytes typed, ready for the line: every 255 doubled.
    encode(bytes) {
      const out = [];
      for (const b of bytes) {
        out.push(b);
        if (b === IAC) out.push(IAC);
      }
      return Uint8Array.from(out);
    }

    keep(b) {
      if (this.sub.length < MAX_SUB) this.sub.push(b);
      else this.subOverflow = true;
    }

    option(verb, opt, reply) {
      if (verb === DO) {
        if (!OURS.has(opt)) return this.refuse(WONT, opt, reply);
        if (this.us.has(opt)) return;
        this.us.add(opt);
        reply.push(IAC, WILL, opt);
        if (opt === NAWS) this.windowSize(reply);
      } else if (verb === DONT) {
        if (this.us.delete(opt)) reply.push(IAC, WONT, opt);
      } else if (verb === WILL) {
        if (!THEIRS.has(opt)) return this.refuse(DONT, opt, reply);
        if (this.them.has(opt)) return;
        this.them.add(opt);
        reply.push(IAC, DO, opt);
      } else if (verb === WONT) {
        if (this.them.delete(opt)) reply.push(IAC, DONT, opt);
      }
    }

    refuse(verb, opt, reply) {
      const key = verb + ":" + opt;
      if (this.refused.has(key)) return;
      this.refused.add(key);
      reply.push(IAC, verb, opt);
    }

    windowSize(reply) {
      reply.push(IAC, SB, NAWS);
      for (const b of [this.cols >> 8, this.cols & 255, this.rows >> 8, this.rows & 255]) {
        reply.push(b);
        if (b === IAC) reply.push(IAC);
      }
      reply.push(IAC, SE);
    }

    subnegotiation(reply) {
      const s = this.sub;
      if (this.subOverflow || s.length !== 2 || s[0] !== TTYPE || s[1] !== TTYPE_SEND) return;
      if (!this.us.has(TTYPE)) return; // asked without having agreed: say nothing
      reply.push(IAC, SB, TTYPE, TTYPE_IS);
      for (let i = 0; i < this.terminalType.length; ++i)
        reply.push(this.terminalType.charCodeAt(i) & 0x7f);
      reply.push(IAC, SE);
    }
  }

  return { TelnetSession, IAC, DO, DONT, WILL, WONT, SB, SE, BINARY, ECHO, SGA, TTYPE, NAWS };
});
