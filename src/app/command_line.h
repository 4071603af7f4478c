// The program's command line. Without arguments the program runs on its
// terminal; the options only add ways to reach callers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorla {

inline constexpr const char* PROGRAM_NAME = "vorla-apply";
inline constexpr const char* PROGRAM_VERSION = "1.1";

// Exit codes of a start that goes no further (as in sysexits.h).
inline constexpr int EXIT_USAGE = 64;        // a bad command line
inline constexpr int EXIT_BAD_DROP = 65;     // a drop file that is not a DOOR32.SYS
inline constexpr int EXIT_NO_DROP = 66;      // a drop file that cannot be read
inline constexpr int EXIT_CANT_CREATE = 73;  // the session directory cannot be made

// A caller who sends nothing for this long is let go (--telnet, --door32).
inline constexpr long DEFAULT_IDLE_SECONDS = 600;
inline constexpr long MAX_IDLE_SECONDS = 7L * 24 * 3600;

struct CommandLine {
  bool telnet = false;
  std::optional<std::string> door32;       // the drop file
  std::optional<std::string> session_dir;  // answer files go under it
  std::optional<long> idle_seconds;        // as given; see idle_limit()
  bool help = false;
  bool version = false;
  // The sysop's commands, which read answer files and serve no caller.
  std::optional<std::string> list;  // the directory of answer files
  std::optional<std::string> show;  // one answer file
  bool json = false;                // --list as JSON lines

  // Seconds without a key before the caller is let go; 0 for none.
  long idle_limit() const {
    if (idle_seconds) return *idle_seconds;
    return telnet || door32 ? DEFAULT_IDLE_SECONDS : 0;
  }
};

struct ParsedCommandLine {
  CommandLine options;
  std::string error;  // non-empty: a usage error, to be told with USAGE
};

// The usage line, and the text of --help.
inline constexpr const char* USAGE =
    "usage: vorla-apply [--telnet | --door32 FILE] [--session-dir DIR] [--idle SECONDS]\n"
    "       vorla-apply --list DIR [--json] | --show FILE";
std::string help_text();

// Reads the arguments after the program's name.
ParsedCommandLine parse_command_line(const std::vector<std::string_view>& args);

}  // namespace vorla
