// A caller's telnet connection: the socket and the telnet protocol on it.
// Input is read as it comes and split into the bytes typed (kept until
// taken), breaks and window sizes; the program's replies to the client's
// option requests go out at once; output is encoded and written whole.
// Every wait blocks in poll: nothing here spins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "console/telnet_protocol.h"

namespace vorla {

// Whether a client that reports this terminal type gets raw CP437 rather
// than UTF-8: a terminal type that TERM would give CP437 for, in any case;
// and no type at all (a client that will not say is most likely a BBS
// client).
bool telnet_type_wants_cp437(std::string_view terminal_type);

// How long a write may make no progress before the caller counts as gone.
inline constexpr int STALLED_WRITE_MS = 60'000;
// How long the first screen waits for the terminal type and window size.
inline constexpr int SETTLE_MS = 1'000;

class TelnetLink {
 public:
  // in_fd and out_fd may be the same socket. They are made non-blocking;
  // they are not closed here.
  TelnetLink(int in_fd, int out_fd, TelnetProtocol::Mode mode,
             int stalled_write_ms = STALLED_WRITE_MS);

  // Sends the negotiation (none in passive mode) and waits up to settle_ms
  // for the client's terminal type and window size. Keys typed meanwhile
  // are kept. wake_fd (or -1): readable means stop waiting.
  void start(int settle_ms, int wake_fd = -1);

  // Raw CP437 for the client (its terminal type, or none); in passive mode
  // always.
  bool cp437() const;
  TermSize size() const { return protocol_.window_size(); }

  enum class Written {
    All,    // every byte went out
    Gone,   // the peer closed or reset, or took nothing for the stall time
    Woken,  // wake_fd became readable while the client took nothing
  };
  // Writes bytes to the client, encoded. While the client takes no output,
  // its input is still read, so neither side waits for the other for ever.
  Written send(const char* data, size_t n, int wake_fd = -1);

  enum class Wait {
    Data,     // a typed byte is there to take
    Timeout,  // the time ran out
    Woken,    // wake_fd became readable (or a break or resize came)
    Gone,     // the peer closed or reset the connection
  };
  // Blocks until a typed byte is there (only when for_input), a break or a
  // window size came, wake_fd is readable, the link ends, or timeout_ms
  // (-1: no limit) passes. Telnet commands alone wake nothing.
  Wait wait(int timeout_ms, bool for_input, int wake_fd = -1);

  bool has_data() const { return !data_.empty(); }
  // Takes up to cap typed bytes; 0 when none wait.
  size_t take_bytes(uint8_t* buf, size_t cap);
  // Takes (and clears) a break (IAC IP, IAC BRK) / a new window size.
  bool take_break();
  bool take_resize();

  bool gone() const { return gone_; }

  // Called when wake_fd becomes readable during the first screen's wait or
  // a write: true stops it (the rest of the write is dropped), false goes
  // on. Without one, any wake stops it.
  void on_wake(std::function<bool()> stop) { stop_ = std::move(stop); }

 private:
  // Reads what the socket has now; false when it has ended.
  bool read_now(int wake_fd);
  Written write_raw(const char* data, size_t n, int wake_fd);
  void lose();

  int in_;
  int out_;
  bool in_socket_ = false;
  bool out_socket_ = false;
  bool passive_;
  int stalled_ms_;
  TelnetProtocol protocol_;
  std::deque<uint8_t> data_;
  bool brk_ = false;
  bool resized_ = false;
  bool gone_ = false;
  bool writing_ = false;  // inside write_raw: replies wait until it is done
  std::string pending_replies_;
  std::function<bool()> stop_;
};

}  // namespace vorla
