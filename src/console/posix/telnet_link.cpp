/*
 * Moves bytes over a pair of descriptors that may be sockets or not, never blocking: sockets get
 * MSG_DONTWAIT on each call, other descriptors are set O_NONBLOCK once in the constructor.
 * read_some and write_some each fold errno into a small set of results, and wait polls the
 * descriptors the caller names, plus the wake descriptor when one is set, returning a mask of
 * READABLE, WRITABLE and WOKEN.
 */
#include "console/posix/telnet_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "console/posix/clock.h"

namespace vorla {

namespace {

bool is_socket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  // getsockopt with SO_TYPE succeeds only on a socket.
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

}  // namespace

TelnetLink::TelnetLink(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {
  in_socket_ = is_socket(in_);
  out_socket_ = is_socket(out_);
  // Sockets are left as they are, since each recv and send passes MSG_DONTWAIT.
  for (const auto& [fd, socket] : {std::pair{in_, in_socket_}, std::pair{out_, out_socket_}})
    if (!socket) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

long TelnetLink::read_some(uint8_t* buffer, size_t n) {
  for (;;) {
    const ssize_t r = in_socket_ ? ::recv(in_, buffer, n, MSG_DONTWAIT) : ::read(in_, buffer, n);
    // A count of bytes, with 0 as end of stream; -1 means nothing to read now; any other error is
    // reported as 0, the end.
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
    return 0;  // ECONNRESET, ETIMEDOUT, ...: the stream has ended
  }
}

long TelnetLink::write_some(const char* data, size_t n) {
  for (;;) {
    const ssize_t r =
        out_socket_ ? ::send(out_, data, n, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(out_, data, n);
    // A count written; 0 means it would block; -1 means the stream takes no more. MSG_NOSIGNAL
    // makes a closed socket give EPIPE instead of SIGPIPE.
    if (r >= 0) return static_cast<long>(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;  // EPIPE, ECONNRESET, ...
  }
}

unsigned TelnetLink::wait(bool for_read, bool for_write, int timeout_ms) {
  // Entries depend on the flags, so each position is recorded: writing only, with a wake
  // descriptor, puts output at 0 and wake at 1.
  pollfd fds[3];
  nfds_t count = 0;
  int at_in = -1;
  int at_out = -1;
  int at_wake = -1;
  if (for_read) {
    at_in = static_cast<int>(count);
    fds[count++] = {in_, POLLIN, 0};
  }
  if (for_write) {
    at_out = static_cast<int>(count);
    fds[count++] = {out_, POLLOUT, 0};
  }
  if (wake_ >= 0) {
    at_wake = static_cast<int>(count);
    fds[count++] = {wake_, POLLIN, 0};
  }
  const int r = ::poll(fds, count, timeout_ms);
  if (r <= 0) return 0;  // the time ran out, or a signal: its wake pipe says so
  unsigned ready = 0;
  // An error or hang-up on a descriptor is ready too: the next read or
  // write finds out what it is.
  if (at_in >= 0 && fds[at_in].revents != 0) ready |= READABLE;
  if (at_out >= 0 && fds[at_out].revents != 0) ready |= WRITABLE;
  if (at_wake >= 0 && fds[at_wake].revents != 0) ready |= WOKEN;
  return ready;
}

uint64_t TelnetLink::now_ms() { return posix::monotonic_ms(); }

}  // namespace vorla
