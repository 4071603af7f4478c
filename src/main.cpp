// vorla-apply: the VORLA membership application.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/answer_directory.h"
#include "app/command_line.h"
#include "app/program_start.h"
#include "app/sysop_commands.h"

// Parses the arguments, then acts in a fixed order: a parse error prints the usage and exits with
// EXIT_USAGE, --help and --version print and exit 0, --list or --show read stored answers, and
// anything else goes to run_as_asked.
int main(int argc, char** argv) {
  using namespace vorla;
  const std::vector<std::string> given = program_arguments(argc, argv);
  // These views point into the strings of `given`, so `given` must stay alive for as long as
  // `args` is used.
  const std::vector<std::string_view> args(given.begin(), given.end());
  const ParsedCommandLine parsed = parse_command_line(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s\n", PROGRAM_NAME, parsed.error.c_str(), USAGE);
    return EXIT_USAGE;
  }
  if (parsed.options.help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::printf("%s %s\n", PROGRAM_NAME, PROGRAM_VERSION);
    return 0;
  }
  const CommandLine& o = parsed.options;
  if (o.list || o.show) {
    // When answers cannot be read, --list and --show stop with EXIT_USAGE and print the reason.
    if (const auto why = answer_reading_unavailable()) {
      std::fprintf(stderr, "%s: %s is %s\n", PROGRAM_NAME, o.list ? "--list" : "--show",
                   why->c_str());
      return EXIT_USAGE;
    }
    return o.list ? list_applications(*o.list, o.json, std::cout, std::cerr)
                  : show_application(*o.show, std::cout, std::cerr);
  }
  return run_as_asked(o);
}
