// The sysop's side: listing the applications that callers left, showing
// one, and handing them to scripts as JSON lines. Nothing is written but
// the output.
#pragma once

#include <ostream>
#include <string>

namespace vorla {

// Exit codes of the sysop's commands, besides 0 (all read).
inline constexpr int EXIT_SKIPPED = 1;           // something could not be read; the rest was
inline constexpr int EXIT_NOT_ANSWER_FILE = 65;  // --show of a file that is no answer file
inline constexpr int EXIT_CANT_READ = 66;        // the directory or file cannot be read
inline constexpr int EXIT_OUTPUT_FAILED = 74;    // the output could not be written

// Width of the list for a person; a path longer than the room left for it
// makes its lines longer.
inline constexpr size_t LIST_WIDTH = 80;

// --list DIR [--json]: every application in DIR and in its session
// directories one level down, oldest first; what is skipped is told on
// `err` as well.
int list_applications(const std::string& dir, bool json, std::ostream& out, std::ostream& err);

// --show FILE: one application, question by question, as UTF-8 text.
int show_application(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace vorla
