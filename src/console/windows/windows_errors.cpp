#include "console/windows/windows_errors.h"

namespace vorla {

int pc_error_from_windows(uint32_t error) {
  switch (error) {
    case 5:     // ERROR_ACCESS_DENIED (also a directory of that name)
    case 32:    // ERROR_SHARING_VIOLATION: another copy is writing the file
    case 33:    // ERROR_LOCK_VIOLATION
    case 1920:  // ERROR_CANT_ACCESS_FILE
    case 1921:  // ERROR_CANT_RESOLVE_FILENAME: a loop of links
      return 5;
    case 2:  // ERROR_FILE_NOT_FOUND
      return 2;
    case 3:    // ERROR_PATH_NOT_FOUND
    case 123:  // ERROR_INVALID_NAME
    case 206:  // ERROR_FILENAME_EXCED_RANGE
    case 267:  // ERROR_DIRECTORY
      return 3;
    case 4:  // ERROR_TOO_MANY_OPEN_FILES
      return 4;
    case 6:  // ERROR_INVALID_HANDLE
      return 6;
    case 39:    // ERROR_HANDLE_DISK_FULL
    case 112:   // ERROR_DISK_FULL
    case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
      return 101;
    case 19:  // ERROR_WRITE_PROTECT
      return 150;
    case 29:    // ERROR_WRITE_FAULT
    case 64:    // ERROR_NETNAME_DELETED: the share went away
    case 55:    // ERROR_DEV_NOT_EXIST
    case 1117:  // ERROR_IO_DEVICE
      return 160;
    case 30:  // ERROR_READ_FAULT
      return 161;
    default:
      return 162;
  }
}

}  // namespace vorla
