#include "console/windows/windows_errors.h"

#include <gtest/gtest.h>

namespace vorla {
namespace {

TEST(WindowsErrorsTest, SystemErrorsBecomeThePcNumbers) {
  struct Case {
    uint32_t error;
    int pc;
  };
  const Case cases[] = {
      {5, 5},       // access denied
      {32, 5},      // sharing violation: a second copy writing the same file
      {33, 5},      // lock violation
      {1920, 5},    // a link that cannot be followed
      {1921, 5},    // a loop of links
      {2, 2},       // file not found
      {3, 3},       // path not found
      {123, 3},     // invalid name
      {206, 3},     // name too long
      {4, 4},       // too many open files
      {6, 6},       // invalid handle
      {112, 101},   // disk full
      {39, 101},    // disk full at a write
      {1295, 101},  // quota
      {19, 150},    // write-protected medium
      {29, 160},    // write fault
      {64, 160},    // network share gone
      {30, 161},    // read fault
      {21, 162},    // drive not ready: anything else is a hardware failure
      {87, 162},    // invalid parameter
  };
  for (const Case& c : cases) EXPECT_EQ(pc_error_from_windows(c.error), c.pc) << c.error;
}

}  // namespace
}  // namespace vorla
