#include "console/telnet_session.h"

#include <algorithm>

#include "console/terminal_bytes.h"

namespace vorla {

namespace {

// Reads taken in one go: a caller sending all the time must not keep the
// program in here for ever.
constexpr int MAX_READS_AT_ONCE = 16;
constexpr size_t READ_SIZE = 4096;

// The byte that is the break where it is typed (Ctrl-C).
constexpr uint8_t BREAK_BYTE = 3;

int clamp_ms(uint64_t ms) { return ms > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(ms); }

}  // namespace

bool telnet_type_wants_cp437(std::string_view terminal_type) {
  if (terminal_type.empty()) return true;
  std::string lower(terminal_type);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return cp437_term_name(lower);
}

TelnetSession::TelnetSession(SocketPort& port, TelnetProtocol::Mode mode, TelnetLimits limits)
    : port_(port),
      protocol_(mode),
      limits_(limits),
      passive_(mode == TelnetProtocol::Mode::Passive) {}

bool TelnetSession::cp437() const {
  return passive_ || telnet_type_wants_cp437(protocol_.terminal_type());
}

bool TelnetSession::gone() const { return output_gone_ || (input_ended_ && input_.empty()); }

void TelnetSession::start(int settle_ms) {
  replies_ = protocol_.start();
  const uint64_t deadline = port_.now_ms() + static_cast<uint64_t>(settle_ms > 0 ? settle_ms : 0);
  flush_replies();
  while (!protocol_.settled() && !gone() && !input_ended_ && !brk_) {
    const uint64_t now = port_.now_ms();
    if (now >= deadline) break;
    int left = clamp_ms(deadline - now);
    if (!replies_.empty()) left = std::min(left, stall_left());
    const unsigned r = port_.wait(true, !replies_.empty(), left);
    if ((r & SocketPort::WOKEN) != 0 && woken_stops()) break;
    if ((r & SocketPort::WRITABLE) != 0) flush_replies();
    if ((r & SocketPort::READABLE) != 0) read_now();
    if (stalled()) lose_output();
  }
  // The size told so far is the first screen's, not a resize.
  resized_ = false;
}

// ---- input -------------------------------------------------------------------

void TelnetSession::keep(std::string_view typed) {
  for (const char c : typed) {
    const bool break_byte = static_cast<uint8_t>(c) == BREAK_BYTE;
    if (break_byte) typed_break_ = true;
    if (input_.size() < limits_.input) {
      input_.push_back(static_cast<uint8_t>(c));
      continue;
    }
    // Over the cap the key is lost, as on a full keyboard buffer; a break
    // typed there is not: the input is already torn, so it acts at once.
    if (break_byte) brk_ = true;
  }
}

void TelnetSession::read_now() {
  if (input_ended_) return;
  uint8_t buf[READ_SIZE];
  for (int reads = 0; reads < MAX_READS_AT_ONCE; ++reads) {
    const long r = port_.read_some(buf, sizeof buf);
    if (r < 0) return;
    if (r == 0) {
      // The end comes after every byte kept before it.
      input_ended_ = true;
      return;
    }
    // One scratch record for every read: a flood costs no allocations.
    TelnetInput& in = scratch_;
    in.data.clear();
    in.reply.clear();
    in.breaks_at.clear();
    in.brk = in.resized = in.typed = false;
    protocol_.receive(buf, static_cast<size_t>(r), in);
    const std::string_view data(in.data);
    // IAC IP and IAC BRK are the Ctrl-C typed at their place: the keys
    // before them are taken first, as with the byte 3 itself.
    size_t from = 0;
    for (const size_t at : in.breaks_at) {
      keep(data.substr(from, at - from));
      keep(std::string_view("\x03", 1));
      from = at;
    }
    keep(data.substr(from));
    resized_ = resized_ || in.resized;
    // Replies beyond the cap are dropped: a caller that does not read them
    // gets no more, and one that keeps its window shut is let go by the
    // stall rule.
    if (!in.reply.empty() && replies_.size() + in.reply.size() <= limits_.replies)
      replies_ += in.reply;
    if (!writing_) flush_replies();
    if (static_cast<size_t>(r) < sizeof buf) return;
  }
}

size_t TelnetSession::take_bytes(uint8_t* buf, size_t cap) {
  // Nothing behind a break that acts at once: the break comes first.
  if (brk_) return 0;
  const size_t n = std::min(cap, input_.size());
  std::copy_n(input_.begin(), n, buf);
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

bool TelnetSession::take_break() {
  const bool b = brk_;
  brk_ = false;
  return b;
}

bool TelnetSession::take_resize() {
  const bool r = resized_;
  resized_ = false;
  return r;
}

// ---- output ------------------------------------------------------------------

bool TelnetSession::stalled() {
  return blocked_since_ &&
         port_.now_ms() - *blocked_since_ >= static_cast<uint64_t>(limits_.stall_ms);
}

int TelnetSession::stall_left() {
  if (!blocked_since_) return limits_.stall_ms;
  const uint64_t spent = port_.now_ms() - *blocked_since_;
  const auto limit = static_cast<uint64_t>(limits_.stall_ms);
  return spent >= limit ? 0 : clamp_ms(limit - spent);
}

bool TelnetSession::write_fitting(std::string_view& bytes) {
  while (!bytes.empty() && !output_gone_) {
    const long w = port_.write_some(bytes.data(), bytes.size());
    if (w < 0) {
      lose_output();
      break;
    }
    if (w == 0) {
      if (!blocked_since_) blocked_since_ = port_.now_ms();
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(w));
    blocked_since_.reset();
  }
  return !output_gone_;
}

void TelnetSession::flush_replies() {
  if (replies_.empty() || output_gone_) return;
  std::string_view rest(replies_);
  write_fitting(rest);
  replies_.erase(0, replies_.size() - rest.size());
}

TelnetSession::Written TelnetSession::send(const char* data, size_t n) {
  if (output_gone_) return Written::Gone;
  std::string wire(replies_);
  replies_.clear();
  wire.reserve(wire.size() + n + 16);
  protocol_.encode(data, n, wire);
  std::string_view rest(wire);
  writing_ = true;
  Written result = Written::All;
  while (!rest.empty()) {
    if (!write_fitting(rest)) {
      result = Written::Gone;
      break;
    }
    if (rest.empty()) break;
    // The client takes nothing now: wait for room, reading its input
    // meanwhile, until it has taken nothing for the stall time.
    if (stalled()) {
      lose_output();
      result = Written::Gone;
      break;
    }
    const unsigned r = port_.wait(!input_ended_, true, stall_left());
    if ((r & SocketPort::WOKEN) != 0 && woken_stops()) {
      result = Written::Woken;
      break;
    }
    if ((r & SocketPort::READABLE) != 0) {
      typed_break_ = false;
      read_now();
      if (typed_break_ || brk_) {
        // A break (Ctrl-C, IAC IP, IAC BRK) while the client takes no
        // output: it acts now, not after the keys before it, which a
        // program stuck on its output would never reach.
        brk_ = true;
        result = Written::Woken;
        break;
      }
    }
  }
  writing_ = false;
  if (result == Written::All) flush_replies();
  return result;
}

// ---- waiting -----------------------------------------------------------------

TelnetSession::Wait TelnetSession::wait(int timeout_ms, bool for_input) {
  const bool no_limit = timeout_ms < 0;
  const uint64_t deadline = port_.now_ms() + static_cast<uint64_t>(no_limit ? 0 : timeout_ms);
  for (bool looked = false;; looked = true) {
    if (output_gone_) return Wait::Gone;
    if (brk_ || resized_) return Wait::Woken;
    if (for_input && !input_.empty()) return Wait::Data;
    if (for_input && input_ended_) return Wait::Gone;
    int left = -1;
    if (!no_limit) {
      const uint64_t now = port_.now_ms();
      left = now >= deadline ? 0 : clamp_ms(deadline - now);
    }
    const bool replies = !replies_.empty();
    if (replies) {
      if (stalled()) {
        lose_output();
        continue;
      }
      const int stall = stall_left();
      if (left < 0 || stall < left) left = stall;
    }
    // Checked here too: a client sending all the time must not make a
    // pause last for ever.
    if (!no_limit && looked && port_.now_ms() >= deadline) return Wait::Timeout;
    const unsigned r = port_.wait(!input_ended_, replies, left);
    if ((r & SocketPort::WOKEN) != 0) return Wait::Woken;
    if ((r & SocketPort::WRITABLE) != 0) flush_replies();
    if ((r & SocketPort::READABLE) != 0) read_now();
    if (r == 0 && !no_limit && port_.now_ms() >= deadline && !stalled()) return Wait::Timeout;
  }
}

}  // namespace vorla
