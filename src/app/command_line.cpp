/*
 * Turns the program's arguments into one CommandLine, stopping at the first problem with an error
 * text, and gives the help text built on USAGE. Each option takes its value after "=" or from the
 * next argument. Most options may appear once, --help and --version as often as wanted. After
 * every argument is read, the options are checked against each other: a caller is served by
 * --telnet or --door32, not both, and the sysop's --list or --show excludes every option for
 * serving a caller.
 */
#include "app/command_line.h"

namespace vorla {

namespace {

// Only plain digits, no sign; an empty text or one over 12 digits is no number, and "0" is kept as
// 0.
std::optional<long> seconds(std::string_view s) {
  if (s.empty() || s.size() > 12) return std::nullopt;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > MAX_IDLE_SECONDS) return std::nullopt;
  return v;
}

}  // namespace

std::string help_text() {
  return std::string(USAGE) +
         "\n"
         "\n"
         "The VORLA membership application, on this terminal or for a caller.\n"
         "\n"
         "  --telnet            standard input and output are a telnet connection\n"
         "                      (one caller, from inetd or a systemd socket unit)\n"
         "  --door32 FILE       run as a BBS door from a DOOR32.SYS drop file\n"
         "  --session-dir DIR   answer files go into a new directory under DIR\n"
         "  --idle SECONDS      let a caller go after that long without a key\n"
         "                      (default 600 with --telnet or --door32, 0: never)\n"
         "\n"
         "The sysop's side: reading what callers answered (nothing is written).\n"
         "\n"
         "  --list DIR          the applications in DIR and its session directories,\n"
         "                      oldest first, one line each\n"
         "  --json              with --list: one JSON object per application\n"
         "  --show FILE         one answer file, question by question\n"
         "\n"
         "  --help              this text\n"
         "  --version           the program's version\n";
}

ParsedCommandLine parse_command_line(const std::vector<std::string_view>& args) {
  ParsedCommandLine r;
  CommandLine& o = r.options;
  // Gives back r with its error set; options parsed before the failure stay in it.
  auto fail = [&r](std::string what) {
    r.error = std::move(what);
    return r;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // --name=value or --name value
    std::optional<std::string_view> inline_value;
    // Only a "--" argument is split at '=', so "-x=1" goes whole to the unknown-option error.
    if (arg.starts_with("--")) {
      const size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        inline_value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    // Takes the next argument by moving i on, whatever it is: "--list --json" makes "--json" the
    // directory.
    auto value = [&]() -> std::optional<std::string_view> {
      if (inline_value) return inline_value;
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    const bool flag = arg == "--telnet" || arg == "--help" || arg == "--version" || arg == "--json";
    // "--telnet=yes" and the like fail; without '=' a flag never takes the next argument.
    if (flag && inline_value) return fail(std::string(arg) + " takes no value");
    if (arg == "--telnet") {
      if (o.telnet) return fail("--telnet given twice");
      o.telnet = true;
    } else if (arg == "--help") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg == "--json") {
      if (o.json) return fail("--json given twice");
      o.json = true;
    } else if (arg == "--list" || arg == "--show") {
      std::optional<std::string>& target = arg == "--list" ? o.list : o.show;
      if (target) return fail(std::string(arg) + " given twice");
      const auto v = value();
      if (!v || v->empty())
        return fail(std::string(arg) + (arg == "--list" ? " needs a directory" : " needs a file"));
      target = std::string(*v);
    } else if (arg == "--door32") {
      if (o.door32) return fail("--door32 given twice");
      const auto v = value();
      if (!v || v->empty()) return fail("--door32 needs a drop file");
      o.door32 = std::string(*v);
    } else if (arg == "--session-dir") {
      if (o.session_dir) return fail("--session-dir given twice");
      const auto v = value();
      if (!v || v->empty()) return fail("--session-dir needs a directory");
      o.session_dir = std::string(*v);
    } else if (arg == "--idle") {
      if (o.idle_seconds) return fail("--idle given twice");
      const auto v = value();
      // An empty value reaches seconds() and fails there with the range message.
      if (!v) return fail("--idle needs a number of seconds");
      const auto s = seconds(*v);
      if (!s)
        return fail("--idle takes whole seconds from 0 to " + std::to_string(MAX_IDLE_SECONDS) +
                    ", not '" + std::string(*v) + "'");
      o.idle_seconds = s;
    } else if (arg.starts_with("-")) {
      // args[i] keeps any "=value", so the whole argument as typed is shown.
      return fail("unknown option '" + std::string(args[i]) + "'");
    } else {
      return fail("unexpected argument '" + std::string(arg) + "'");
    }
  }
  if (o.telnet && o.door32) return fail("--telnet and --door32 cannot be used together");
  if (o.list && o.show) return fail("--list and --show cannot be used together");
  if (o.json && !o.list) return fail("--json goes with --list");
  if (o.list || o.show) {
    const char* sysop = o.list ? "--list" : "--show";
    const char* caller = o.telnet         ? "--telnet"
                         : o.door32       ? "--door32"
                         : o.session_dir  ? "--session-dir"
                         : o.idle_seconds ? "--idle"
                                          : nullptr;
    // The first caller option found, in the order above, is named; "--idle 0" counts too, since
    // the optional holds a value.
    if (caller)
      return fail(std::string(sysop) + " reads answers and serves no caller: not with " + caller);
  }
  return r;
}

}  // namespace vorla
