// The keyboard: the queue of decoded key codes, the decoder pump that fills
// it from the byte terminal, and the idle rule of key_pressed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/byte_terminal.h"
#include "console/clock.h"
#include "console/key_decoder.h"

namespace vorla {

inline constexpr size_t KEY_BUFFER_SIZE = 4096;

class Keyboard {
 public:
  Keyboard(ByteTerminal& terminal, Clock& clock);

  // Sets how input is decoded; called once the terminal is taken. A
  // terminal that gives key codes itself bypasses the decoder.
  void start(bool cp437, uint64_t esc_alone_ms);

  enum class Look {
    Key,      // a decoded key waits
    Nothing,  // no key now
    Event,    // the terminal has events to take
    Lost,     // a read found nothing after all: the terminal may have events
    Break,    // the input itself asked for a break (see take_break)
    Idle,     // nothing, and nothing was done since the last look: wait_for_key()
  };

  // Something other than looking for a key happened (output, a cursor move,
  // a file operation): the next look must not block.
  void touch() { idle_ = false; }

  // One look for key_pressed: input that is there is decoded on the way, so
  // Key means a decoded key waits; bytes that give no key (an unknown
  // sequence, invalid UTF-8, a character without a CP437 code) are taken and
  // forgotten, and the byte 3 is a break here too. The idle rule: the first
  // look with nothing done since the last one says Nothing; a second look
  // with nothing done in between cannot see anything new until a key, an
  // event or the decoder's deadline comes: it says Idle, and the caller
  // brings the screen up to date and calls wait_for_key(), which waits in
  // the kernel instead of letting the caller spin.
  Look look();

  // Waits in the kernel, decoding what comes, until a key is decoded (Key),
  // the terminal has events (Event, Lost), or the input brought a break
  // (Break).
  Look wait_for_key();

  // The next decoded code; only after Key from wait_for_key or while has_key.
  bool has_key() const { return count_ > 0; }
  uint8_t take_key();

  // True once if a break came in the input itself (byte 3 where input is
  // not a terminal).
  bool take_break();

  // A break: every waiting key is dropped and what the decoder held forgotten.
  void drop_all();

  // The bytes of the keys that wait, read but never taken; empty when none.
  std::string unread_input() const;

 private:
  void push(const KeyCodes& codes);
  // Reads one byte and decodes it (where the terminal gives key codes, takes
  // it as it is): Key, Lost, Break, or Nothing (no key yet).
  Look pump();
  // After the decoder gave codes (or none): the bytes of waiting keys are
  // kept, those of input that gave no key forgotten.
  void account(const KeyCodes& codes);
  // Resolves what the decoder holds if its time is up; the ms until it is
  // (-1: nothing held).
  int decoder_timeout();

  ByteTerminal& terminal_;
  Clock& clock_;
  KeyDecoder decoder_{false};
  bool cp437_ = false;
  bool key_codes_ = false;
  uint64_t esc_alone_ms_ = ESC_ALONE_MS;
  std::array<uint8_t, KEY_BUFFER_SIZE> keys_{};
  size_t head_ = 0;
  size_t count_ = 0;
  bool break_ = false;
  bool idle_ = false;
  // The bytes read for the keys waiting (the first raw_keys_ of them) and
  // for the key being decoded after them.
  std::string raw_;
  size_t raw_keys_ = 0;
};

}  // namespace vorla
