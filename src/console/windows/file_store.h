// Answer files on Windows: created through CreateFileW in the current
// directory, shared for reading only while open (a second writer is refused),
// never opened through a link or junction, results as the PC's numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/file_store.h"

namespace vorla {

class WindowsFileStore final : public FileStore {
 public:
  static constexpr int MAX_OPEN = 4;

  WindowsFileStore() = default;
  WindowsFileStore(const WindowsFileStore&) = delete;
  WindowsFileStore& operator=(const WindowsFileStore&) = delete;
  ~WindowsFileStore() override;

  // The name is UTF-8.
  int file_create(const char* name, int& handle) override;
  int file_write(int handle, const uint8_t* data, size_t n, size_t& written) override;
  int file_cut(int handle, uint64_t size) override;
  int file_close(int handle) override;
  // Kept where the crash filter (console/windows/win32_console.h) writes
  // them out.
  void keep_for_crash(int handle, const uint8_t* lines, size_t n) override;

 private:
  void forget_for_crash(int handle);

  void* handles_[MAX_OPEN] = {};
  int kept_ = -1;  // the handle whose lines a crash writes out
};

}  // namespace vorla
