/*
 * Start-up steps shared by every system. tell writes a message to standard error, and take_door32
 * turns a drop-file read into 0 or an exit code. run_on runs the program on the terminal as it is,
 * or through a SessionLimit that lets the caller go when idle or out of time.
 */
#include "app/start_common.h"

#include <cstdint>
#include <cstdio>

#include "app/command_line.h"
#include "app/session_limit.h"
#include "console/platform.h"
#include "forms/menu.h"

namespace vorla {

void tell(const std::string& what) { std::fprintf(stderr, "%s: %s\n", PROGRAM_NAME, what.c_str()); }

int take_door32(const std::string& file, Door32& door) {
  const Door32Read drop = read_door32(file.c_str());
  if (drop.status == Door32Read::Unreadable) {
    tell("cannot read the drop file " + file + ": " + drop.problem);
    return EXIT_NO_DROP;
  }
  if (drop.status == Door32Read::NotDoor32) {
    tell(file + " is not a DOOR32.SYS drop file: " + drop.problem);
    return EXIT_BAD_DROP;
  }
  door = drop.door;
  // parse_door32 accepts comm type 1, so a serial line is refused here, with the same exit code as
  // a bad drop file.
  if (door.comm_type == Door32::Serial) {
    tell(file + ": comm type 1 (a serial line) is not supported, only 2 (telnet) and 0 (local)");
    return EXIT_BAD_DROP;
  }
  return 0;
}

int run_on(ByteTerminal& terminal, Clock& clock, FileStore& files, long idle_seconds,
           long minutes_left, bool fresh_line) {
  // With no idle time and no minutes left, no SessionLimit is put between the program and the
  // terminal.
  if (idle_seconds <= 0 && minutes_left < 0) return run_program(Platform{terminal, clock, files});
  // Both values become milliseconds: idle 600 gives 600000, and 30 minutes gives 1800000. Idle 0
  // stays 0, meaning no idle limit, and a negative minutes_left becomes -1, meaning no end.
  SessionLimit limit(terminal, clock, static_cast<uint64_t>(idle_seconds) * 1000u,
                     minutes_left < 0 ? -1 : static_cast<int64_t>(minutes_left) * 60'000,
                     fresh_line);
  return run_program(Platform{limit, clock, files});
}

}  // namespace vorla
