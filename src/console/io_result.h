// I/O results, as the PC reported them: the numbers a failed file operation
// leaves for the program and that its runtime-error line names.
#pragma once

namespace vorla {

inline constexpr int IO_FILE_NOT_FOUND = 2;
inline constexpr int IO_PATH_NOT_FOUND = 3;
inline constexpr int IO_TOO_MANY_OPEN_FILES = 4;
inline constexpr int IO_ACCESS_DENIED = 5;
inline constexpr int IO_INVALID_HANDLE = 6;
inline constexpr int IO_DISK_FULL = 101;  // also a write that writes less
inline constexpr int IO_FILE_NOT_OPEN = 103;
inline constexpr int IO_BAD_NUMBER = 106;
inline constexpr int IO_WRITE_PROTECTED = 150;
inline constexpr int IO_WRITE_FAULT = 160;
inline constexpr int IO_READ_FAULT = 161;
inline constexpr int IO_HARDWARE_FAILURE = 162;
inline constexpr int IO_UNHANDLED = 217;  // an exception nothing else caught

// The program's one I/O result: the first failure stays until the program
// stops on it.
struct IoStatus {
  int result = 0;
  bool failed() const { return result != 0; }
  void fail(int number) {
    if (result == 0) result = number;
  }
};

}  // namespace vorla
