// Reading a DOOR32.SYS drop file through POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/door32.h"

namespace vorla {

Door32Read read_door32(const char* path) {
  Door32Read r;
  r.status = Door32Read::Unreadable;
  // O_NONBLOCK: a FIFO in its place must not hold the program up.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    r.problem = std::strerror(errno);
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    r.problem = "not a regular file";
    ::close(fd);
    return r;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.problem = std::strerror(errno);
      ::close(fd);
      return r;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > DOOR32_MAX_SIZE) break;
  }
  ::close(fd);
  return parse_door32(text);
}

}  // namespace vorla
