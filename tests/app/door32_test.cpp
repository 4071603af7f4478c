/*
 * Tests parse_door32 on DOOR32.SYS text assembled from lines. TELNET is a valid eleven-line drop
 * file, and `with` changes one line of it to build each case. The TelnetFields test reads the
 * fields by line, and a table covers line endings, limits and non-DOOR32 input, checking each
 * row's status and the values of a few fields.
 */
#include "app/door32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorla {
namespace {

// A drop file as a BBS writes it, the lines joined by `eol`.
std::string drop_file(std::vector<std::string> lines, const std::string& eol = "\r\n") {
  // Every line gets `eol`, the last one too, so a file without a final newline needs its last two
  // bytes cut off.
  std::string s;
  for (const std::string& l : lines) s += l + eol;
  return s;
}

// By index: 0 is the comm type (2, Telnet), 1 the handle 7, 3 the BBS name, 5 the real name, 6 the
// alias, 8 minutes left 45, 9 emulation 1 and 10 the node 3.
const std::vector<std::string> TELNET = {
    "2", "7", "38400", "Mystic BBS 1.12", "12", "Jo Example", "Jox", "20", "45", "1", "3"};

// Takes the lines by value and returns the copy with line `index` replaced; nesting two calls
// changes two lines, as in "local with no handle".
std::vector<std::string> with(std::vector<std::string> lines, size_t index, std::string value) {
  lines[index] = std::move(value);
  return lines;
}

TEST(Door32, TelnetFields) {
  // The same file must parse with CR LF endings and with LF alone.
  for (const char* eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
    const Door32Read r = parse_door32(drop_file(TELNET, eol));
    ASSERT_EQ(r.status, Door32Read::Ok) << r.problem;
    EXPECT_EQ(r.door.comm_type, Door32::Telnet);
    EXPECT_EQ(r.door.handle, 7);
    EXPECT_EQ(r.door.bbs_name, "Mystic BBS 1.12");
    EXPECT_EQ(r.door.real_name, "Jo Example");
    EXPECT_EQ(r.door.alias, "Jox");
    EXPECT_EQ(r.door.minutes_left, 45);
    EXPECT_EQ(r.door.emulation, 1);
    EXPECT_EQ(r.door.node, 3);
  }
}

// The defaults for comm_type, minutes and emulation are checked only for Ok rows; failing rows
// leave them unused.
struct Case {
  const char* name;
  std::string text;
  Door32Read::Status status;
  int comm_type = 0;
  long minutes = 0;
  int emulation = 1;
};

TEST(Door32, Table) {
  // Comm types 0 and 1 are read, and type 0 may have an empty handle. Minutes beyond range are
  // capped at 1,000,000, not refused, but negative or non-numeric minutes are refused. A NUL byte,
  // or 20,000 bytes of padding, make the file NotDoor32.
  const std::vector<Case> table = {
      {"local", drop_file(with(TELNET, 0, "0")), Door32Read::Ok, 0, 45, 1},
      {"local with no handle", drop_file(with(with(TELNET, 0, "0"), 1, "")), Door32Read::Ok, 0, 45,
       1},
      {"serial is read (refused later)", drop_file(with(TELNET, 0, "1")), Door32Read::Ok, 1, 45, 1},
      {"ASCII emulation", drop_file(with(TELNET, 9, "0")), Door32Read::Ok, 2, 45, 0},
      {"no final newline", drop_file(TELNET).substr(0, drop_file(TELNET).size() - 2),
       Door32Read::Ok, 2, 45, 1},
      {"spaces around numbers", drop_file(with(TELNET, 8, " 30 ")), Door32Read::Ok, 2, 30, 1},
      {"lines after the eleventh ignored", drop_file(TELNET) + "extra\r\nmore\r\n", Door32Read::Ok,
       2, 45, 1},
      {"zero minutes", drop_file(with(TELNET, 8, "0")), Door32Read::Ok, 2, 0, 1},
      {"huge minutes capped", drop_file(with(TELNET, 8, "99999999999999999999")), Door32Read::Ok, 2,
       1'000'000, 1},
      {"empty", "", Door32Read::NotDoor32},
      {"ten lines", drop_file({TELNET.begin(), TELNET.end() - 1}), Door32Read::NotDoor32},
      {"comm type 3", drop_file(with(TELNET, 0, "3")), Door32Read::NotDoor32},
      {"comm type a word", drop_file(with(TELNET, 0, "telnet")), Door32Read::NotDoor32},
      {"socket handle missing", drop_file(with(TELNET, 1, "")), Door32Read::NotDoor32},
      {"socket handle negative", drop_file(with(TELNET, 1, "-1")), Door32Read::NotDoor32},
      {"socket handle too big", drop_file(with(TELNET, 1, "4294967296")), Door32Read::NotDoor32},
      {"minutes not a number", drop_file(with(TELNET, 8, "lots")), Door32Read::NotDoor32},
      {"minutes negative", drop_file(with(TELNET, 8, "-5")), Door32Read::NotDoor32},
      {"emulation missing", drop_file(with(TELNET, 9, "")), Door32Read::NotDoor32},
      {"a DOOR.SYS instead",
       drop_file(
           {"COM1:", "38400", "8", "1", "N", "Y", "Y", "Y", "Jo", "Town", "555", "555", "pw"}),
       Door32Read::NotDoor32},
      {"binary", std::string("2\r\n7\0\r\n", 6) + drop_file(TELNET), Door32Read::NotDoor32},
      {"too large", drop_file(TELNET) + std::string(20000, 'x'), Door32Read::NotDoor32},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    const Door32Read r = parse_door32(c.text);
    EXPECT_EQ(r.status, c.status) << r.problem;
    // A refused file must still give a reason in `problem`; its field values are not compared.
    if (c.status != Door32Read::Ok) {
      EXPECT_FALSE(r.problem.empty());
      continue;
    }
    EXPECT_EQ(r.door.comm_type, c.comm_type);
    EXPECT_EQ(r.door.minutes_left, c.minutes);
    EXPECT_EQ(r.door.emulation, c.emulation);
  }
}

}  // namespace
}  // namespace vorla
