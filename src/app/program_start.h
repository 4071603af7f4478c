// Starting the program the way its command line asks, on the devices of the
// system it was built for: the terminal it was started in, a telnet caller
// on standard input and output (--telnet), or a BBS caller from a DOOR32.SYS
// drop file (--door32); answer files in a directory of the run's own
// (--session-dir); callers let go when idle or out of time.
#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"

namespace vorla {

// The arguments after the program's name, as UTF-8, read the system's way
// (main's argc and argv where they are that already).
std::vector<std::string> program_arguments(int argc, char** argv);

// Runs the program; returns its exit code. What keeps it from starting (a
// drop file that cannot be read or is no DOOR32.SYS, a session directory
// that cannot be made) is told on standard error, with the exit code of
// that. Each system has its own (src/app/<system>/program_start.cpp).
int run_as_asked(const CommandLine& options);

}  // namespace vorla
