/*
 * Turns the text of a DOOR32.SYS into a Door32Read. parse_door32 refuses text that is too large or
 * holds a NUL byte, then splits off the first eleven lines, each trimmed. It reads the fields the
 * program uses, and number reads each numeric field with a cap. At the first line that does not
 * fit, not_door32 returns NotDoor32 with a message naming that line.
 */
#include "app/door32.h"

#include <optional>
#include <vector>

namespace vorla {

namespace {

// Lines past the eleventh are never split off, so a longer file is read by its first eleven.
constexpr size_t LINES = 11;
constexpr long MAX_MINUTES = 1'000'000;  // more is as good as no limit

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // Dropping a trailing CR makes lines ending in CR LF read the same as lines ending in LF.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A decimal number of digits only, capped at `cap`. (long long: a long is
// 32 bits on some systems.)
std::optional<long long> number(std::string_view s, long long cap) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Clamping inside the loop keeps v from overflowing however many digits follow: with cap 99,
    // "12345" goes 1, 12, 99, 99, 99 and gives 99.
    if (v > cap) v = cap;
  }
  return v;
}

Door32Read not_door32(std::string problem) {
  Door32Read r;
  r.status = Door32Read::NotDoor32;
  r.problem = std::move(problem);
  return r;
}

}  // namespace

Door32Read parse_door32(std::string_view text) {
  if (text.size() > DOOR32_MAX_SIZE) return not_door32("too large for a DOOR32.SYS");
  if (text.find('\0') != std::string_view::npos) return not_door32("not a text file");
  std::vector<std::string_view> lines;
  while (!text.empty() && lines.size() < LINES) {
    const size_t end = text.find('\n');
    lines.push_back(trim(text.substr(0, end)));
    // The last line needs no newline: with no '\n' left, the rest is taken whole and the text
    // emptied.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  if (lines.size() < LINES)
    return not_door32("has " + std::to_string(lines.size()) + " lines, a DOOR32.SYS has 11");

  Door32Read r;
  Door32& d = r.door;
  // The cap of 9 cannot hide a large value: "10" reads as 9, which the check below still refuses.
  const auto comm = number(lines[0], 9);
  if (!comm || *comm > 2) return not_door32("line 1 is no comm type (0, 1 or 2)");
  d.comm_type = static_cast<int>(*comm);
  if (d.comm_type == Door32::Telnet) {
    // The cap 2^31 is one past the largest int, so any larger handle reads as 2^31 and fails the
    // check.
    const auto handle = number(lines[1], 1LL << 31);
    if (!handle || *handle > 0x7fffffffLL) return not_door32("line 2 is no socket handle");
    d.handle = static_cast<int>(*handle);
  }
  d.bbs_name = lines[3];
  d.real_name = lines[5];
  d.alias = lines[6];
  const auto minutes = number(lines[8], MAX_MINUTES);
  if (!minutes) return not_door32("line 9 is no number of minutes");
  d.minutes_left = static_cast<long>(*minutes);
  const auto emulation = number(lines[9], 99);
  if (!emulation) return not_door32("line 10 is no emulation number");
  d.emulation = static_cast<int>(*emulation);
  // A node line that is no number gives node 0 rather than refusing the file.
  d.node = static_cast<int>(number(lines[10], 99999).value_or(0));
  return r;
}

}  // namespace vorla
