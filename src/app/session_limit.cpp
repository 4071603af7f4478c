#include "app/session_limit.h"

#include <algorithm>

#include "console/renderer.h"

namespace vorla {

SessionLimit::SessionLimit(ByteTerminal& inner, Clock& clock, uint64_t idle_ms,
                           int64_t time_left_ms, bool fresh_line)
    : inner_(inner), clock_(clock), idle_ms_(idle_ms), fresh_line_(fresh_line) {
  const uint64_t now = clock_.now_ms();
  last_key_ = now;
  if (time_left_ms >= 0) end_at_ = now + static_cast<uint64_t>(time_left_ms);
}

std::string SessionLimit::notice_bytes(const char* text) {
  // Column 1 of row 25, light grey on black, the row cleared, the text.
  return std::string("\x1b[25;1H\x1b[0;37;40m\x1b[K") + text;
}

uint64_t SessionLimit::deadline() const {
  uint64_t d = end_at_;
  if (idle_ms_ > 0) d = std::min(d, last_key_ + idle_ms_);
  return d;
}

void SessionLimit::let_go() {
  if (let_go_) return;
  let_go_ = true;
  const bool time_up = end_at_ != NONE && end_at_ <= deadline();
  const std::string notice = notice_bytes(time_up ? TIME_UP_NOTICE : IDLE_NOTICE);
  inner_.write_out(notice.data(), notice.size());
}

void SessionLimit::take_terminal() {
  inner_.take_terminal();
  // Waiting for the terminal (a telnet negotiation) is no idle time.
  last_key_ = clock_.now_ms();
}

void SessionLimit::release_terminal() {
  // The console took the terminal for gone once the caller was let go, so
  // as to draw nothing over the notice; it is there still, and is put back.
  inner_.release_terminal();
  if (let_go_ && fresh_line_) inner_.write_out("\r\n", 2);
}

bool SessionLimit::write_out(const char* data, size_t n) {
  if (let_go_) return false;
  return inner_.write_out(data, n);
}

WaitResult SessionLimit::wait(int timeout_ms, bool for_input) {
  if (let_go_) return WaitResult::Event;
  const uint64_t d = deadline();
  const uint64_t now = clock_.now_ms();
  if (d != NONE && now >= d) {
    let_go();
    return WaitResult::Event;
  }
  int limited = timeout_ms;
  if (d != NONE) {
    const uint64_t until = d - now;
    if (timeout_ms < 0 || until < static_cast<uint64_t>(timeout_ms))
      limited = until > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(until);
  }
  const WaitResult r = inner_.wait(limited, for_input);
  if (r == WaitResult::Timeout && d != NONE && clock_.now_ms() >= d) {
    let_go();
    return WaitResult::Event;
  }
  return r;
}

size_t SessionLimit::read_input(uint8_t* buf, size_t cap) { return inner_.read_input(buf, cap); }

// Only a key is typing: bytes that make none keep nobody on.
void SessionLimit::key_decoded() {
  last_key_ = clock_.now_ms();
  inner_.key_decoded();
}

TerminalEvents SessionLimit::take_events() {
  TerminalEvents e = inner_.take_events();
  if (let_go_) {
    e.end_with(EndReason::HangUp);
    e.output_gone = true;
  }
  return e;
}

}  // namespace vorla
