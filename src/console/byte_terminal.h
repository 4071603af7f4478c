// The byte-stream seam under the console: a terminal that takes bytes out and
// gives bytes in, reports its size, and tells what happened outside the byte
// stream (breaks, resizes, ends) in terms of no particular system. A POSIX
// terminal, a telnet socket or a Windows console each implement it; whatever
// a line needs of its own (telnet commands, window-size reports) is filtered
// out below this interface, so the key decoder above sees only typed bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/keys.h"
#include "console/screen.h"

namespace vorla {

// Why the program has to end now, whatever the system calls it.
enum class EndReason : uint8_t {
  None,
  HangUp,      // the line is gone (a hang-up, the peer's close, a dead output)
  Terminate,   // asked to end (a termination request from outside)
  EndOfInput,  // input ended for good where no line was lost (a pipe at its end)
};

// Things that happened outside the byte stream since they were last taken.
struct TerminalEvents {
  bool brk = false;     // the PC's Ctrl-Break (Ctrl-C, Ctrl-\, a telnet IP or BRK)
  bool redraw = false;  // resized, or resumed after a suspend: repaint everything
  EndReason end = EndReason::None;
  int end_status = 0;        // the exit code this system gives that end; 0: the usual one
  bool output_gone = false;  // the terminal is gone: write nothing more to it
  bool any() const { return brk || redraw || end != EndReason::None; }
  // Records an end; a real end wins over a plain end of input, else the first stays.
  void end_with(EndReason reason, int status = 0) {
    if (end == EndReason::None ||
        (end == EndReason::EndOfInput && reason != EndReason::EndOfInput)) {
      end = reason;
      end_status = status;
    }
  }
};

enum class WaitResult {
  Ready,    // at least one input byte can be read without blocking
  Timeout,  // the time ran out
  Event,    // something is waiting in take_events()
};

class ByteTerminal {
 public:
  virtual ~ByteTerminal() = default;

  // Takes the terminal (modes set, any negotiation done, then
  // terminal_setup_bytes for its character set sent) / puts it back as it
  // was found (terminal_restore_bytes sent where its output is still there,
  // modes back), without flushing its input.
  virtual void take_terminal() = 0;
  virtual void release_terminal() = 0;

  // Bytes that were read but never taken as keys (the key that ended the
  // farewell's wave), handed back just before release_terminal for whatever
  // reads the terminal next, where the line allows that.
  virtual void give_back(const char* /*bytes*/, size_t /*n*/) {}

  // Raw CP437 on the wire (BBS clients) instead of UTF-8. Read once the
  // terminal is taken (a line may learn it while being taken) and fixed then.
  virtual bool cp437_mode() const = 0;

  // How long a lone ESC waits for the rest of a sequence before it is the
  // ESC key: longer where a sequence may come split across packets.
  virtual uint64_t esc_alone_ms() const { return ESC_ALONE_MS; }

  // The terminal's size; 80x25 where it cannot be read.
  virtual TermSize size() = 0;

  // Sends bytes to the terminal, all of them. False once the terminal is
  // gone; the terminal then also reports output_gone and a hang-up.
  virtual bool write_out(const char* data, size_t n) = 0;

  // Blocks until an event is pending, timeout_ms has passed (-1: no limit;
  // 0: just look), or, when for_input is set, input can be read. Reads
  // nothing: a key that is never read stays for whoever reads the terminal
  // next. With for_input clear it is a plain pause that only events cut
  // short (the keyboard is not looked at).
  virtual WaitResult wait(int timeout_ms, bool for_input) = 0;

  // Some of the bytes read since the last call made a key (or a break):
  // someone is typing. Told at most once per read_input, whatever the number
  // of keys in it. Bytes that make no key (an unknown sequence, invalid UTF-8,
  // a character without a CP437 code) are not told.
  virtual void key_decoded() {}

  // Reads what input wait reported, up to cap bytes, without blocking. 0 if
  // nothing was there (or what was there was no typed byte, such as a line's
  // own command). Bytes read ahead and never taken as keys come back through
  // give_back at the end.
  virtual size_t read_input(uint8_t* buf, size_t cap) = 0;

  // Whether read_input gives the PC's key codes themselves (0 and then the
  // scan code for a key without a character) rather than typed bytes: a
  // system console that reports keys, not a byte stream, decodes them
  // itself. Read once the terminal is taken.
  virtual bool gives_key_codes() const { return false; }

  // Takes (and clears) the pending events. Returns at once, with one
  // exception: a suspend asked for (Ctrl-Z) is carried out in here, so the
  // process may stop inside this call until it is continued.
  virtual TerminalEvents take_events() = 0;
};

}  // namespace vorla
