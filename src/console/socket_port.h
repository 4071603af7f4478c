// What a telnet session needs of a system's socket: read what is there,
// write what fits, and wait for either with a deadline, plus a wake that
// the system fires from outside the byte stream (a signal, the node
// window's Ctrl-C or close). Each system implements it over its own calls;
// everything above it is written once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorla {

class SocketPort {
 public:
  virtual ~SocketPort() = default;

  // Reads what is there now: the number of bytes (> 0); 0 when the stream
  // has ended (the peer's close or reset); -1 when nothing is there yet.
  virtual long read_some(uint8_t* buffer, size_t n) = 0;

  // Writes what fits now: the number of bytes taken (0 when none fit); -1
  // when the peer is gone (reset, closed for output, an unusable socket).
  virtual long write_some(const char* data, size_t n) = 0;

  // What a wait found; any combination, none on a time-out.
  enum Ready : unsigned {
    READABLE = 1,  // read_some will not block (bytes, or the end)
    WRITABLE = 2,  // write_some can take something (or will report the peer gone)
    WOKEN = 4,     // the wake fired
  };
  // Blocks until one of what is asked for is there, the wake fires, or
  // timeout_ms passes (-1: no limit; 0: just look).
  virtual unsigned wait(bool for_read, bool for_write, int timeout_ms) = 0;

  // A monotonic clock in milliseconds.
  virtual uint64_t now_ms() = 0;
};

}  // namespace vorla
