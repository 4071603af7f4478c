/*
 * Reads a signed decimal or "$"-prefixed hex number from a token, and picks the first word out of
 * a line.
 */
#include "forms/number_rule.h"

namespace vorla {
namespace {

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool parse_number(std::string_view token, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16;
    ++i;
  }
  // A token with nothing after its sign or "$", including an empty one, is rejected.
  if (i == token.size()) return false;
  // The negative limit is one larger, so "-2147483648" parses, while "2147483648" fails.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    const int digit = hex_value(static_cast<uint8_t>(token[i]));
    // Hex letters fail in decimal: "1A" is rejected, "$1A" gives 26.
    if (digit < 0 || digit >= base) return false;
    magnitude = magnitude * base + digit;
    // The check after each digit keeps the magnitude well within 64 bits.
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

std::string_view first_word(std::string_view line) {
  size_t begin = 0;
  while (begin < line.size() && static_cast<uint8_t>(line[begin]) <= 32) ++begin;
  size_t end = begin;
  while (end < line.size() && static_cast<uint8_t>(line[end]) > 32) ++end;
  return line.substr(begin, end - begin);
}

}  // namespace vorla
