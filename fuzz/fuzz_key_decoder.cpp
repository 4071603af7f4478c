// The key decoder over any byte stream with any time gaps, in both input
// modes. Input: pairs of a control byte and a data byte. The control byte's
// low three bits pick the gap before the data byte (0, 1, 49, 50, 51, 999,
// 1000 or 1001 ms); bit 3 asks for a look at the decoder just before the
// deadline (which must change nothing).
//
// Three decoders read the same stream: UTF-8 with expiry at each deadline as
// the console does it, UTF-8 leaving expiry to the next byte, and CP437 with
// expiry at each deadline. The first two must give the same codes; all
// three must agree on a stream without bytes above 127. Then, after a
// silence past any deadline, ESC [ A must give exactly 0 72 on every one,
// with or without gaps inside the sequence, and a printable byte itself.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/key_decoder.h"
#include "fuzz_common.h"

namespace vorla::fuzz {
namespace {

constexpr std::array<uint64_t, 8> GAPS = {0, 1, 49, 50, 51, 999, 1000, 1001};
constexpr int BREAK_MARK = 256;  // stands for a break in a code stream

using Codes = std::vector<int>;

void take(const KeyCodes& out, Codes& codes) {
  check(out.count >= 0 && out.count < KeyCodes::CAP, "one step filled the key codes");
  for (int i = 0; i < out.count; ++i) codes.push_back(out.code[i]);
  if (out.brk) codes.push_back(BREAK_MARK);
}

void check_held(const KeyDecoder& d) {
  check(d.pending() == d.deadline().has_value(), "pending and deadline disagree");
}

struct Reader {
  KeyDecoder decoder;
  bool eager;  // expire at each deadline, as the console's wait does
  Codes codes;
  uint64_t last = 0;  // when the last byte came

  void feed(uint8_t byte, uint64_t now, bool look_before) {
    KeyCodes out;
    if (const auto due = decoder.deadline()) {
      check(*due > last, "a deadline that had come before the last byte");
      if (look_before && *due - 1 >= last && *due - 1 <= now) {
        // A look before the deadline comes leaves everything as it is.
        KeyCodes early;
        decoder.expire(*due - 1, early);
        check(early.count == 0 && !early.brk && decoder.pending(),
              "expire before the deadline changed something");
      }
      if (eager && *due <= now) {
        decoder.expire(*due, out);
        check(!decoder.pending(), "still held after its deadline");
        take(out, codes);
        out = KeyCodes{};
      }
    }
    decoder.feed(byte, now, out);
    take(out, codes);
    check_held(decoder);
    last = now;
  }

  // Silence until past any deadline; returns the time it ends.
  uint64_t silence(uint64_t now) {
    KeyCodes out;
    const auto due = decoder.deadline();
    const uint64_t end = due && *due > now ? *due : now;
    decoder.expire(end, out);
    take(out, codes);
    check(!decoder.pending(), "held after a silence past its deadline");
    return end;
  }

  // ESC [ A at the given times; returns what they gave.
  Codes up_key(uint64_t esc_at, uint64_t bracket_at, uint64_t a_at) {
    Codes got;
    KeyCodes out;
    decoder.feed(27, esc_at, out);
    take(out, got);
    out = KeyCodes{};
    decoder.feed('[', bracket_at, out);
    take(out, got);
    out = KeyCodes{};
    decoder.feed('A', a_at, out);
    take(out, got);
    check(!decoder.pending(), "held after a whole ESC [ A");
    return got;
  }

  void check_after_garbage(uint64_t now, uint8_t printable) {
    const Codes up = {0, 72};
    now = silence(now) + 1;
    check(up_key(now, now, now) == up, "ESC [ A after garbage is not 0 72");
    now += 5000;
    check(up_key(now, now + 49, now + 999) == up, "ESC [ A with gaps is not 0 72");
    KeyCodes out;
    decoder.feed(printable, now + 2000, out);
    check(out.count == 1 && out.code[0] == printable && !out.brk,
          "a printable byte after a key is not itself");
  }
};

}  // namespace
}  // namespace vorla::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorla;
  using namespace vorla::fuzz;
  if (size > 8192) return -1;
  Reader utf8_eager{KeyDecoder(false), true, {}};
  Reader utf8_lazy{KeyDecoder(false), false, {}};
  Reader cp437_eager{KeyDecoder(true), true, {}};
  uint64_t now = 1;
  bool ascii = true;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t control = data[i];
    const uint8_t byte = data[i + 1];
    now += GAPS[control & 7];
    const bool look = (control & 8) != 0;
    ascii = ascii && byte < 0x80;
    utf8_eager.feed(byte, now, look);
    utf8_lazy.feed(byte, now, look);
    cp437_eager.feed(byte, now, look);
  }
  utf8_eager.silence(now);
  utf8_lazy.silence(now);
  cp437_eager.silence(now);
  check(utf8_eager.codes == utf8_lazy.codes, "expiry at the deadline or at the next byte differ");
  if (ascii) check(utf8_eager.codes == cp437_eager.codes, "UTF-8 and CP437 differ on ASCII");

  const uint8_t final_byte = size > 0 ? data[size - 1] : 'x';
  const uint8_t printable = static_cast<uint8_t>(32 + final_byte % 95);
  utf8_eager.check_after_garbage(now, printable);
  utf8_lazy.check_after_garbage(now, printable);
  cp437_eager.check_after_garbage(now, printable);
  return 0;
}
