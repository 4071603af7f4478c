// Answer files in the current directory, through POSIX calls; errno values
// become the PC's I/O results.
#pragma once

#include "console/file_store.h"
#include "console/posix/errno_result.h"

namespace vorla {

class PosixFileStore final : public FileStore {
 public:
  int file_create(const char* name, int& handle) override;
  int file_write(int handle, const uint8_t* data, size_t n, size_t& written) override;
  int file_cut(int handle, uint64_t size) override;
  int file_close(int handle) override;
  void keep_for_crash(int handle, const uint8_t* lines, size_t n) override;
};

}  // namespace vorla
