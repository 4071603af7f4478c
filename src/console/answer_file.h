// Answer files: text files written through a 128-byte buffer, as the PC's
// runtime did, over a file store. Every file bound once stays known, so that
// its buffered lines can be written out at any end of the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_store.h"
#include "console/io_result.h"

namespace vorla {

inline constexpr size_t FILE_BUFFER_SIZE = 128;

// A text file of answers, bound to its name for the whole run.
struct AnswerFile {
  std::string name;
  int handle = -1;  // -1: not open
  std::array<uint8_t, FILE_BUFFER_SIZE> buffer{};
  size_t used = 0;
  uint64_t written = 0;    // bytes in the file since it was created
  uint64_t lines_end = 0;  // where its last whole line ends
};

class AnswerFileWriter {
 public:
  AnswerFileWriter(FileStore& store, IoStatus& io) : store_(store), io_(io) {}

  // Every operation does nothing while an I/O result is pending, and leaves
  // one when it fails.
  void assign(AnswerFile& f, std::string_view name);
  void create(AnswerFile& f);
  void write_text(AnswerFile& f, std::string_view text);
  void write_number(AnswerFile& f, long n);
  void end_line(AnswerFile& f);
  void close(AnswerFile& f);

  // At the end of the program: every open file's buffered lines written out
  // (only whole lines when a failed write stopped the program, and the file
  // cut back to its last whole line if that write fails too) and closed.
  // 0, or the I/O result of a write-out or close that failed.
  int write_out_all();

 private:
  void flush(AnswerFile& f);
  // After a failed write: the file cut back to the end of its last whole
  // line, so that no reader meets the torn one.
  void cut_back(AnswerFile& f);
  // Tells the store the file's whole buffered lines, for a crash.
  void keep_for_crash(const AnswerFile& f);
  void put(AnswerFile& f, uint8_t b);

  FileStore& store_;
  IoStatus& io_;
  std::vector<AnswerFile*> files_;
};

}  // namespace vorla
