// The keyboard: the queue of decoded key codes, the decoder pump that fills
// it from the byte terminal, and the idle rule of key_pressed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
    Key,      // a key waits (or input that may be one)
    Nothing,  // no key now
    Event,    // the terminal has events to take
    Lost,     // a read found nothing after all: the terminal may have events
    Break,    // the input itself asked for a break (see take_break)
    Idle,     // nothing, and nothing was done since the last look: block()
  };

  // Something other than looking for a key happened (output, a cursor move,
  // a file operation): the next look must not block.
  void touch() { idle_ = false; }

  // One look for key_pressed. The idle rule: the first look with nothing
  // done since the last one says Nothing; a second look with nothing done in
  // between cannot see anything new until a key or an event comes: it says
  // Idle, and the caller brings the screen up to date and calls block(),
  // which waits in the kernel instead of letting the caller spin.
  Look look();
  // Waits in the kernel until a key (Key) or an event (Event) comes.
  Look block();

  // Pumps input until a key is decoded (Key), the terminal has events
  // (Event, Lost), or the input brought a break (Break).
  Look wait_for_key();

  // The next decoded code; only after Key from wait_for_key or while has_key.
  bool has_key() const { return count_ > 0; }
  uint8_t take_key();

  // True once if a break came in the input itself (byte 3 where input is
  // not a terminal).
  bool take_break();

  // A break: every waiting key is dropped and what the decoder held forgotten.
  void drop_all();

 private:
  void push(const KeyCodes& codes);
  // One byte the terminal gave: through the decoder, or as it is where the
  // terminal gives key codes. Every byte read goes through here.
  void feed(uint8_t byte);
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
};

}  // namespace vorla
