// The thin device under the console: bytes out, bytes in with a timeout, a
// clock, the terminal's size, files. One implementation drives the real
// terminal, another is scripted for tests with a virtual clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/screen.h"

namespace vorla {

struct TermSize {
  int cols = 80;
  int rows = 25;
};

// Things that happened outside the byte stream since they were last taken.
struct DeviceEvents {
  bool brk = false;           // Ctrl-C / Ctrl-\ (the PC's Ctrl-Break)
  bool redraw = false;        // resized, or resumed after a suspend: repaint everything
  int end_signal = 0;         // SIGHUP, SIGTERM, or SIGHUP for a hang-up seen on the line
  bool end_of_input = false;  // input ended for good (a read gave 0)
  bool output_gone = false;   // the terminal is gone: write nothing more to it
  bool any() const { return brk || redraw || end_signal != 0 || end_of_input; }
};

enum class WaitResult {
  Ready,    // at least one input byte can be read without blocking
  Timeout,  // the time ran out
  Event,    // something is waiting in take_events()
};

class Device {
 public:
  virtual ~Device() = default;

  // Raw CP437 on the wire (BBS clients) instead of UTF-8. Fixed at start.
  virtual bool cp437_mode() const = 0;

  // Sends bytes to the terminal, all of them. False once the terminal is
  // gone; the device then also reports output_gone and a hang-up.
  virtual bool write_out(const char* data, size_t n) = 0;

  // Blocks until an event is pending, timeout_ms has passed (-1: no limit;
  // 0: just look), or, when for_input is set, input can be read. Reads
  // nothing: a key that is never read stays for whoever reads the terminal
  // next. With for_input clear it is a plain pause that only events cut
  // short (the keyboard is not looked at).
  virtual WaitResult wait(int timeout_ms, bool for_input) = 0;

  // Reads one byte that wait reported. False if none was there.
  virtual bool read_byte(uint8_t& byte) = 0;

  // Takes (and clears) the pending events. Cheap and never blocks: the
  // console looks at every write.
  virtual DeviceEvents take_events() = 0;

  // Milliseconds on a monotonic clock.
  virtual uint64_t now_ms() = 0;

  // The terminal's size; 80x25 where it cannot be read.
  virtual TermSize size() = 0;

  // Answer files in the current directory. Results below 0 are -errno.
  virtual int file_create(const char* name) = 0;                           // handle >= 0
  virtual long file_write(int handle, const uint8_t* data, size_t n) = 0;  // bytes written
  virtual int file_close(int handle) = 0;

  // Takes the terminal (modes set, the setup bytes sent) / puts it back as it
  // was found, without flushing its input. The bytes come from the renderer.
  virtual void take_terminal(const char* setup, size_t n) = 0;
  virtual void release_terminal(const char* restore, size_t n) = 0;

  // Called each time the console brings the terminal up to date, with what
  // it is about to show. Test devices keep it; the real terminal ignores it.
  virtual void on_present(const TextScreen& /*cells*/, int /*cursor_x*/, int /*cursor_y*/,
                          TextAttribute /*attr*/) {}
};

}  // namespace vorla
