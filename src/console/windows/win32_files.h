// Answer files on Windows: created through CreateFileW in the current
// directory, shared for reading only while open (a second writer is refused),
// never opened through a link or junction, results as the PC's numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorla {

class WindowsFiles {
 public:
  static constexpr int MAX_OPEN = 4;

  WindowsFiles() = default;
  WindowsFiles(const WindowsFiles&) = delete;
  WindowsFiles& operator=(const WindowsFiles&) = delete;
  ~WindowsFiles();

  // A handle >= 0, or minus the PC's error number. The name is UTF-8.
  int create(const char* name);
  // Bytes written (fewer than n: the disk is full), or minus the PC's number.
  long write(int handle, const uint8_t* data, size_t n);
  // 0, or minus the PC's number.
  int close(int handle);

 private:
  void* handles_[MAX_OPEN] = {};
};

}  // namespace vorla
