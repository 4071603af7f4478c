// Runs the built program once without a terminal, as a service engine or a
// script would, and collects what it writes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vorla::e2e {

struct RunOnce {
  std::vector<std::string> args;  // after the program's name
  std::filesystem::path dir;      // the working directory
  int input_fd = -1;              // standard input: this descriptor, else /dev/null
  int output_fd = -1;             // standard output: this descriptor, else a pipe read here
  int extra_fd = -1;              // also handed over as descriptor 5 (a drop file may name it)
  int timeout_ms = 15000;         // the whole run; past it the program is killed
};

struct RunOutcome {
  int code = -1;           // exit code, 128 + a signal's number; -1 when it was killed
  bool timed_out = false;  // it did not end in time and was killed
  std::string out;         // standard output, where it was a pipe
  std::string err;         // standard error
};

RunOutcome run_once(const RunOnce& how);

}  // namespace vorla::e2e
