// Finding and reading answer files where callers' copies of the program
// wrote them: a directory, and the session directories one level down.
// Reading never follows a link, never opens what is no regular file, never
// takes more than MAX_ANSWER_FILE_BYTES of a file, and writes nothing.
// Each system has its own (src/app/<system>/answer_directory.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/menu.h"

namespace vorla {

// One answer file found, or something named like one that is not read.
struct FoundFile {
  std::string path;                // relative to the directory searched, names joined by '/'
  std::optional<MenuChoice> form;  // none: a session directory that is not read
  int64_t when = 0;                // UTC seconds since 1970: the session's start, else the mtime
  std::string skipped;             // why it is not read; empty: it is to be read
};

// A file's bytes, or why they could not be had.
struct FileContents {
  std::string bytes;
  std::string problem;  // non-empty: nothing was read
};

class AnswerDirectory {
 public:
  // Opens the directory (following a link, as given by the sysop); error()
  // tells when it cannot be read.
  explicit AnswerDirectory(const std::string& path);
  ~AnswerDirectory();
  AnswerDirectory(const AnswerDirectory&) = delete;
  AnswerDirectory& operator=(const AnswerDirectory&) = delete;

  const std::string& error() const { return error_; }

  // The answer files in the directory and in its subdirectories, and what
  // is named like one but skipped, in no particular order.
  std::vector<FoundFile> find();

  // The bytes of a file that find() gave, opened again without following a
  // link on the way.
  FileContents read(const FoundFile& file);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string error_;
};

// The bytes of one answer file named by the sysop; the last name of the
// path is never followed when it is a link.
FileContents read_answer_file(const std::string& path);

// Why answer files cannot be read on this system, if they cannot.
std::optional<std::string> answer_reading_unavailable();

// The start of a session from its directory's name as --session-dir makes
// it (YYYYMMDD-HHMMSS-PID, perhaps with -N after), in UTC seconds.
std::optional<int64_t> session_time(std::string_view name);

// A UTC time in ISO 8601: "2026-12-13T03:15:22Z", or its day alone,
// "2026-12-13".
std::string utc_text(int64_t seconds, bool to_the_second);

}  // namespace vorla
