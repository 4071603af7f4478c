/*
 * Maps a C errno value to the PC's I/O result number, folding related errors into one number; only
 * EIO looks at the operation, so that reads and writes report different faults.
 */
#include "console/posix/errno_result.h"

#include <cerrno>

#include "console/io_result.h"

namespace vorla {

int io_result_from_errno(int err, FileOp op) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case ELOOP:
    case ENXIO:
      return IO_ACCESS_DENIED;
    case ENOENT:
      return IO_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return IO_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return IO_TOO_MANY_OPEN_FILES;
    case EBADF:
      return IO_INVALID_HANDLE;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return IO_DISK_FULL;
    case EROFS:
      return IO_WRITE_PROTECTED;
    case EIO:
      // Open has no fault of its own and gets the general hardware failure.
      if (op == FileOp::Read) return IO_READ_FAULT;
      if (op == FileOp::Write || op == FileOp::Close) return IO_WRITE_FAULT;
      return IO_HARDWARE_FAILURE;
    default:
      return IO_HARDWARE_FAILURE;
  }
}

}  // namespace vorla
