#include "console/answer_file.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace vorla {

namespace {

// How much of the buffer is whole lines. A line ends in LF, which no label
// or answer holds; the buffer may begin inside a line, with the LF of a CR
// already written out.
size_t whole_lines(const AnswerFile& f) {
  size_t whole = f.used;
  while (whole > 0 && f.buffer[whole - 1] != '\n') --whole;
  return whole;
}

}  // namespace

void AnswerFileWriter::assign(AnswerFile& f, std::string_view name) {
  f.name = std::string(name);
  f.handle = -1;
  f.used = 0;
  f.written = 0;
  f.lines_end = 0;
  if (std::find(files_.begin(), files_.end(), &f) == files_.end()) files_.push_back(&f);
}

void AnswerFileWriter::create(AnswerFile& f) {
  if (io_.failed()) return;
  if (f.handle >= 0) {
    flush(f);
    if (io_.failed()) cut_back(f);
    store_.file_close(f.handle);
    f.handle = -1;
    if (io_.failed()) return;
  }
  f.used = 0;
  f.written = 0;
  f.lines_end = 0;
  int handle = -1;
  const int result = store_.file_create(f.name.c_str(), handle);
  if (result != 0) {
    io_.fail(result);
    return;
  }
  f.handle = handle;
  keep_for_crash(f);
}

void AnswerFileWriter::keep_for_crash(const AnswerFile& f) {
  store_.keep_for_crash(f.handle, f.buffer.data(), whole_lines(f));
}

void AnswerFileWriter::flush(AnswerFile& f) {
  if (f.handle < 0 || f.used == 0) return;
  store_.keep_for_crash(f.handle, nullptr, 0);  // the buffer changes under it now
  size_t written = 0;
  const int result = store_.file_write(f.handle, f.buffer.data(), f.used, written);
  if (result != 0) {
    // Keep the bytes: they are tried once more when the program ends.
    io_.fail(result);
    keep_for_crash(f);
    return;
  }
  const size_t done = std::min(written, f.used);
  for (size_t i = done; i > 0; --i) {
    if (f.buffer[i - 1] == '\n') {
      f.lines_end = f.written + i;
      break;
    }
  }
  f.written += done;
  std::copy(f.buffer.begin() + static_cast<long>(done),
            f.buffer.begin() + static_cast<long>(f.used), f.buffer.begin());
  f.used -= done;
  keep_for_crash(f);
  if (f.used != 0) io_.fail(IO_DISK_FULL);
}

void AnswerFileWriter::cut_back(AnswerFile& f) {
  if (f.handle < 0 || f.written == f.lines_end) return;
  // What the cut takes off was a line's beginning; its rest, still in the
  // buffer up to its LF, would now make a line of its own: it goes too.
  if (store_.file_cut(f.handle, f.lines_end) != 0) return;
  f.written = f.lines_end;
  size_t rest = 0;
  while (rest < f.used && f.buffer[rest] != '\n') ++rest;
  rest = rest < f.used ? rest + 1 : f.used;
  std::copy(f.buffer.begin() + static_cast<long>(rest),
            f.buffer.begin() + static_cast<long>(f.used), f.buffer.begin());
  f.used -= rest;
  keep_for_crash(f);
}

void AnswerFileWriter::put(AnswerFile& f, uint8_t b) {
  if (io_.failed()) return;
  f.buffer[f.used++] = b;
  if (f.used == f.buffer.size()) flush(f);
}

void AnswerFileWriter::write_text(AnswerFile& f, std::string_view text) {
  if (io_.failed()) return;
  if (f.handle < 0) {
    io_.fail(IO_FILE_NOT_OPEN);
    return;
  }
  for (char c : text) put(f, static_cast<uint8_t>(c));
}

void AnswerFileWriter::write_number(AnswerFile& f, long n) {
  char digits[24];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), n);
  write_text(f, std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void AnswerFileWriter::end_line(AnswerFile& f) {
  write_text(f, "\r\n");
  if (f.handle >= 0) keep_for_crash(f);
}

void AnswerFileWriter::close(AnswerFile& f) {
  if (io_.failed()) return;
  if (f.handle < 0) {
    io_.fail(IO_FILE_NOT_OPEN);
    return;
  }
  flush(f);
  if (io_.failed()) return;  // the bytes stay for the last try at the end
  store_.keep_for_crash(-1, nullptr, 0);
  const int result = store_.file_close(f.handle);
  f.handle = -1;
  if (result != 0) io_.fail(result);
}

int AnswerFileWriter::write_out_all() {
  int failure = 0;
  for (AnswerFile* f : files_) {
    if (f->handle < 0) continue;
    const bool stopped = io_.failed();
    if (stopped) {
      // Stopped by a failed write: keep whole lines only, so that the file
      // does not end in the torn line that was being written.
      f->used = whole_lines(*f);
      io_.result = 0;
    }
    flush(*f);
    // Where even that fails, or wrote only part, what is on the disk ends
    // on its last whole line.
    if (stopped || io_.failed()) cut_back(*f);
    store_.keep_for_crash(-1, nullptr, 0);
    const int closed = store_.file_close(f->handle);
    f->handle = -1;
    if (io_.failed()) {
      failure = io_.result;
      io_.result = 0;
    } else if (closed != 0 && failure == 0) {
      failure = closed;
    }
  }
  return failure;
}

}  // namespace vorla
