#include "console/posix/file_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/io_result.h"
#include "console/posix/signals.h"

namespace vorla {

namespace {

// Closes a descriptor that is no use after all and gives the failure's number.
int give_up(int fd, int number) {
  ::close(fd);
  return number;
}

}  // namespace

int PosixFileStore::file_create(const char* name, int& handle) {
  // Only a regular file, never through a link, and nothing on the way may
  // block: O_NOFOLLOW refuses a link, dangling or not (ELOOP); O_NONBLOCK
  // makes a FIFO without a reader and a socket fail at once (ENXIO); what
  // does open but is no regular file (a FIFO with a reader, a device) is
  // closed again untouched, and so is a file with a second name (a hard
  // link), whose other name is someone else's file. The flags make this
  // hold whatever changes in the directory meanwhile, which no look
  // beforehand could.
  int fd;
  do {
    fd = ::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return io_result_from_errno(errno, FileOp::Open);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return give_up(fd, io_result_from_errno(errno, FileOp::Open));
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return give_up(fd, IO_ACCESS_DENIED);
  // Locked before it is emptied: another copy of the program that has this
  // form open keeps its file, and this one is refused as a PC program was
  // refused a file another program held.
  // (A file system that has no locks at all does without.)
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0 && errno == EWOULDBLOCK) return give_up(fd, IO_ACCESS_DENIED);
  if (r != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != ENOSYS)
    return give_up(fd, io_result_from_errno(errno, FileOp::Open));
  do {
    r = ::ftruncate(fd, 0);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return give_up(fd, io_result_from_errno(errno, FileOp::Write));
  // Writes to a regular file wait for the disk as they always did.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return give_up(fd, io_result_from_errno(errno, FileOp::Open));
  handle = fd;
  return 0;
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

int PosixFileStore::file_cut(int handle, uint64_t size) {
  int r;
  do {
    r = ::ftruncate(handle, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  if (r != 0) return io_result_from_errno(errno, FileOp::Write);
  // Writes go on at the new end, not past it.
  if (::lseek(handle, static_cast<off_t>(size), SEEK_SET) < 0)
    return io_result_from_errno(errno, FileOp::Write);
  return 0;
}

void PosixFileStore::keep_for_crash(int handle, const uint8_t* lines, size_t n) {
  posix::prepare_crash_file(handle, lines, n);
}

int PosixFileStore::file_close(int handle) {
  // Never retried: on Linux a close() that says EINTR has closed the
  // descriptor, which by now may belong to someone else. It counts as done.
  if (::close(handle) == 0 || errno == EINTR) return 0;
  return io_result_from_errno(errno, FileOp::Close);
}

}  // namespace vorla
