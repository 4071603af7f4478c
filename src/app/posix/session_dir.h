// A directory of its own for each run, so that callers served at the same
// time never share answer files.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

namespace vorla {

// The name of the directory made at `when` (UTC) by process `pid`; attempt 0
// is YYYYMMDD-HHMMSS-PID, later attempts add -2, -3, ...
std::string session_dir_name(time_t when, pid_t pid, int attempt);

struct SessionDir {
  int fd = -1;       // the new directory, open; -1 on failure
  int error = 0;     // errno of the failure
  std::string name;  // its name under the parent
};

// Makes a new directory under the directory parent_fd: never one that
// exists (a name taken by anything, a symbolic link included, is passed
// over for the next), and opens the one made without following links.
SessionDir make_session_dir(int parent_fd, time_t when, pid_t pid);

// Makes the directory under `parent` for this run and makes it the current
// directory, where the answer files go. Returns 0 or an errno value; `path`
// is the directory's path (parent/name).
int enter_session_dir(const std::string& parent, std::string& path);

}  // namespace vorla
