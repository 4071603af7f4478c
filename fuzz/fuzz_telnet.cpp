// The telnet protocol over any byte stream, in any pieces. Input: a flags
// byte (bit 0: passive mode, as under a BBS; bits 1-7 seed how the stream
// is cut), then the bytes a client sends.
//
// Three protocols read the same stream: all at once, a byte at a time, and
// in pieces of varying length. They must agree on every byte typed, every
// reply, whether a break came, the window size and the terminal type. The
// replies stay in proportion to what came (nothing loops), a passive one
// never replies, and output encoded for the client reads back as it was.
//
// Then a session with small caps reads the same stream from a caller whose
// window is shut or nearly so, then ends it: the input and the replies it
// holds never pass their caps, it never spins, and the end is told once
// every key has been taken.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/telnet_protocol.h"
#include "console/telnet_session.h"
#include "fuzz_common.h"
#include "support/scripted_socket.h"

namespace vorla::fuzz {
namespace {

struct Run {
  TelnetProtocol protocol;
  std::string data;
  std::string reply;
  bool brk = false;

  explicit Run(TelnetProtocol::Mode mode) : protocol(mode) { reply = protocol.start(); }

  void feed(const uint8_t* p, size_t n) {
    TelnetInput in;
    protocol.receive(p, n, in);
    check(in.data.size() <= n, "more bytes typed than came");
    data += in.data;
    reply += in.reply;
    brk = brk || in.brk;
  }
};

void same(const Run& a, const Run& b) {
  check(a.data == b.data, "bytes typed depend on how the stream was cut");
  check(a.reply == b.reply, "replies depend on how the stream was cut");
  check(a.brk == b.brk, "a break depends on how the stream was cut");
  const TermSize sa = a.protocol.window_size();
  const TermSize sb = b.protocol.window_size();
  check(sa.cols == sb.cols && sa.rows == sb.rows, "window size depends on the cut");
  check(a.protocol.terminal_type() == b.protocol.terminal_type(), "type depends on the cut");
  check(a.protocol.settled() == b.protocol.settled(), "settled depends on the cut");
}

// Output for the client, read back by a protocol at the other end, gives
// the bytes that were sent (CR aside: CR LF and CR NUL read as CR).
void round_trip(const TelnetProtocol& sender, const std::string& payload) {
  std::string wire;
  sender.encode(payload, wire);
  TelnetProtocol reader(TelnetProtocol::Mode::Passive);
  TelnetInput in;
  reader.receive(wire, in);
  check(in.data == payload, "encoded output does not read back");
  check(!in.brk && in.reply.empty(), "encoded output holds a command");
}

constexpr size_t INPUT_CAP = 64;
constexpr size_t REPLY_CAP = 32;

void session(TelnetProtocol::Mode mode, uint8_t flags, const uint8_t* stream, size_t n) {
  test::ScriptedSocket sock;
  sock.incoming.assign(reinterpret_cast<const char*>(stream), n);
  sock.fin = true;
  sock.read_size = 1 + (flags >> 1) % 97;
  sock.window = (flags & 0x80) != 0 ? 0 : (flags >> 3) % 16;
  TelnetSession s(sock, mode,
                  TelnetLimits{.input = INPUT_CAP, .replies = REPLY_CAP, .stall_ms = 1000});
  s.start(10);
  for (size_t steps = 0;; ++steps) {
    check(steps <= n + 16, "the session does not come to the end");
    check(s.held_input() <= INPUT_CAP, "input held past its cap");
    check(s.held_replies() <= REPLY_CAP, "replies held past their cap");
    const TelnetSession::Wait w = s.wait(5, true);
    if (w == TelnetSession::Wait::Gone) break;
    s.take_break();
    s.take_resize();
    uint8_t buf[8];
    s.take_bytes(buf, 1 + steps % 7);
    // Output now and then, to a window that may be shut.
    if (steps % 5 == 0) s.send("\xFFx", 2);
  }
  check(s.held_input() == 0 || s.output_gone(), "the end came before every key was taken");
}

}  // namespace
}  // namespace vorla::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorla;
  using namespace vorla::fuzz;
  if (size == 0 || size > 8192) return -1;
  const uint8_t flags = data[0];
  const auto mode =
      (flags & 1) != 0 ? TelnetProtocol::Mode::Passive : TelnetProtocol::Mode::Negotiate;
  const uint8_t* stream = data + 1;
  const size_t n = size - 1;

  Run whole(mode);
  whole.feed(stream, n);
  Run bytewise(mode);
  for (size_t i = 0; i < n; ++i) bytewise.feed(stream + i, 1);
  Run pieces(mode);
  uint32_t seed = flags >> 1;
  for (size_t i = 0; i < n;) {
    seed = seed * 1103515245u + 12345u;
    size_t len = 1 + (seed >> 16) % 7;
    if (len > n - i) len = n - i;
    pieces.feed(stream + i, len);
    i += len;
  }
  same(whole, bytewise);
  same(whole, pieces);

  const size_t start_len = TelnetProtocol(mode).start().size();
  if (mode == TelnetProtocol::Mode::Passive) {
    check(whole.reply.empty(), "a passive protocol replied");
  } else {
    // One reply of 3 bytes at most per 3-byte command, and one request for
    // the terminal type.
    check(whole.reply.size() <= start_len + n + 6, "replies out of proportion: a loop");
  }
  const TermSize s = whole.protocol.window_size();
  check(s.cols > 0 && s.rows > 0, "a window size of 0");
  for (char c : whole.protocol.terminal_type())
    check(c > 32 && c < 127, "a terminal type with a control or space");
  check(whole.protocol.terminal_type().size() <= 64, "an overlong terminal type");

  std::string payload;
  for (char c : whole.data)
    if (c != '\r') payload += c;
  round_trip(whole.protocol, payload);
  round_trip(TelnetProtocol(TelnetProtocol::Mode::Negotiate), payload);

  session(mode, flags, stream, n);
  return 0;
}
