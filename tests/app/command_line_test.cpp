/*
 * Tests parse_command_line in four ways. A table of accepted argument lists gives the options each
 * should yield. A table of refused lists must each produce some error. The sysop commands --list,
 * --show and --json are checked with their exact error texts. --help and --version are checked
 * together with the help text.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorla {
namespace {

ParsedCommandLine parse(std::vector<std::string_view> args) { return parse_command_line(args); }

// One accepted argument list, with the telnet flag, door32 path and session directory (nullptr
// meaning unset) and the limit that idle_limit() should return.
struct Good {
  std::vector<std::string_view> args;
  bool telnet;
  const char* door32;  // nullptr: none
  const char* session_dir;
  long idle_limit;
};

TEST(CommandLine, Accepted) {
  // idle_limit() is 600 when --telnet or --door32 is given without --idle, and 0 when neither is
  // given and --idle is absent (as with "--session-dir here"). The largest value accepted is
  // 604800; the refused table rejects 604801.
  const std::vector<Good> table = {
      {{}, false, nullptr, nullptr, 0},
      {{"--telnet"}, true, nullptr, nullptr, 600},
      {{"--door32", "/bbs/node1/DOOR32.SYS"}, false, "/bbs/node1/DOOR32.SYS", nullptr, 600},
      {{"--door32=DOOR32.SYS"}, false, "DOOR32.SYS", nullptr, 600},
      {{"--telnet", "--session-dir", "/var/lib/vorla"}, true, nullptr, "/var/lib/vorla", 600},
      {{"--session-dir=answers", "--telnet"}, true, nullptr, "answers", 600},
      {{"--telnet", "--idle", "0"}, true, nullptr, nullptr, 0},
      {{"--telnet", "--idle=3"}, true, nullptr, nullptr, 3},
      {{"--idle", "120"}, false, nullptr, nullptr, 120},
      {{"--session-dir", "here"}, false, nullptr, "here", 0},
      {{"--door32", "D", "--idle", "604800"}, false, "D", nullptr, 604800},
  };
  for (const Good& c : table) {
    std::string trace;
    for (auto a : c.args) trace += std::string(a) + " ";
    SCOPED_TRACE(trace);
    const ParsedCommandLine p = parse(c.args);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.options.telnet, c.telnet);
    EXPECT_EQ(p.options.door32.value_or("<none>"), c.door32 ? c.door32 : "<none>");
    EXPECT_EQ(p.options.session_dir.value_or("<none>"), c.session_dir ? c.session_dir : "<none>");
    EXPECT_EQ(p.options.idle_limit(), c.idle_limit);
    EXPECT_FALSE(p.options.help);
    EXPECT_FALSE(p.options.version);
  }
}

TEST(CommandLine, Refused) {
  // Refused lists include misspelt or short options, bare words, a value on a flag, missing or
  // empty values, idle values that are negative, fractional, empty or too large, --telnet with
  // --door32, any repeated option, --json without --list, and --list or --show mixed with options
  // that serve a caller.
  const std::vector<std::vector<std::string_view>> table = {
      {"--telent"},
      {"-t"},
      {"telnet"},
      {"--telnet", "extra"},
      {"--telnet=yes"},
      {"--door32"},
      {"--door32="},
      {"--session-dir"},
      {"--idle"},
      {"--idle", "-1"},
      {"--idle", "ten"},
      {"--idle", "1.5"},
      {"--idle", ""},
      {"--idle", "604801"},
      {"--idle", "99999999999999999999"},
      {"--telnet", "--door32", "D"},
      {"--telnet", "--telnet"},
      {"--door32", "a", "--door32", "b"},
      {"--idle", "1", "--idle", "2"},
      {"--list"},
      {"--list="},
      {"--show"},
      {"--json"},
      {"--json", "--show", "F"},
      {"--list", "D", "--json=yes"},
      {"--list", "D", "--show", "F"},
      {"--list", "a", "--list", "b"},
      {"--list", "D", "--json", "--json"},
      {"--list", "D", "--telnet"},
      {"--show", "F", "--door32", "D"},
      {"--session-dir", "S", "--list", "D"},
      {"--list", "D", "--idle", "5"},
  };
  for (const auto& args : table) {
    std::string trace;
    for (auto a : args) trace += std::string(a) + " ";
    SCOPED_TRACE(trace);
    // Only the presence of an error is checked here; SysopCommands pins two of the texts.
    EXPECT_NE(parse(args).error, "");
  }
}

// The sysop's commands: reading answers, serving no caller.
TEST(CommandLine, SysopCommands) {
  // Both option forms are accepted: "--list DIR" takes the next argument, and "--show=FILE"
  // carries its value after the sign.
  const ParsedCommandLine list = parse({"--list", "/var/lib/vorla-apply", "--json"});
  ASSERT_EQ(list.error, "");
  EXPECT_EQ(list.options.list.value_or(""), "/var/lib/vorla-apply");
  EXPECT_TRUE(list.options.json);
  EXPECT_FALSE(list.options.show);
  const ParsedCommandLine show = parse({"--show=a/VORLA-W.APP"});
  ASSERT_EQ(show.error, "");
  EXPECT_EQ(show.options.show.value_or(""), "a/VORLA-W.APP");
  EXPECT_FALSE(show.options.json);
  EXPECT_EQ(parse({"--json"}).error, "--json goes with --list");
  EXPECT_EQ(parse({"--list", "D", "--telnet"}).error,
            "--list reads answers and serves no caller: not with --telnet");
}

TEST(CommandLine, HelpAndVersion) {
  EXPECT_TRUE(parse({"--help"}).options.help);
  // --help is still reported when other valid options come with it.
  EXPECT_TRUE(parse({"--telnet", "--help"}).options.help);
  EXPECT_TRUE(parse({"--version"}).options.version);
  const std::string help = help_text();
  for (const char* option : {"--telnet", "--door32 FILE", "--session-dir DIR", "--idle SECONDS",
                             "--list DIR", "--json", "--show FILE", "--help", "--version"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
  // rfind(USAGE, 0) == 0 holds only when the help text begins with the usage line.
  EXPECT_EQ(help.rfind(USAGE, 0), 0u);
}

}  // namespace
}  // namespace vorla
