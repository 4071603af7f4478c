// A caller's telnet connection, the same on every system: the telnet
// protocol over a SocketPort. Input is read as it comes and split into the
// bytes typed (kept, up to a cap, until the program takes them), breaks and
// window sizes; the replies to the caller's option requests wait in a
// bounded queue; output is encoded and written whole, with the caller's
// input still read while its window is full. Breaks and the end of the
// stream keep their place among the typed bytes: a telnet break is the
// byte 3 (Ctrl-C) at its place, and the end is told once every byte before
// it has been taken. Only where that place is lost (keys dropped over the
// cap) or out of reach (the caller's window full) does a break act at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/socket_port.h"
#include "console/telnet_protocol.h"

namespace vorla {

// A lone ESC on a socket: a sequence may come split across packets.
inline constexpr uint64_t SOCKET_ESC_ALONE_MS = 250;
// How long output may make no progress before the caller counts as gone.
inline constexpr int STALLED_WRITE_MS = 60'000;
// How long the first screen waits for the terminal type and window size.
inline constexpr int SETTLE_MS = 1'000;
// Typed bytes kept while the program does not read them; more is dropped,
// as a full keyboard buffer drops keys.
inline constexpr size_t MAX_KEPT_INPUT = 64 * 1024;
// Replies to the caller's requests waiting for room in its window; a
// caller that reads none of them gets no more.
inline constexpr size_t MAX_PENDING_REPLIES = 4 * 1024;

// Whether a client that reports this terminal type gets raw CP437 rather
// than UTF-8: a terminal type that TERM would give CP437 for, in any case;
// and no type at all (a client that will not say is most likely a BBS
// client).
bool telnet_type_wants_cp437(std::string_view terminal_type);

struct TelnetLimits {
  size_t input = MAX_KEPT_INPUT;
  size_t replies = MAX_PENDING_REPLIES;
  int stall_ms = STALLED_WRITE_MS;
};

class TelnetSession {
 public:
  TelnetSession(SocketPort& port, TelnetProtocol::Mode mode, TelnetLimits limits = {});

  // Sends the negotiation (none in passive mode) and waits up to settle_ms
  // for the client's terminal type and window size. Keys typed meanwhile
  // are kept.
  void start(int settle_ms);

  // Raw CP437 for the client (its terminal type, or none); in passive mode
  // always.
  bool cp437() const;
  TermSize size() const { return protocol_.window_size(); }

  enum class Written {
    All,    // every byte went out
    Gone,   // the peer is gone, or took nothing for the stall time
    Woken,  // the wake fired (and the on_wake handler said stop), or a
            // break came, while the client took nothing: the rest is dropped
  };
  Written send(const char* data, size_t n);

  enum class Wait {
    Data,     // a typed byte is there to take
    Timeout,  // the time ran out
    Woken,    // the wake fired, or a break or window size is there
    Gone,     // the caller is gone
  };
  // Blocks until a typed byte is there (only when for_input), a break or a
  // window size is there, the wake fires, the output is gone, or timeout_ms
  // (-1: no limit) passes. The end of the input is told only to a wait for
  // input, once every byte before it has been taken: keys decoded and not
  // yet used still count. Telnet commands alone wake nothing.
  Wait wait(int timeout_ms, bool for_input);

  // Takes up to cap typed bytes; 0 when none wait (or a break must act
  // first).
  size_t take_bytes(uint8_t* buf, size_t cap);
  // Takes (and clears) a break that acts at once / a new window size.
  bool take_break();
  bool take_resize();

  // The output is gone (a write failed, or made no progress for the stall
  // time): the caller is gone at once.
  bool output_gone() const { return output_gone_; }
  // The output is gone, or the input has ended and every byte before its
  // end has been taken.
  bool gone() const;

  // Called when the wake fires during the first screen's wait or a write:
  // true stops it, false goes on. Without one, any wake stops it.
  void on_wake(std::function<bool()> stop) { stop_ = std::move(stop); }

  // Bytes held for the caller and from it: what the caps bound.
  size_t held_input() const { return input_.size(); }
  size_t held_replies() const { return replies_.size(); }

 private:
  // Reads what the socket has now (a bounded number of reads).
  void read_now();
  void keep(std::string_view typed);
  // Writes what fits of bytes; false once the output is gone.
  bool write_fitting(std::string_view& bytes);
  void flush_replies();
  // The output made no progress since blocked_since_: past the stall time?
  bool stalled();
  int stall_left();
  void lose_output() { output_gone_ = true; }
  bool woken_stops() { return !stop_ || stop_(); }

  SocketPort& port_;
  TelnetProtocol protocol_;
  TelnetLimits limits_;
  bool passive_;
  std::deque<uint8_t> input_;
  bool brk_ = false;          // a break that acts at once, before the keys held
  bool typed_break_ = false;  // the byte 3 came in what was read
  bool input_ended_ = false;  // the end, after the keys held
  bool output_gone_ = false;
  bool resized_ = false;
  bool writing_ = false;  // inside send: replies wait until it is done
  std::string replies_;
  TelnetInput scratch_;                    // what one read found
  std::optional<uint64_t> blocked_since_;  // output took nothing since then
  std::function<bool()> stop_;
};

}  // namespace vorla
