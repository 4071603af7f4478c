// DOOR32.SYS: the drop file a BBS writes for a door it runs. Eleven lines,
// ending in CR LF or LF:
//   1 comm type (0 local, 1 serial, 2 telnet)   7 the user's handle
//   2 comm or socket handle                     8 security level
//   3 baud rate                                 9 minutes left
//   4 BBS name                                 10 emulation (0 ASCII, 1 ANSI, ...)
//   5 user record                              11 node
//   6 the user's real name
#pragma once

#include <string>
#include <string_view>

namespace vorla {

struct Door32 {
  enum CommType { Local = 0, Serial = 1, Telnet = 2 };
  int comm_type = Local;
  int handle = -1;  // the socket for Telnet
  std::string bbs_name;
  std::string real_name;
  std::string alias;
  long minutes_left = 0;
  int emulation = 1;  // 0: ASCII only, no ANSI
  int node = 0;
};

struct Door32Read {
  enum Status { Ok, Unreadable, NotDoor32 };
  Status status = Ok;
  std::string problem;  // what is wrong, for a message; empty when Ok
  Door32 door;
};

// Larger than this is not a drop file.
inline constexpr size_t DOOR32_MAX_SIZE = 16 * 1024;

// Reads the fields from the file's text.
Door32Read parse_door32(std::string_view text);

// Reads the file at path: Unreadable when it cannot be opened or read, or is
// not a regular file (it is never opened through to a FIFO or a device).
// Each system has its own (src/app/<system>/door32_file.cpp).
Door32Read read_door32(const char* path);

}  // namespace vorla
