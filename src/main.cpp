// vorla-apply: the VORLA membership application.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_line.h"
#include "console/door32.h"
#include "console/session_dir.h"
#include "console/terminal_device.h"
#include "forms/menu.h"

namespace {

// What a caller on an ASCII-only terminal is told instead of the program.
constexpr const char* NEEDS_ANSI = "vorla-apply needs an ANSI terminal.\r\n";

void tell(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", vorla::PROGRAM_NAME, what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vorla;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedCommandLine parsed = parse_command_line(args);
  if (!parsed.error.empty()) {
    tell(parsed.error);
    std::fprintf(stderr, "%s\n", USAGE);
    return EXIT_USAGE;
  }
  const CommandLine& options = parsed.options;
  if (options.help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", PROGRAM_NAME, PROGRAM_VERSION);
    return 0;
  }

  Door32 door;
  if (options.door32) {
    const Door32Read drop = read_door32(options.door32->c_str());
    if (drop.status == Door32Read::Unreadable) {
      tell("cannot read the drop file " + *options.door32 + ": " + drop.problem);
      return EXIT_NO_DROP;
    }
    if (drop.status == Door32Read::NotDoor32) {
      tell(*options.door32 + " is not a DOOR32.SYS drop file: " + drop.problem);
      return EXIT_BAD_DROP;
    }
    door = drop.door;
    if (door.comm_type == Door32::Serial) {
      tell(*options.door32 +
           ": comm type 1 (a serial line) is not supported; only 2 (telnet) and 0 (local)");
      return EXIT_BAD_DROP;
    }
    if (door.comm_type == Door32::Telnet) {
      tell("DOOR32.SYS comm type 2 is not available in this build");
      return EXIT_BAD_DROP;
    }
    if (door.emulation == 0) {
      std::fputs(NEEDS_ANSI, stdout);
      return 0;
    }
  }
  if (options.telnet) {
    tell("--telnet is not available in this build");
    return EXIT_USAGE;
  }

  if (options.session_dir) {
    std::string path;
    if (const int err = enter_session_dir(*options.session_dir, path); err != 0) {
      tell("cannot make a session directory under " + *options.session_dir + ": " +
           std::strerror(err));
      return EXIT_CANT_CREATE;
    }
  }

  TerminalDevice terminal;
  return run_program(terminal);
}
