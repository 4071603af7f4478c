/*
 * Tests KeyDecoder, which turns terminal input bytes into PC key codes: plain bytes pass through,
 * Enter becomes 13, and cursor and function keys become a 0 followed by a scan code. UTF-8 is
 * mapped to CP437 codes, and Ctrl-C is reported as a break flag rather than a code. Each byte goes
 * to feed() with a millisecond timestamp and fills a KeyCodes. expire() releases or drops whatever
 * the decoder is still holding once its deadline passes. The helpers collect every call's output
 * into a Decoded, so a test can compare all codes at once regardless of which call emitted them.
 */
#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorla {
namespace {

// Accumulates output across many feed/expire calls; breaks counts the calls whose brk flag was
// set, since a break carries no code of its own.
struct Decoded {
  std::vector<int> codes;
  int breaks = 0;
};

// Only the first count entries of code are valid, so entries beyond count are ignored.
void take(const KeyCodes& k, Decoded& d) {
  for (int i = 0; i < k.count; ++i) d.codes.push_back(k.code[i]);
  if (k.brk) ++d.breaks;
}

// Feeds the bytes step_ms apart from t=1000, then lets everything held run out.
Decoded decode(const std::string& bytes, bool cp437 = false, uint64_t step_ms = 0) {
  // The helper starts at t=1000 and, with step_ms 0, sends every byte at the same instant.
  KeyDecoder dec(cp437);
  Decoded d;
  uint64_t t = 1000;
  for (char c : bytes) {
    KeyCodes k;
    dec.feed(static_cast<uint8_t>(c), t, k);
    take(k, d);
    t += step_ms;
  }
  KeyCodes k;
  // Expiring 5000 ms past the last byte passes both the 50 ms ESC window and the one-second
  // sequence wait, so anything held is either emitted or dropped; the pending check then confirms
  // nothing is left over.
  dec.expire(t + 5000, k);
  take(k, d);
  EXPECT_FALSE(dec.pending());
  return d;
}

using Codes = std::vector<int>;

// One row of the table: the bytes a terminal sends and the codes expected after full decoding.
struct KeyCase {
  const char* name;
  std::string bytes;
  Codes codes;
};

// The table is static, so it is built once. Extended keys give two codes, for example up is {0,
// 72}, and CR LF or CR NUL collapse to one 13. UTF-8 becomes one CP437 code, for example C3 A9 (é)
// gives 130.
const std::vector<KeyCase>& key_table() {
  static const std::vector<KeyCase> table = {
      {"enter CR", "\r", {13}},
      {"enter LF", "\n", {13}},
      {"enter CR LF", "\r\n", {13}},
      {"enter CR NUL", std::string("\r\0", 2), {13}},
      {"two enters", "\r\r\n\n", {13, 13, 13}},
      {"backspace DEL", "\x7f", {8}},
      {"backspace BS", "\b", {8}},
      {"tab", "\t", {9}},
      {"escape alone", "\x1b", {27}},
      {"up", "\x1b[A", {0, 72}},
      {"down", "\x1b[B", {0, 80}},
      {"right", "\x1b[C", {0, 77}},
      {"left", "\x1b[D", {0, 75}},
      {"up SS3", "\x1bOA", {0, 72}},
      {"down SS3", "\x1bOB", {0, 80}},
      {"right SS3", "\x1bOC", {0, 77}},
      {"left SS3", "\x1bOD", {0, 75}},
      {"ctrl-up", "\x1b[1;5A", {0, 72}},
      {"shift-left", "\x1b[1;2D", {0, 75}},
      {"home", "\x1b[H", {0, 71}},
      {"end", "\x1b[F", {0, 79}},
      {"home SS3", "\x1bOH", {0, 71}},
      {"end SS3", "\x1bOF", {0, 79}},
      {"home 1~", "\x1b[1~", {0, 71}},
      {"end 4~", "\x1b[4~", {0, 79}},
      {"home 7~", "\x1b[7~", {0, 71}},
      {"end 8~", "\x1b[8~", {0, 79}},
      {"insert", "\x1b[2~", {0, 82}},
      {"delete", "\x1b[3~", {0, 83}},
      {"page up", "\x1b[5~", {0, 73}},
      {"page down", "\x1b[6~", {0, 81}},
      {"ctrl-delete", "\x1b[3;5~", {0, 83}},
      {"F1 SS3", "\x1bOP", {0, 59}},
      {"F2 SS3", "\x1bOQ", {0, 60}},
      {"F3 SS3", "\x1bOR", {0, 61}},
      {"F4 SS3", "\x1bOS", {0, 62}},
      {"F1 11~", "\x1b[11~", {0, 59}},
      {"F2 12~", "\x1b[12~", {0, 60}},
      {"F3 13~", "\x1b[13~", {0, 61}},
      {"F4 14~", "\x1b[14~", {0, 62}},
      {"F1 linux", "\x1b[[A", {0, 59}},
      {"F2 linux", "\x1b[[B", {0, 60}},
      {"F3 linux", "\x1b[[C", {0, 61}},
      {"F4 linux", "\x1b[[D", {0, 62}},
      {"F5 linux", "\x1b[[E", {0, 63}},
      {"F5", "\x1b[15~", {0, 63}},
      {"F6", "\x1b[17~", {0, 64}},
      {"F7", "\x1b[18~", {0, 65}},
      {"F8", "\x1b[19~", {0, 66}},
      {"F9", "\x1b[20~", {0, 67}},
      {"F10", "\x1b[21~", {0, 68}},
      {"F11", "\x1b[23~", {0, 133}},
      {"F12", "\x1b[24~", {0, 134}},
      {"shift-F5", "\x1b[15;2~", {0, 63}},
      {"shift-F1", "\x1b[1;2P", {0, 59}},
      {"alt-q", "\x1bq", {0, 16}},
      {"alt-Q", "\x1bQ", {0, 16}},
      {"alt-a",
       "\x1b"
       "a",
       {0, 30}},
      {"alt-x", "\x1bx", {0, 45}},
      {"alt-m", "\x1bm", {0, 50}},
      {"alt-p", "\x1bp", {0, 25}},
      {"alt-l", "\x1bl", {0, 38}},
      {"alt-1",
       "\x1b"
       "1",
       {0, 120}},
      {"alt-9",
       "\x1b"
       "9",
       {0, 128}},
      {"alt-0",
       "\x1b"
       "0",
       {0, 129}},
      {"ctrl-space", std::string("\0", 1), {0, 3}},
      {"ctrl-A", "\x01", {1}},
      {"ctrl-S ctrl-Q", "\x13\x11", {19, 17}},
      {"ctrl-Z", "\x1a", {26}},
      {"ctrl-backslash byte", "\x1c", {28}},
      {"ctrl-underscore", "\x1f", {31}},
      {"plain text", "Az~ ", {'A', 'z', '~', ' '}},
      {"escape escape", "\x1b\x1b", {27, 27}},
      {"escape escape up", "\x1b\x1b[A", {27, 0, 72}},
      {"escape punctuation", "\x1b.", {27, '.'}},
      {"escape enter", "\x1b\r\n", {27, 13}},
      {"escape tab", "\x1b\t", {27, 9}},
      {"escape backspace", "\x1b\x7f", {27, 8}},
      {"e acute", "\xc3\xa9", {130}},
      {"u umlaut", "\xc3\xbc", {129}},
      {"pound", "\xc2\xa3", {156}},
      {"half", "\xc2\xbd", {171}},
      {"full block", "\xe2\x96\x88", {219}},
      {"no-break space", "\xc2\xa0", {255}},
  };
  return table;
}

// Every key of the table, sent in one burst, byte by byte 1 ms apart, and
// with 49 ms between bytes (still inside the ESC window).
TEST(KeyDecoder, KeyTable) {
  for (const KeyCase& c : key_table()) {
    // Steps of 0, 1 and 49 ms all stay below the 50 ms windows, so every row must decode the same
    // way at each speed.
    for (uint64_t step : {0, 1, 49}) {
      const Decoded d = decode(c.bytes, false, step);
      EXPECT_EQ(d.codes, c.codes) << c.name << " step " << step;
      EXPECT_EQ(d.breaks, 0) << c.name;
    }
  }
}

TEST(KeyDecoder, CtrlLettersComeAsSent) {
  for (int b = 1; b <= 26; ++b) {
    // These bytes are skipped because they are not passed through: 3 is the break, 8 and 9 have
    // their own rows, and 10 and 13 both become Enter.
    if (b == 3 || b == 8 || b == 9 || b == 10 || b == 13) continue;  // own rows
    EXPECT_EQ(decode(std::string(1, static_cast<char>(b))).codes, Codes{b}) << b;
  }
}

TEST(KeyDecoder, CtrlCIsABreakWithoutACode) {
  // The 3 between 'a' and 'b' adds one break and no code, while the keys on either side still come
  // through.
  const Decoded d = decode(
      "a\x03"
      "b");
  EXPECT_EQ(d.codes, (Codes{'a', 'b'}));
  EXPECT_EQ(d.breaks, 1);
  // Only the break count is checked here: a 3 arriving inside an ESC window still registers a
  // break.
  EXPECT_EQ(decode("\x1b\x03").breaks, 1);
}

TEST(KeyDecoder, TheLineEndAfterCrIsSwallowedOnlyDirectlyAfterIt) {
  // The x breaks the pairing, so the later LF is an Enter of its own.
  EXPECT_EQ(decode("\rx\n").codes, (Codes{13, 'x', 13}));
  // The LF already paired with the CR, so the NUL stands alone and decodes as Ctrl-Space, {0, 3}.
  EXPECT_EQ(decode(std::string("\r\n\0", 3)).codes, (Codes{13, 0, 3}));
  EXPECT_EQ(decode("\r\x1b[A\n").codes, (Codes{13, 0, 72, 13}));
}

struct Timed {
  uint8_t byte;
  uint64_t at;
};

// Unlike decode(), this helper takes each byte's own timestamp and a chosen ESC window. It also
// expires at end_at without checking pending.
Decoded decode_timed(const std::vector<Timed>& bytes, uint64_t end_at,
                     uint64_t esc_alone_ms = ESC_ALONE_MS) {
  KeyDecoder dec(false, esc_alone_ms);
  Decoded d;
  for (const Timed& b : bytes) {
    KeyCodes k;
    dec.feed(b.byte, b.at, k);
    take(k, d);
  }
  KeyCodes k;
  dec.expire(end_at, k);
  take(k, d);
  return d;
}

// CR LF and CR NUL are one Enter only when they come together; an LF or NUL
// typed later is a key of its own (Ctrl-J, Ctrl-Space).
TEST(KeyDecoder, CrPairsWithAnLfOrNulOnlyWithinFiftyMilliseconds) {
  struct Case {
    const char* name;
    std::vector<Timed> bytes;
    Codes codes;
  };
  // The window ends before 50 ms: an LF 49 ms after the CR pairs with it, and one 50 ms after is a
  // new Enter. In the restart case, the CR at 140 is an Enter of its own and opens a fresh window,
  // so the LF at 180 (40 ms later) pairs with it.
  const Case cases[] = {
      {"LF 49 ms after", {{13, 100}, {10, 149}}, {13}},
      {"LF 50 ms after", {{13, 100}, {10, 150}}, {13, 13}},
      {"LF a second after", {{13, 100}, {10, 1100}}, {13, 13}},
      {"NUL 49 ms after", {{13, 100}, {0, 149}}, {13}},
      {"NUL 50 ms after", {{13, 100}, {0, 150}}, {13, 0, 3}},
      {"second CR restarts the window", {{13, 100}, {13, 140}, {10, 180}}, {13, 13}},
      {"late LF, then a paired one", {{13, 100}, {10, 200}, {13, 300}, {10, 301}}, {13, 13, 13}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_timed(c.bytes, 10000).codes, c.codes) << c.name;
  // Where the line may split what was sent together, the window is as long
  // as the ESC's.
  EXPECT_EQ(decode_timed({{13, 100}, {10, 349}}, 10000, 250).codes, Codes{13});
  EXPECT_EQ(decode_timed({{13, 100}, {10, 350}}, 10000, 250).codes, (Codes{13, 13}));
}

TEST(KeyDecoder, EscapeWindowIsFiftyMilliseconds) {
  // A '[' 49 ms after the ESC continues the sequence. At 50 ms the ESC is emitted alone and "[A"
  // is read as plain text.
  EXPECT_EQ(decode_timed({{27, 100}, {'[', 149}, {'A', 150}}, 10000).codes, (Codes{0, 72}));
  EXPECT_EQ(decode_timed({{27, 100}, {'[', 150}, {'A', 151}}, 10000).codes, (Codes{27, '[', 'A'}));
  EXPECT_EQ(decode_timed({{27, 100}, {'x', 149}}, 10000).codes, (Codes{0, 45}));
  EXPECT_EQ(decode_timed({{27, 100}, {'x', 150}}, 10000).codes, (Codes{27, 'x'}));
  // An 'O' that arrives late also becomes plain text, not an SS3 introducer.
  EXPECT_EQ(decode_timed({{27, 100}, {'O', 150}}, 10000).codes, (Codes{27, 'O'}));
}

TEST(KeyDecoder, RestOfASequenceIsAwaitedOneSecondFromTheEscape) {
  // The deadline is measured from the ESC at 100, not from the latest byte, so the sequence must
  // end before 1100.
  const std::vector<Timed> slow = {{27, 100}, {'[', 110}, {'1', 400}, {'5', 700}};
  std::vector<Timed> in_time = slow;
  in_time.push_back({'~', 1099});
  EXPECT_EQ(decode_timed(in_time, 10000).codes, (Codes{0, 63}));
  std::vector<Timed> late = slow;
  // At 1100 the held sequence is dropped, and only then is the '~' read.
  late.push_back({'~', 1100});  // the sequence is dropped, '~' is a key of its own
  EXPECT_EQ(decode_timed(late, 10000).codes, (Codes{'~'}));
}

TEST(KeyDecoder, DeadlineAndExpire) {
  KeyDecoder dec(false);
  KeyCodes k;
  EXPECT_FALSE(dec.deadline());
  EXPECT_FALSE(dec.pending());
  dec.feed(27, 500, k);
  EXPECT_EQ(k.count, 0);
  EXPECT_TRUE(dec.pending());
  // The deadline is 500 + 50. Before any ESC, deadline() tests false and nothing is pending.
  EXPECT_EQ(dec.deadline(), 550u);
  dec.expire(549, k);
  EXPECT_EQ(k.count, 0);
  // expire() acts only once the time reaches the deadline; 549 leaves the ESC held.
  dec.expire(550, k);
  ASSERT_EQ(k.count, 1);
  EXPECT_EQ(k.code[0], 27);
  EXPECT_FALSE(dec.pending());
  EXPECT_FALSE(dec.deadline());

  KeyCodes s;
  dec.feed(27, 600, s);
  dec.feed('[', 620, s);
  dec.feed('2', 630, s);
  // Once the sequence has begun, the deadline becomes the ESC time plus 1000 ms (600 + 1000), and
  // later bytes do not move it.
  EXPECT_EQ(dec.deadline(), 1600u);
  dec.expire(1599, s);
  EXPECT_TRUE(dec.pending());
  dec.expire(1600, s);  // dropped without a code
  EXPECT_FALSE(dec.pending());
  EXPECT_EQ(s.count, 0);

  KeyCodes o;  // ESC O that never goes on is dropped too
  dec.feed(27, 2000, o);
  dec.feed('O', 2010, o);
  // 3010 is past 2000 + 1000, so the unfinished ESC O is discarded.
  dec.expire(3010, o);
  EXPECT_FALSE(dec.pending());
  EXPECT_EQ(o.count, 0);

  KeyCodes u;  // half a UTF-8 character holds nothing that times out
  dec.feed(0xC3, 4000, u);
  EXPECT_FALSE(dec.pending());
  // The continuation byte completes the character even 5 seconds later, because a UTF-8 lead byte
  // sets no deadline.
  dec.feed(0xA9, 9000, u);
  ASSERT_EQ(u.count, 1);
  EXPECT_EQ(u.code[0], 130);
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  // The 300 parameter digits test that the decoder keeps consuming a long parameter until the
  // final byte instead of stopping partway.
  const std::string overlong = "\x1b[2;" + std::string(300, '5') + "~";  // Insert, if cut short
  for (const std::string& seq : {
           std::string("\x1b[200~"),       // bracketed paste start
           std::string("\x1b[201~"),       // and end
           std::string("\x1b[99~"),        // no such key
           std::string("\x1b[16~"),        // the gap between F5 and F6
           std::string("\x1b[Z"),          // shift-tab
           std::string("\x1b[?1;2c"),      // device attributes answers
           std::string("\x1b[>0;276;0c"),  //   with private markers
           std::string("\x1b[<0;12;5M"),   // mouse report
           std::string("\x1b[24;80R"),     // cursor position report
           std::string("\x1b[2 ~"),        // an intermediate byte
           std::string("\x1b[1:2A"),       // a sub-parameter
           std::string("\x1b[[1A"),        // Linux console form with a parameter
           std::string("\x1b[[Z"),         // Linux console form, no such key
           std::string("\x1bOx"),          // keypad in application mode
           std::string("\x1bOM"),          //   keypad Enter
           std::string("\x1bO2~"),         // no SS3 key ends in ~
           std::string("\x1b[I"),          // focus in
           overlong,
       }) {
    // The trailing 'k' must be the only code, which shows the whole sequence was swallowed, up to
    // and including its final byte. substr(1) leaves the ESC out of the failure message.
    EXPECT_EQ(decode(seq + "k").codes, Codes{'k'}) << seq.substr(1);
  }
}

TEST(KeyDecoder, ABrokenSequenceDropsWhatCameAndTakesTheByteAfresh) {
  // A byte that cannot continue the sequence discards what was collected so far. That byte is then
  // decoded from scratch: CR becomes Enter, ESC starts a new sequence, and C3 begins UTF-8.
  EXPECT_EQ(decode("\x1b[1\r").codes, Codes{13});
  EXPECT_EQ(decode("\x1b[2\x1b[B").codes, (Codes{0, 80}));
  EXPECT_EQ(decode("\x1bO\xc3\xa9").codes, Codes{130});
}

TEST(KeyDecoder, InvalidUtf8GivesNothing) {
  struct Case {
    const char* name;
    std::string bytes;
    Codes codes;
  };
  // A truncated character is dropped, and the byte that interrupted it is decoded normally.
  // Overlong forms, surrogates, values above U+10FFFF and characters with no CP437 code all give
  // no code.
  const Case cases[] = {
      {"stray continuation",
       "\x80\xbf"
       "a",
       {'a'}},
      {"truncated two-byte then ASCII",
       "\xc3"
       "A",
       {'A'}},
      {"truncated three-byte then ASCII",
       "\xe2\x96"
       "B",
       {'B'}},
      {"truncated four-byte at the end", "\xf0\x9f\x98", {}},
      {"truncated then a whole one", "\xe2\xc3\xa9", {130}},
      {"overlong slash",
       "\xc0\xaf"
       "c",
       {'c'}},
      {"overlong three-byte", "\xe0\x83\xa9", {}},  // e acute in three bytes
      {"overlong four-byte", "\xf0\x80\x80\xaf", {}},
      {"surrogate", "\xed\xa0\x80", {}},
      {"above U+10FFFF", "\xf4\x90\x80\x80", {}},
      {"never a lead byte", "\xf8\x88\x80\x80\x80\xfe\xff", {}},
      {"no CP437 code (euro)", "\xe2\x82\xac", {}},
      {"no CP437 code (emoji)", "\xf0\x9f\x98\x80", {}},
      {"C1 control",
       "\xc2\x9b"
       "A",
       {'A'}},
      {"truncated before enter", "\xc3\r\n", {13}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes).codes, c.codes) << c.name;
}

TEST(KeyDecoder, RawCp437BytesAreTheirOwnCodes) {
  // In CP437 mode every byte of 0x80 or above is its own code, so the UTF-8 é stays as two codes.
  // Escape sequences and CR LF still decode as usual.
  EXPECT_EQ(decode("\x82\x81\x9c\xab\xdb\xff", true).codes, (Codes{130, 129, 156, 171, 219, 255}));
  EXPECT_EQ(decode("\xc3\xa9", true).codes, (Codes{0xC3, 0xA9}));
  EXPECT_EQ(decode("\x1b[A\r\n", true).codes, (Codes{0, 72, 13}));
}

// Whatever came before, a second of silence leaves the decoder ready for the
// next key.
TEST(KeyDecoder, AfterGarbageAndSilenceArrowUpDecodes) {
  // The fixed seed makes the 3000 random rounds reproducible. About a third of the bytes are fully
  // random, and the rest come from a set of bytes that drive the decoder's states. Odd-numbered
  // rounds use CP437 mode.
  std::mt19937 rng(12345);
  const std::string interesting = "\x1b[O;~0123456789ABCDPQRSZ[\r\n\x03\xc3\xe2\xf0\x80\xa9";
  for (int round = 0; round < 3000; ++round) {
    KeyDecoder dec(round % 2 == 1);
    uint64_t t = 0;
    const int len = static_cast<int>(rng() % 40);
    for (int i = 0; i < len; ++i) {
      uint8_t b = rng() % 3 == 0 ? static_cast<uint8_t>(rng() % 256)
                                 : static_cast<uint8_t>(interesting[rng() % interesting.size()]);
      // Gaps of 0 to 79 ms fall on both sides of the 50 ms windows, so both timing outcomes are
      // exercised.
      t += rng() % 80;
      KeyCodes k;
      dec.feed(b, t, k);
      // However the input is garbled, a single feed must not report more than 4 codes.
      ASSERT_LE(k.count, 4);
    }
    // Waiting SEQUENCE_REST_MS after the last byte covers the longest hold, so expire() must clear
    // everything.
    t += SEQUENCE_REST_MS;
    KeyCodes k;
    dec.expire(t, k);
    ASSERT_FALSE(dec.pending());
    KeyCodes up;
    // All three bytes are sent at the same t, so the up arrow decodes within its windows however
    // the earlier input ended.
    for (uint8_t b : {uint8_t{27}, uint8_t{'['}, uint8_t{'A'}}) dec.feed(b, t, up);
    ASSERT_EQ(up.count, 2) << "round " << round;
    EXPECT_EQ(up.code[0], 0);
    EXPECT_EQ(up.code[1], 72);
    EXPECT_FALSE(up.brk);
  }
}

}  // namespace
}  // namespace vorla
