/*
 * Checks parse_number applied to the first_word of a line. Leading blanks and tabs are skipped and
 * only the first word is read; an optional sign and a $ for hex are accepted, over the whole
 * 32-bit range. 2147483648, empty or blank lines, a lone sign or $, joined letters, a dot and a
 * doubled sign are refused.
 */
#include "forms/number_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vorla {
namespace {

struct NumberCase {
  std::string line;
  bool ok;
  int32_t value;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class NumberRuleTest : public ::testing::TestWithParam<NumberCase> {};

// The first word of the line is the number; the rest of the line is dropped.
TEST_P(NumberRuleTest, ReadsTheFirstWord) {
  int32_t value = 0;
  // The value is compared only when the parse succeeds.
  EXPECT_EQ(parse_number(first_word(GetParam().line), value), GetParam().ok);
  if (GetParam().ok) {
    EXPECT_EQ(value, GetParam().value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberRuleTest,
    ::testing::Values(
        NumberCase{"007", true, 7}, NumberCase{"+7", true, 7}, NumberCase{"$1F", true, 31},
        NumberCase{"$1f", true, 31}, NumberCase{"-5", true, -5}, NumberCase{"-$10", true, -16},
        NumberCase{"70000", true, 70000}, NumberCase{"12 years", true, 12},
        NumberCase{"12 34", true, 12}, NumberCase{"  42  ", true, 42},
        NumberCase{"\t9\x01", true, 9}, NumberCase{"2147483647", true, 2147483647},
        NumberCase{"-2147483648", true, INT32_MIN}, NumberCase{"2147483648", false, 0},
        NumberCase{"", false, 0}, NumberCase{"   ", false, 0}, NumberCase{"abc", false, 0},
        NumberCase{"12abc", false, 0}, NumberCase{"+", false, 0}, NumberCase{"$", false, 0},
        NumberCase{"$G", false, 0}, NumberCase{"1.5", false, 0}, NumberCase{"--1", false, 0}));

}  // namespace
}  // namespace vorla
