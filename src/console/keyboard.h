// The keyboard: the queue of decoded key codes, the input read ahead of it,
// the decoder pump that fills the queue from the byte terminal, and the idle
// rule of key_pressed.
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
// The most input taken from the terminal in one read.
inline constexpr size_t INPUT_CHUNK = 4096;

class Keyboard {
 public:
  Keyboard(ByteTerminal& terminal, Clock& clock);

  // Sets how input is decoded; called once the terminal is taken. A
  // terminal that gives key codes itself bypasses the decoder.
  void start(bool cp437, uint64_t esc_alone_ms);

  // What one look for key_pressed found.
  enum class Look {
    Key,      // a decoded key waits
    Nothing,  // no key now
    Idle,     // no key, and none can come without waiting: see the idle rule
    Event,    // the terminal may have events to take
    Break,    // the input itself brought a break (see take_break)
  };
  // How a wait for a key ended.
  enum class Waited {
    Key,    // a decoded key waits
    Event,  // the terminal may have events to take
    Break,  // the input itself brought a break
  };

  // Something other than looking for a key happened (output, a cursor move,
  // a file operation): the next look must not block.
  void touch() { idle_ = false; }

  // One look for key_pressed, which never blocks. Input that is there is read
  // and decoded on the way; bytes that give no key (an unknown sequence,
  // invalid UTF-8, a character without a CP437 code) are taken and
  // forgotten, and the byte 3 is a break here too.
  //
  // The idle rule, kept here alone: a look that finds no key with something
  // done since the last look says Nothing, and the program goes on. A look
  // with nothing done since the last one (no touch() in between) cannot see
  // anything new until a key, an event or the decoder's deadline comes: it
  // says Idle, and the caller brings the screen up to date and calls
  // wait_for_key(), which waits in the kernel, so that a loop on
  // key_pressed never spins.
  Look look();

  // Waits in the kernel, reading and decoding what comes, until a key is
  // decoded, the terminal may have events, or the input brought a break.
  Waited wait_for_key();

  // Whether a key can be had without waiting: one is queued, or the input
  // already read makes one. Never calls down to the terminal.
  bool key_waiting();
  // Whether input is held that the program has not taken yet: keys queued
  // or bytes read ahead.
  bool input_waiting() const { return count_ > 0 || in_pos_ < in_len_; }
  // How many waits the terminal ended with no event to tell (input ready, or
  // the time up): nothing outside the input happened before the last one.
  uint64_t quiet_waits() const { return quiet_waits_; }

  // The next decoded code; only after Key, or while has_key.
  bool has_key() const { return count_ > 0; }
  uint8_t take_key();

  // True once if a break came in the input itself (byte 3 where input is
  // not a terminal).
  bool take_break();

  // Drops the keys waiting, those the input read ahead makes and the part of
  // a key the decoder holds; a break among them stays (see take_break).
  void drop_keys();

  // A break: every waiting key is dropped and what the decoder held
  // forgotten. Input read ahead behind the break stays unread.
  void drop_all();

  // The bytes read but never taken as keys (those of waiting keys, of a key
  // being decoded, and read ahead), for whatever reads the terminal next.
  std::string unread_input() const;

 private:
  void push(const KeyCodes& codes);
  // Decodes bytes read ahead until a key or a break comes of them, or none
  // are left; true if one came.
  bool decode_ahead();
  // Reads what input is there into the read-ahead buffer; false if nothing.
  bool read_ahead();
  // Waits on the terminal; counts a wait that ended with no event.
  WaitResult wait(int timeout_ms);
  // After the decoder gave codes (or none): the bytes of waiting keys are
  // kept, those of input that gave no key forgotten; the terminal is told
  // of a key once per read.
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
  uint64_t quiet_waits_ = 0;
  // Input read and not yet decoded: in_[in_pos_, in_len_), read at in_at_.
  std::array<uint8_t, INPUT_CHUNK> in_{};
  size_t in_pos_ = 0;
  size_t in_len_ = 0;
  uint64_t in_at_ = 0;
  bool told_ = false;  // the terminal knows of a key in the last read
  // The bytes decoded for the keys waiting (the first raw_keys_ of them) and
  // for the key being decoded after them.
  std::string raw_;
  size_t raw_keys_ = 0;
};

}  // namespace vorla
