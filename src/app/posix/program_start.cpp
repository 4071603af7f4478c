// The POSIX start: the terminal of the process, a telnet caller on standard
// input and output, or a BBS caller's socket named by a DOOR32.SYS.
#include "app/program_start.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/door32.h"
#include "app/posix/session_dir.h"
#include "app/start_common.h"
#include "console/posix/file_store.h"
#include "console/posix/telnet_terminal.h"
#include "console/posix/terminal.h"
#include "forms/menu.h"

namespace vorla {

namespace {

bool is_stream_socket(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_STREAM;
}

// A stream socket with a caller on it. A listening one is what inetd's
// "wait" or a systemd socket unit without Accept=yes hands over, and one
// never connected is no better: a mistake in the set-up, not a caller who
// hung up.
bool is_caller_socket(int fd) {
  if (!is_stream_socket(fd)) return false;
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0;
}

void write_all(int fd, const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t r =
        is_stream_socket(fd) ? ::send(fd, text, n, MSG_NOSIGNAL) : ::write(fd, text, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    text += r;
    n -= static_cast<size_t>(r);
  }
}

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

int run_as_asked(const CommandLine& options) {
  Door32 door;
  const bool have_door = options.door32.has_value();
  if (have_door) {
    const std::string& file = *options.door32;
    if (const int refused = take_door32(file, door); refused != 0) return refused;
    if (door.comm_type == Door32::Telnet && !is_caller_socket(door.handle)) {
      tell(file + ": handle " + std::to_string(door.handle) +
           " on line 2 is not an open, connected socket");
      return EXIT_BAD_DROP;
    }
    if (door.emulation == 0) {
      write_all(door.comm_type == Door32::Telnet ? door.handle : STDOUT_FILENO, NEEDS_ANSI);
      return 0;
    }
  }
  if (options.telnet && !is_caller_socket(STDIN_FILENO)) {
    tell("--telnet: standard input is not a connected socket (run it from inetd or systemd)");
    return EXIT_USAGE;
  }
  if (options.session_dir) {
    std::string path;
    if (const int err = enter_session_dir(*options.session_dir, path); err != 0) {
      tell("cannot make a session directory under " + *options.session_dir + ": " +
           std::strerror(err));
      return EXIT_CANT_CREATE;
    }
  }

  const long idle = options.idle_limit();
  const long minutes = have_door ? door.minutes_left : -1;
  PosixClock clock;
  PosixFileStore files;
  if (options.telnet) {
    TelnetTerminal caller(STDIN_FILENO, STDOUT_FILENO, TelnetProtocol::Mode::Negotiate, true);
    return run_on(caller, clock, files, idle, minutes, false);
  }
  if (have_door && door.comm_type == Door32::Telnet) {
    TelnetTerminal caller(door.handle, door.handle, TelnetProtocol::Mode::Passive, false);
    return run_on(caller, clock, files, idle, minutes, true);
  }
  PosixTerminal terminal;
  return run_on(terminal, clock, files, idle, minutes, true);
}

}  // namespace vorla
