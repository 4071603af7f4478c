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
  if ((codes.count > 0 || codes.brk) && !told_) {
    told_ = true;
    terminal_.key_decoded();
  }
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

bool Keyboard::read_ahead() {
  in_pos_ = 0;
  in_len_ = terminal_.read_input(in_.data(), in_.size());
  if (in_len_ == 0) return false;
  // Every byte of one read came at the same moment, as far as the decoder's
  // ESC timing can tell.
  if (!key_codes_) in_at_ = clock_.now_ms();
  told_ = false;
  return true;
}

bool Keyboard::decode_ahead() {
  // One key at a time: the rest stays read ahead, so that a break or an
  // event behind it keeps its place after the keys typed before it.
  while (count_ == 0 && !break_ && in_pos_ < in_len_) {
    const uint8_t byte = in_[in_pos_++];
    raw_ += static_cast<char>(byte);
    KeyCodes codes;
    if (key_codes_) {
      codes.push(byte);  // a key code already
    } else {
      decoder_.feed(byte, in_at_, codes);
    }
    push(codes);
    account(codes);
  }
  return count_ > 0 || break_;
}

WaitResult Keyboard::wait(int timeout_ms) {
  const WaitResult r = terminal_.wait(timeout_ms, true);
  if (r != WaitResult::Event) ++quiet_waits_;
  return r;
}

bool Keyboard::key_waiting() {
  decode_ahead();
  return count_ > 0;
}

Keyboard::Look Keyboard::look() {
  for (;;) {
    if (decode_ahead()) return break_ ? Look::Break : Look::Key;
    decoder_timeout();
    if (count_ > 0) return Look::Key;
    const WaitResult r = wait(0);
    if (r == WaitResult::Timeout) {
      if (idle_) return Look::Idle;
      idle_ = true;
      return Look::Nothing;
    }
    if (r == WaitResult::Event) return Look::Event;
    // Input that turns out to be none (a line's own command): the terminal
    // may have something to tell instead.
    if (!read_ahead()) return Look::Event;
  }
}

Keyboard::Waited Keyboard::wait_for_key() {
  for (;;) {
    if (decode_ahead()) return break_ ? Waited::Break : Waited::Key;
    const int held = decoder_timeout();
    if (count_ > 0) return Waited::Key;
    const WaitResult r = wait(held);
    if (r == WaitResult::Event) return Waited::Event;
    if (r == WaitResult::Ready && !read_ahead()) return Waited::Event;
  }
}

uint8_t Keyboard::take_key() {
  if (count_ == 0) return 0;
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

void Keyboard::drop_keys() {
  while (decode_ahead() && !break_) {
    while (count_ > 0) take_key();
  }
  if (break_) return;
  // Part of a key (an ESC waiting for what follows) was typed with them.
  raw_.clear();
  decoder_ = KeyDecoder(cp437_, esc_alone_ms_);
}

void Keyboard::drop_all() {
  head_ = 0;
  count_ = 0;
  raw_.clear();
  raw_keys_ = 0;
  decoder_ = KeyDecoder(cp437_, esc_alone_ms_);
}

std::string Keyboard::unread_input() const {
  std::string unread = raw_;
  unread.append(in_.begin() + static_cast<std::ptrdiff_t>(in_pos_),
                in_.begin() + static_cast<std::ptrdiff_t>(in_len_));
  return unread;
}

}  // namespace vorla
