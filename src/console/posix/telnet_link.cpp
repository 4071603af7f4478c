#include "console/posix/telnet_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/posix/clock.h"
#include "console/posix/terminal.h"

namespace vorla {

namespace {

// Typed bytes kept while the program does not read them; more is dropped,
// as a full keyboard buffer drops keys. Reading goes on, so a break or a
// hang-up behind a flood is still seen.
constexpr size_t MAX_KEPT_INPUT = 64 * 1024;

int time_left(uint64_t deadline) {
  const uint64_t now = posix::monotonic_ms();
  if (now >= deadline) return 0;
  const uint64_t left = deadline - now;
  return left > 1'000'000'000 ? 1'000'000'000 : static_cast<int>(left);
}

bool is_socket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

// Non-blocking reads and writes. A socket is read and written with
// per-call flags: its file description may be shared (a BBS keeps the
// caller's socket for after the door), and its flags stay as they are.
ssize_t read_some(int fd, bool socket, void* buf, size_t n) {
  return socket ? ::recv(fd, buf, n, MSG_DONTWAIT) : ::read(fd, buf, n);
}

ssize_t write_some(int fd, bool socket, const void* buf, size_t n) {
  return socket ? ::send(fd, buf, n, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, buf, n);
}

}  // namespace

bool telnet_type_wants_cp437(std::string_view terminal_type) {
  if (terminal_type.empty()) return true;
  std::string lower(terminal_type);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return term_wants_cp437(lower.c_str());
}

TelnetLink::TelnetLink(int in_fd, int out_fd, TelnetProtocol::Mode mode, int stalled_write_ms)
    : in_(in_fd),
      out_(out_fd),
      passive_(mode == TelnetProtocol::Mode::Passive),
      stalled_ms_(stalled_write_ms),
      protocol_(mode) {
  in_socket_ = is_socket(in_);
  out_socket_ = is_socket(out_);
  for (const auto& [fd, socket] : {std::pair{in_, in_socket_}, std::pair{out_, out_socket_}})
    if (!socket) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

bool TelnetLink::cp437() const {
  return passive_ || telnet_type_wants_cp437(protocol_.terminal_type());
}

void TelnetLink::start(int settle_ms, int wake_fd) {
  const std::string hello = protocol_.start();
  if (!hello.empty() && write_raw(hello.data(), hello.size(), wake_fd) != Written::All) return;

  const uint64_t deadline =
      posix::monotonic_ms() + static_cast<uint64_t>(settle_ms > 0 ? settle_ms : 0);
  while (!protocol_.settled() && !gone_) {
    const int left = time_left(deadline);
    if (left == 0) break;
    pollfd fds[2] = {{in_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int r = ::poll(fds, wake_fd >= 0 ? 2 : 1, left);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && wake_fd >= 0 && fds[1].revents != 0 && (!stop_ || stop_())) break;
    if (r > 0 && fds[0].revents != 0) read_now(wake_fd);
  }
  // The size told so far is the first screen's, not a resize.
  resized_ = false;
}

void TelnetLink::lose() { gone_ = true; }

bool TelnetLink::read_now(int wake_fd) {
  uint8_t buf[4096];
  for (;;) {
    const ssize_t r = read_some(in_, in_socket_, buf, sizeof buf);
    if (r > 0) {
      TelnetInput in;
      protocol_.receive(buf, static_cast<size_t>(r), in);
      for (char c : in.data)
        if (data_.size() < MAX_KEPT_INPUT) data_.push_back(static_cast<uint8_t>(c));
      brk_ = brk_ || in.brk;
      resized_ = resized_ || in.resized;
      if (!in.reply.empty()) {
        if (writing_) {
          pending_replies_ += in.reply;
        } else if (write_raw(in.reply.data(), in.reply.size(), wake_fd) == Written::Gone) {
          return false;
        }
      }
      if (static_cast<size_t>(r) < sizeof buf) return true;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    lose();  // 0: the peer closed; ECONNRESET, ETIMEDOUT, ...: it is gone
    return false;
  }
}

TelnetLink::Written TelnetLink::write_raw(const char* data, size_t n, int wake_fd) {
  writing_ = true;
  uint64_t progress = posix::monotonic_ms();
  Written result = Written::All;
  while (n > 0) {
    if (gone_) {
      result = Written::Gone;
      break;
    }
    const ssize_t r = write_some(out_, out_socket_, data, n);
    if (r > 0) {
      data += r;
      n -= static_cast<size_t>(r);
      progress = posix::monotonic_ms();
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      lose();  // EPIPE, ECONNRESET, ...
      result = Written::Gone;
      break;
    }
    // The client takes nothing now: wait for room, reading its input
    // meanwhile, until it has taken nothing for the stall time.
    const int left = time_left(progress + static_cast<uint64_t>(stalled_ms_));
    if (left == 0) {
      lose();
      result = Written::Gone;
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {out_, POLLOUT, 0};
    fds[count++] = {in_, POLLIN, 0};
    if (wake_fd >= 0) fds[count++] = {wake_fd, POLLIN, 0};
    const int p = ::poll(fds, count, left);
    if (p < 0 && errno != EINTR) {
      lose();
      result = Written::Gone;
      break;
    }
    if (p <= 0) continue;
    if (wake_fd >= 0 && fds[2].revents != 0 && (!stop_ || stop_())) {
      result = Written::Woken;
      break;
    }
    if (fds[1].revents != 0 && !read_now(wake_fd)) {
      result = Written::Gone;
      break;
    }
    if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) {
      lose();
      result = Written::Gone;
      break;
    }
  }
  writing_ = false;
  if (result == Written::All && !pending_replies_.empty()) {
    const std::string replies = std::move(pending_replies_);
    pending_replies_.clear();
    result = write_raw(replies.data(), replies.size(), wake_fd);
  }
  return result;
}

TelnetLink::Written TelnetLink::send(const char* data, size_t n, int wake_fd) {
  if (gone_) return Written::Gone;
  std::string wire;
  wire.reserve(n + 16);
  protocol_.encode(data, n, wire);
  return write_raw(wire.data(), wire.size(), wake_fd);
}

TelnetLink::Wait TelnetLink::wait(int timeout_ms, bool for_input, int wake_fd) {
  const bool no_limit = timeout_ms < 0;
  const uint64_t deadline =
      posix::monotonic_ms() + static_cast<uint64_t>(no_limit ? 0 : timeout_ms);
  for (bool looked = false;; looked = true) {
    if (gone_) return Wait::Gone;
    if (brk_ || resized_) return Wait::Woken;
    if (for_input && !data_.empty()) return Wait::Data;
    const int left = no_limit ? -1 : time_left(deadline);
    // Checked here too: a client sending all the time must not make a
    // pause last for ever.
    if (left == 0 && looked) return Wait::Timeout;
    pollfd fds[2] = {{in_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int r = ::poll(fds, wake_fd >= 0 ? 2 : 1, left);
    if (r < 0 && errno != EINTR) {
      lose();
      return Wait::Gone;
    }
    if (r > 0 && wake_fd >= 0 && fds[1].revents != 0) return Wait::Woken;
    if (r > 0 && fds[0].revents != 0) read_now(wake_fd);
  }
}

size_t TelnetLink::take_bytes(uint8_t* buf, size_t cap) {
  const size_t n = std::min(cap, data_.size());
  std::copy_n(data_.begin(), n, buf);
  data_.erase(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

bool TelnetLink::take_break() {
  const bool b = brk_;
  brk_ = false;
  return b;
}

bool TelnetLink::take_resize() {
  const bool r = resized_;
  resized_ = false;
  return r;
}

}  // namespace vorla
