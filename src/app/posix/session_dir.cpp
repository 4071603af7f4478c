#include "app/posix/session_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace vorla {

namespace {

// Enough for many copies of the same pid in one second (a pid reused at
// once); the name gets a new second soon after.
constexpr int MAX_ATTEMPTS = 1000;

}  // namespace

std::string session_dir_name(time_t when, pid_t pid, int attempt) {
  tm t{};
  gmtime_r(&when, &t);  // UTC: no time zone setting is read
  char buf[64];
  const int n =
      std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d-%ld", t.tm_year + 1900,
                    t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<long>(pid));
  std::string name(buf, n > 0 ? static_cast<size_t>(n) : 0);
  if (attempt > 0) name += "-" + std::to_string(attempt + 1);
  return name;
}

SessionDir make_session_dir(int parent_fd, time_t when, pid_t pid) {
  SessionDir d;
  for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
    const std::string name = session_dir_name(when, pid, attempt);
    // mkdirat fails with EEXIST on any name that is taken, a dangling
    // symbolic link included: what we get is always new and ours.
    if (::mkdirat(parent_fd, name.c_str(), 0777) != 0) {
      if (errno == EEXIST) continue;
      d.error = errno;
      return d;
    }
    d.fd = ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d.fd < 0) {
      d.error = errno;
      return d;
    }
    d.name = name;
    return d;
  }
  d.error = EEXIST;
  return d;
}

int enter_session_dir(const std::string& parent, std::string& path) {
  const int parent_fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd < 0) return errno;
  const SessionDir d = make_session_dir(parent_fd, ::time(nullptr), ::getpid());
  const int err = d.error;
  ::close(parent_fd);
  if (d.fd < 0) return err;
  const int r = ::fchdir(d.fd);
  const int chdir_err = errno;
  ::close(d.fd);
  if (r != 0) return chdir_err;
  path = parent + (parent.ends_with('/') ? "" : "/") + d.name;
  return 0;
}

}  // namespace vorla
