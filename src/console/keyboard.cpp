#include "console/keyboard.h"

namespace vorla {

Keyboard::Keyboard(ByteTerminal& terminal, Clock& clock) : terminal_(terminal), clock_(clock) {}

void Keyboard::start(bool cp437, uint64_t esc_alone_ms) {
  cp437_ = cp437;
  esc_alone_ms_ = esc_alone_ms;
  key_codes_ = terminal_.gives_key_codes();
  decoder_ = KeyDecoder(cp437_, esc_alone_ms_);
}

void Keyboard::push(const KeyCodes& codes) {
  for (int i = 0; i < codes.count; ++i) {
    if (count_ == keys_.size()) break;  // the buffer is full: the key is lost
    keys_[(head_ + count_) % keys_.size()] = codes.code[i];
    ++count_;
  }
  if (codes.brk) break_ = true;
}

void Keyboard::account(const KeyCodes& codes) {
  if (codes.count > 0 || codes.brk) terminal_.key_decoded();
  if (codes.count > 0) {
    raw_keys_ = raw_.size();
  } else if (!decoder_.holds_partial()) {
    raw_.resize(raw_keys_);  // no key came of it: forgotten
  }
}

int Keyboard::decoder_timeout() {
  const auto deadline = decoder_.deadline();
  if (!deadline) return -1;
  const uint64_t now = clock_.now_ms();
  if (now >= *deadline) {
    KeyCodes codes;
    decoder_.expire(now, codes);
    push(codes);
    account(codes);
    return 0;
  }
  return static_cast<int>(*deadline - now);
}

Keyboard::Look Keyboard::pump() {
  uint8_t byte = 0;
  if (!terminal_.read_byte(byte)) return Look::Lost;
  raw_ += static_cast<char>(byte);
  KeyCodes codes;
  if (key_codes_) {
    codes.push(byte);  // a key code already
  } else {
    decoder_.feed(byte, clock_.now_ms(), codes);
  }
  push(codes);
  account(codes);
  if (break_) return Look::Break;
  return count_ > 0 ? Look::Key : Look::Nothing;
}

Keyboard::Look Keyboard::look() {
  for (;;) {
    if (count_ > 0) return Look::Key;
    decoder_timeout();
    if (count_ > 0) return Look::Key;
    const WaitResult r = terminal_.wait(0, true);
    if (r == WaitResult::Timeout) {
      if (!idle_) {
        // Nothing has happened since the last look could start being idle;
        // the next look with nothing done in between says Idle.
        idle_ = true;
        return Look::Nothing;
      }
      return Look::Idle;
    }
    if (r == WaitResult::Event) return Look::Event;
    // Input: decode it. A key ends the look; anything else is gone and the
    // look goes on.
    const Look got = pump();
    if (got != Look::Nothing) return got;
  }
}

Keyboard::Look Keyboard::wait_for_key() {
  while (count_ == 0) {
    const int held = decoder_timeout();
    if (count_ > 0) break;
    const WaitResult r = terminal_.wait(held, true);
    if (r == WaitResult::Event) return Look::Event;
    if (r == WaitResult::Ready) {
      const Look got = pump();
      if (got == Look::Lost || got == Look::Break) return got;
    }
  }
  return Look::Key;
}

uint8_t Keyboard::take_key() {
  const uint8_t code = keys_[head_];
  head_ = (head_ + 1) % keys_.size();
  if (--count_ == 0) {
    raw_.erase(0, raw_keys_);
    raw_keys_ = 0;
  }
  return code;
}

bool Keyboard::take_break() {
  const bool b = break_;
  break_ = false;
  return b;
}

void Keyboard::drop_all() {
  head_ = 0;
  count_ = 0;
  raw_.clear();
  raw_keys_ = 0;
  decoder_ = KeyDecoder(cp437_, esc_alone_ms_);
}

std::string Keyboard::unread_input() const {
  if (count_ == 0) return {};
  return raw_.substr(0, raw_keys_);
}

}  // namespace vorla
