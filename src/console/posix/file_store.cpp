#include "console/posix/file_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vorla {

int PosixFileStore::file_create(const char* name, int& handle) {
  for (;;) {
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle = fd;
      return 0;
    }
    if (errno != EINTR) return io_result_from_errno(errno, FileOp::Open);
  }
}

int PosixFileStore::file_write(int handle, const uint8_t* data, size_t n, size_t& written) {
  for (;;) {
    const ssize_t r = ::write(handle, data, n);
    if (r >= 0) {
      written = static_cast<size_t>(r);
      return 0;
    }
    if (errno != EINTR) return io_result_from_errno(errno, FileOp::Write);
  }
}

int PosixFileStore::file_close(int handle) {
  // Never retried: on Linux a close() that says EINTR has closed the
  // descriptor, which by now may belong to someone else. It counts as done.
  if (::close(handle) == 0 || errno == EINTR) return 0;
  return io_result_from_errno(errno, FileOp::Close);
}

}  // namespace vorla
