// A socket for the telnet session's tests: what the caller sends comes in
// chunks of a chosen read size, its window takes a chosen number of bytes,
// and time is virtual: a wait that nothing can end lets the time pass, or
// brings the caller's next chunk (what it sends while the program waits).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string>

#include "console/socket_port.h"

namespace vorla::test {

class ScriptedSocket final : public SocketPort {
 public:
  std::string incoming;           // sent by the caller, not yet read
  bool fin = false;               // the caller's end of the stream follows it
  size_t read_size = 4096;        // the most one read gives
  std::deque<std::string> later;  // sent by the caller, one chunk per blocked wait
  size_t window = std::numeric_limits<size_t>::max();  // what the caller still takes
  bool reset = false;                                  // writes fail: the peer is gone
  bool woken = false;                                  // the wake fires (once)
  std::string written;
  uint64_t now = 1000;
  int blocked_waits = 0;

  long read_some(uint8_t* buffer, size_t n) override {
    if (incoming.empty()) return fin ? 0 : -1;
    const size_t k = std::min({n, read_size, incoming.size()});
    std::copy_n(incoming.begin(), k, buffer);
    incoming.erase(0, k);
    return static_cast<long>(k);
  }
  long write_some(const char* data, size_t n) override {
    if (reset) return -1;
    const size_t k = std::min(n, window);
    window -= k;
    written.append(data, k);
    return static_cast<long>(k);
  }
  unsigned wait(bool for_read, bool for_write, int timeout_ms) override {
    for (;;) {
      unsigned ready = 0;
      if (for_read && (!incoming.empty() || fin)) ready |= READABLE;
      if (for_write && (window > 0 || reset)) ready |= WRITABLE;
      if (woken) ready |= WOKEN;
      woken = false;
      if (ready != 0) return ready;
      if (++blocked_waits > 100000) throw std::runtime_error("the session spins");
      if (!later.empty() && for_read) {
        incoming += later.front();
        later.pop_front();
        continue;
      }
      if (timeout_ms < 0) throw std::runtime_error("a wait nothing can end");
      now += static_cast<uint64_t>(timeout_ms);
      return 0;
    }
  }
  uint64_t now_ms() override { return now; }
};

}  // namespace vorla::test
