/*
 * Tests for a telnet filter that splits a client's byte stream into typed data, replies to send
 * back and break requests, and encodes output for the client. Each table case gets a fresh
 * protocol that is started before any input, then fed its pieces one `receive` call at a time; the
 * results are joined across calls. The negotiation table is run twice, as given and split into
 * single bytes, so any state the parser carries between reads has to give the same outcome.
 * Further tables cover window sizes, terminal types, when negotiation counts as settled, and the
 * encoding of output.
 */
#include "console/telnet_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorla {
namespace {

using namespace telnet;

// Each int is narrowed to a char, so 255 becomes the byte IAC; this lets rows mix command names,
// option numbers and plain characters.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// What `start()` sends in Negotiate mode: offers of ECHO, SGA and BINARY, and requests for BINARY,
// NAWS and TTYPE; the tables count replies only after this.
const std::string START = bytes({IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA, IAC, WILL, OPT_BINARY,
                                 IAC, DO, OPT_BINARY, IAC, DO, OPT_NAWS, IAC, DO, OPT_TTYPE});
// The request for the terminal's name, which the protocol sends once the client agrees to TTYPE.
const std::string TTYPE_ASK = bytes({IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE});

// Builds a client's window-size report, each dimension as a high then a low byte.
std::string naws(int cols, int rows) {
  std::string s = bytes({IAC, SB, OPT_NAWS});
  for (int v : {cols >> 8, cols & 255, rows >> 8, rows & 255}) {
    s += static_cast<char>(v);
    // A value byte equal to IAC is doubled, as inside any subnegotiation; naws(0xFF50, 0x0119)
    // gives the values 255 255 0x50 0x01 0x19 between SB NAWS and IAC SE.
    if (v == IAC) s += static_cast<char>(IAC);
  }
  return s + bytes({IAC, SE});
}

// The name goes in raw with no IAC doubling, so names given here must not hold byte 255.
std::string ttype_is(const std::string& name) {
  return bytes({IAC, SB, OPT_TTYPE, TTYPE_IS}) + name + bytes({IAC, SE});
}

// Output of one run, joined over all of its receives.
struct Result {
  std::string data;
  std::string reply;
  int breaks = 0;
};

// Feeds the pieces one receive each, after the start when negotiating.
Result run(TelnetProtocol& p, const std::vector<std::string>& pieces) {
  Result r;
  for (const std::string& piece : pieces) {
    TelnetInput in;
    p.receive(piece, in);
    r.data += in.data;
    r.reply += in.reply;
    // `brk` is one flag per receive, so several breaks within one piece count as one; the table
    // rows have at most one break each.
    if (in.brk) ++r.breaks;
  }
  return r;
}

// `breaks` defaults to 0, so most rows leave it out.
struct Case {
  const char* name;
  std::vector<std::string> pieces;
  std::string data;
  std::string reply;  // after the start's own requests
  int breaks = 0;
};

// Built once and shared by the whole-piece test and the byte-by-byte test.
const std::vector<Case>& negotiate_table() {
  static const std::vector<Case> table = {
      {"plain text", {"abc"}, "abc", ""},
      {"IAC IAC is 255", {bytes({'a', IAC, IAC, 'b'})}, bytes({'a', 255, 'b'}), ""},
      {"IAC IAC split", {bytes({'a', IAC}), bytes({IAC, 'b'})}, bytes({'a', 255, 'b'}), ""},
      {"command split across reads",
       {bytes({'x', IAC}), bytes({WILL}), bytes({OPT_SGA, 'y'})},
       "xy",
       bytes({IAC, DO, OPT_SGA})},
      {"NOP, GA, AYT, DM, EC, EL, AO are no data",
       {bytes({IAC, NOP, 'a', IAC, GA, IAC, AYT, IAC, DM, IAC, EC, IAC, EL, IAC, AO, 'b'})},
       "ab",
       ""},
      // A client's opening offers: the option byte 3 (SGA) is no Ctrl-C.
      {"PuTTY's opening is no key",
       {bytes({IAC, WILL, OPT_NAWS, IAC,      WILL, 32,   IAC,     WILL, OPT_TTYPE, IAC,    WILL,
               39,  IAC,  DO,       OPT_ECHO, IAC,  WILL, OPT_SGA, IAC,  DO,        OPT_SGA})},
       "",
       bytes({IAC, DONT, 32, IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE, IAC, DONT, 39, IAC, DO,
              OPT_SGA})},
      {"IAC IP is a break", {bytes({'a', IAC, IP, 'b'})}, "ab", "", 1},
      {"IAC BRK is a break", {bytes({IAC, BRK})}, "", "", 1},
      {"byte 3 stays data for the key decoder", {"\x03"}, "\x03", ""},
      {"CR NUL is one CR", {std::string("a\r\0b", 4)}, "a\rb", ""},
      {"CR LF is one CR", {"a\r\nb"}, "a\rb", ""},
      {"CR then LF in the next read", {"a\r", "\nb"}, "a\rb", ""},
      {"CR CR LF are two", {"\r\r\n"}, "\r\r", ""},
      {"lone LF stays", {"\n"}, "\n", ""},
      {"NUL not after CR stays", {std::string("\0", 1)}, std::string("\0", 1), ""},
      {"CR, a command, then LF", {bytes({'\r', IAC, NOP, '\n'})}, "\r", ""},
      {"unknown option WILL refused once",
       {bytes({IAC, WILL, 39}), bytes({IAC, WILL, 39}), bytes({IAC, WILL, 39})},
       "",
       bytes({IAC, DONT, 39})},
      {"unknown option DO refused once",
       {bytes({IAC, DO, 5, IAC, DO, 5})},
       "",
       bytes({IAC, WONT, 5})},
      {"linemode refused both ways once",
       {bytes({IAC, WILL, 34, IAC, DO, 34, IAC, WILL, 34, IAC, DO, 34})},
       "",
       bytes({IAC, DONT, 34, IAC, WONT, 34})},
      {"their WILL ECHO refused", {bytes({IAC, WILL, OPT_ECHO})}, "", bytes({IAC, DONT, OPT_ECHO})},
      {"WONT for an option never on is not answered",
       {bytes({IAC, WONT, 39, IAC, DONT, 39})},
       "",
       ""},
      {"answers to our requests need no reply",
       {bytes({IAC, DO, OPT_ECHO, IAC, DO, OPT_SGA, IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC,
               WILL, OPT_NAWS})},
       "",
       ""},
      {"repeated agreement is not answered",
       {bytes({IAC, DO, OPT_ECHO, IAC, DO, OPT_ECHO, IAC, DO, OPT_ECHO})},
       "",
       ""},
      {"WILL TTYPE gets one SEND",
       {bytes({IAC, WILL, OPT_TTYPE, IAC, WILL, OPT_TTYPE})},
       "",
       TTYPE_ASK},
      {"an agreed option turned off is acknowledged once",
       {bytes({IAC, DO, OPT_ECHO, IAC, DONT, OPT_ECHO, IAC, DONT, OPT_ECHO})},
       "",
       bytes({IAC, WONT, OPT_ECHO})},
      {"their SGA offered first is taken",
       {bytes({IAC, WILL, OPT_SGA})},
       "",
       bytes({IAC, DO, OPT_SGA})},
      {"subnegotiation of an unknown option dropped",
       {bytes({'a', IAC, SB, 39, 1, 2, IAC, IAC, 3, IAC, SE, 'b'})},
       "ab",
       ""},
      {"subnegotiation split across reads",
       {bytes({IAC, SB, 39, 1}), bytes({2, IAC}), bytes({SE, 'z'})},
       "z",
       ""},
      {"SB that lost its SE: the command after it counts",
       {bytes({IAC, SB, 39, 1, 2, IAC, IP, 'k'})},
       "k",
       "",
       1},
      {"stray SE is nothing", {bytes({IAC, SE, 'q'})}, "q", ""},
      {"overlong subnegotiation dropped whole",
       {bytes({IAC, SB, OPT_TTYPE, TTYPE_IS}) + std::string(600, 'x') + bytes({IAC, SE, 'k'})},
       "k",
       ""},
  };
  return table;
}

// `START` is checked first, so the reply expected in each row holds only answers to what the
// client sent.
TEST(TelnetProtocol, InputTable) {
  for (const Case& c : negotiate_table()) {
    SCOPED_TRACE(c.name);
    TelnetProtocol p(TelnetProtocol::Mode::Negotiate);
    EXPECT_EQ(p.start(), START);
    const Result r = run(p, c.pieces);
    EXPECT_EQ(r.data, c.data);
    EXPECT_EQ(r.reply, c.reply);
    EXPECT_EQ(r.breaks, c.breaks);
  }
}

// Every case gives the same bytes typed and the same breaks when its
// bytes come one at a time.
TEST(TelnetProtocol, SameResultByteByByte) {
  for (const Case& c : negotiate_table()) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> single;
    // Every byte becomes its own receive, which splits IAC pairs, commands, CR LF and
    // subnegotiations at every point.
    for (const std::string& piece : c.pieces)
      for (char ch : piece) single.emplace_back(1, ch);
    TelnetProtocol p(TelnetProtocol::Mode::Negotiate);
    p.start();
    const Result r = run(p, single);
    EXPECT_EQ(r.data, c.data);
    EXPECT_EQ(r.reply, c.reply);
    EXPECT_EQ(r.breaks, c.breaks);
  }
}

// Passive mode neither asks nor answers, and counts as settled from the start, but still removes
// commands from the data and reads window sizes.
TEST(TelnetProtocol, PassiveSendsNothingButStillFilters) {
  TelnetProtocol p(TelnetProtocol::Mode::Passive);
  EXPECT_EQ(p.start(), "");
  EXPECT_TRUE(p.settled());
  const Result r = run(
      p,
      {bytes({IAC, WILL, OPT_TTYPE, IAC, DO, 39, 'a', IAC, IAC, IAC, IP, '\r', 0, IAC, WILL, 39})});
  // Of that input, 'a' stays, IAC IAC gives 255, IAC IP gives the break, CR NUL gives CR, and the
  // WILL and DO commands give nothing.
  EXPECT_EQ(r.data, bytes({'a', 255, '\r'}));
  EXPECT_EQ(r.reply, "");
  EXPECT_EQ(r.breaks, 1);
  TelnetInput in;
  p.receive(naws(100, 40), in);
  EXPECT_TRUE(in.resized);
  EXPECT_EQ(p.window_size().cols, 100);
}

struct SizeCase {
  const char* name;
  std::string bytes;
  int cols;
  int rows;
  bool resized;
};

// Rows whose size stays unknown expect 80x25 from `window_size()`. A report of 0x0 still counts as
// a resize but leaves 80x25. Reports with three or five value bytes are ignored whole.
TEST(TelnetProtocol, WindowSizes) {
  const std::vector<SizeCase> table = {
      {"80x25", naws(80, 25), 80, 25, true},
      {"132x50", naws(132, 50), 132, 50, true},
      {"255 doubled inside", naws(255, 255), 255, 255, true},
      {"255 in the high bytes", naws(0xFF50, 0x0119), 0xFF50, 0x0119, true},
      {"zero means unknown", naws(0, 0), 80, 25, true},
      {"too short is ignored", bytes({IAC, SB, OPT_NAWS, 0, 80, 0, IAC, SE}), 80, 25, false},
      {"too long is ignored", bytes({IAC, SB, OPT_NAWS, 0, 80, 0, 25, 0, IAC, SE}), 80, 25, false},
  };
  for (const SizeCase& c : table) {
    SCOPED_TRACE(c.name);
    TelnetProtocol p(TelnetProtocol::Mode::Negotiate);
    p.start();
    TelnetInput in;
    p.receive(c.bytes, in);
    EXPECT_EQ(in.resized, c.resized);
    // `has_window_size()` follows `resized` in every row, so a 0x0 report also counts as having a
    // size.
    EXPECT_EQ(p.has_window_size(), c.resized);
    EXPECT_EQ(p.window_size().cols, c.cols);
    EXPECT_EQ(p.window_size().rows, c.rows);
    EXPECT_EQ(in.data, "");
  }
}

TEST(TelnetProtocol, LaterSizeIsAResize) {
  TelnetProtocol p(TelnetProtocol::Mode::Negotiate);
  p.start();
  TelnetInput first;
  // The 'a' after the first report's SE, in the same receive, must still come through as data.
  p.receive(naws(80, 25) + "a", first);
  TelnetInput second;
  p.receive(naws(70, 20), second);
  EXPECT_TRUE(second.resized);
  EXPECT_EQ(p.window_size().cols, 70);
  EXPECT_EQ(p.window_size().rows, 20);
  EXPECT_EQ(first.data, "a");
}

struct TypeCase {
  std::string answer;  // the bytes of TTYPE IS
  std::string type;
};

// Names keep their case. Control bytes such as 0x01 and 0x7f and spaces are dropped, and the name
// is cut to 64 bytes. An empty answer still counts as a type given.
TEST(TelnetProtocol, TerminalTypes) {
  const std::vector<TypeCase> table = {
      {"ansi-bbs", "ansi-bbs"},
      {"ANSI", "ANSI"},
      {"XTERM-256COLOR", "XTERM-256COLOR"},
      {"", ""},
      {"ansi\x01\x7f", "ansi"},  // no control bytes in a name
      {"vt 100", "vt100"},
      {std::string(100, 'x'), std::string(64, 'x')},  // no more than a name can be
  };
  for (const TypeCase& c : table) {
    SCOPED_TRACE(c.answer);
    TelnetProtocol p(TelnetProtocol::Mode::Negotiate);
    p.start();
    TelnetInput in;
    // The client's WILL TTYPE comes first; its only reply is the request for the name.
    p.receive(bytes({IAC, WILL, OPT_TTYPE}), in);
    EXPECT_EQ(in.reply, TTYPE_ASK);
    TelnetInput answer;
    p.receive(ttype_is(c.answer), answer);
    EXPECT_TRUE(answer.typed);
    EXPECT_EQ(p.terminal_type(), c.type);
    EXPECT_TRUE(p.has_terminal_type());
  }
}

// Settled needs both the type and the size to be either given or refused. Agreeing to TTYPE
// without yet sending a name leaves it unsettled. A size report counts even without an earlier
// WILL NAWS.
TEST(TelnetProtocol, SettledWhenTypeAndSizeAreGivenOrRefused) {
  struct SettleCase {
    const char* name;
    std::string answers;
    bool settled;
  };
  const std::vector<SettleCase> table = {
      {"nothing yet", "", false},
      {"type only", bytes({IAC, WILL, OPT_TTYPE}) + ttype_is("ansi"), false},
      {"size only", bytes({IAC, WILL, OPT_NAWS}) + naws(80, 25), false},
      {"both", bytes({IAC, WILL, OPT_TTYPE}) + ttype_is("ansi") + naws(80, 25), true},
      {"both refused", bytes({IAC, WONT, OPT_TTYPE, IAC, WONT, OPT_NAWS}), true},
      {"type agreed but not yet told", bytes({IAC, WILL, OPT_TTYPE, IAC, WONT, OPT_NAWS}), false},
      {"type refused, size given", bytes({IAC, WONT, OPT_TTYPE}) + naws(100, 30), true},
  };
  for (const SettleCase& c : table) {
    SCOPED_TRACE(c.name);
    TelnetProtocol p(TelnetProtocol::Mode::Negotiate);
    p.start();
    TelnetInput in;
    p.receive(c.answers, in);
    EXPECT_EQ(p.settled(), c.settled);
  }
}

// A second call sends nothing, so a repeated start cannot offer the options again.
TEST(TelnetProtocol, StartOnlyOnce) {
  TelnetProtocol p(TelnetProtocol::Mode::Negotiate);
  EXPECT_EQ(p.start(), START);
  EXPECT_EQ(p.start(), "");
}

// A client that answers every refusal by asking again gets one refusal: the
// exchange stops instead of running for ever.
TEST(TelnetProtocol, NoNegotiationLoop) {
  // Over 100 identical rounds only the first round's refusals appear; later repeats of refused
  // options get no answer.
  TelnetProtocol p(TelnetProtocol::Mode::Negotiate);
  p.start();
  std::string sent;
  for (int round = 0; round < 100; ++round) {
    TelnetInput in;
    p.receive(bytes({IAC, WILL, 39, IAC, DO, 39, IAC, WILL, OPT_ECHO}), in);
    sent += in.reply;
  }
  EXPECT_EQ(sent, bytes({IAC, DONT, 39, IAC, WONT, 39, IAC, DONT, OPT_ECHO}));
}

// IAC is doubled in both modes. Without BINARY, a CR gets a NUL after it unless an LF follows,
// including a CR at the end of the buffer; with BINARY, CR goes out raw.
TEST(TelnetProtocol, Encoding) {
  struct EncodeCase {
    const char* name;
    std::string in;
    bool binary;  // the client agreed to BINARY output
    std::string out;
  };
  const std::vector<EncodeCase> table = {
      {"plain", "abc", true, "abc"},
      {"255 doubled", bytes({'a', 255, 255, 'b'}), true, bytes({'a', 255, 255, 255, 255, 'b'})},
      {"CR raw in binary", "a\rb", true, "a\rb"},
      {"CR NUL without binary", "a\rb", false, std::string("a\r\0b", 4)},
      {"CR LF kept without binary", "a\r\nb", false, "a\r\nb"},
      {"CR at the end without binary", "a\r", false, std::string("a\r\0", 3)},
      {"255 doubled without binary", bytes({255}), false, bytes({255, 255})},
  };
  for (const EncodeCase& c : table) {
    SCOPED_TRACE(c.name);
    TelnetProtocol p(TelnetProtocol::Mode::Negotiate);
    p.start();
    // The client's DO BINARY answers the offer in `START` and turns on binary output; without it,
    // `binary_output()` stays false.
    if (c.binary) {
      TelnetInput in;
      p.receive(bytes({IAC, DO, OPT_BINARY}), in);
    }
    EXPECT_EQ(p.binary_output(), c.binary);
    std::string out;
    p.encode(c.in, out);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace vorla
