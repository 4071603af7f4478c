// Where answer files go: create (replacing), write, close. Every failure is
// told as a PC I/O result (console/io_result.h), never as a system's own
// error number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorla {

class FileStore {
 public:
  virtual ~FileStore() = default;

  // Creates or empties the file of that name. 0 and a handle, or an I/O result.
  virtual int file_create(const char* name, int& handle) = 0;
  // Writes up to n bytes: 0 and how many went (fewer than n is a short
  // write), or an I/O result.
  virtual int file_write(int handle, const uint8_t* data, size_t n, size_t& written) = 0;
  // Cuts the open file back to its first `size` bytes (the end of its last
  // whole line after a failed write): 0 or an I/O result.
  virtual int file_cut(int handle, uint64_t size) = 0;
  // Closes the handle, which is gone afterwards whatever the result: 0 or an
  // I/O result.
  virtual int file_close(int handle) = 0;

  // The whole lines of the open file that are still in the writer's buffer
  // (n = 0: none, or the buffer is about to change). A store that can keeps
  // them where a crash can still write them out; the data stays valid until
  // the next call.
  virtual void keep_for_crash(int /*handle*/, const uint8_t* /*lines*/, size_t /*n*/) {}
};

}  // namespace vorla
