// What starting the program does the same way on every system: telling why
// it does not start, reading the drop file, and running the program with or
// without limits on the caller's time.
#pragma once

#include <string>

#include "app/door32.h"
#include "console/byte_terminal.h"
#include "console/clock.h"
#include "console/file_store.h"

namespace vorla {

// What a caller on an ASCII-only terminal is told instead of the program.
inline constexpr const char* NEEDS_ANSI = "vorla-apply needs an ANSI terminal.\r\n";

// Tells on standard error, after the program's name.
void tell(const std::string& what);

// Reads the drop file `file` into door: 0 when the program can go on with
// it, else the exit code, with why told (unreadable 66; no DOOR32.SYS, or a
// serial line, 65).
int take_door32(const std::string& file, Door32& door);

// Runs the program on these devices; with an idle time (seconds, > 0) or
// minutes left (>= 0) the caller is let go when either runs out.
// fresh_line: after such a notice, go on to a new line (something follows
// the program on the same terminal).
int run_on(ByteTerminal& terminal, Clock& clock, FileStore& files, long idle_seconds,
           long minutes_left, bool fresh_line);

}  // namespace vorla
