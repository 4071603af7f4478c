// How a Number field reads a number from an entered line: the line's first
// word, the rest dropped; a sign, then decimal digits or "$" and hex digits.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorla {

// A number as typed: optional sign, then decimal digits or "$" and hex
// digits, the whole token, within 32 bits.
bool parse_number(std::string_view token, int32_t& value);

// The first word of a line, as a number is read from it: the bytes above 32
// after any at or below 32; empty when the line has none.
std::string_view first_word(std::string_view line);

}  // namespace vorla
