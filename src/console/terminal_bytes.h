// The bytes that take a terminal for the program and put it back as it was
// found. Each device sends them itself, once it knows whether its line is
// raw CP437 (a telnet caller tells that while its terminal is taken).
#pragma once

#include <string_view>

namespace vorla {

// Whether a terminal of this name (TERM, or a telnet client's terminal
// type in lower case) is a BBS client that gets raw CP437.
constexpr bool cp437_term_name(std::string_view t) {
  return t == "ansi" || t == "ansi-bbs" || t == "syncterm" || t == "pc3" || t == "cons25" ||
         t.starts_with("pcansi");
}

// Autowrap off, cursor visible. Raw CP437 gets nothing: BBS clients are
// sent only cursor moves, SGR and erase.
constexpr std::string_view terminal_setup_bytes(bool cp437) {
  return cp437 ? std::string_view() : std::string_view("\x1b[?7l\x1b[?25h");
}

// SGR 0, and where it was set, autowrap on and the cursor visible.
constexpr std::string_view terminal_restore_bytes(bool cp437) {
  return cp437 ? std::string_view("\x1b[0m") : std::string_view("\x1b[0m\x1b[?7h\x1b[?25h");
}

}  // namespace vorla
