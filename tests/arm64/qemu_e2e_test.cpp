// The program cross-built for 64-bit ARM, run under qemu-aarch64 in a
// pseudo-terminal read by libvterm: a whole run from the menu through a form
// to the farewell, and the break in the middle of a form. qemu passes the
// terminal's ioctls and signals through, so the program sees the terminal as
// it would on an ARM board.
#include <gtest/gtest.h>

#include "e2e/e2e_helpers.h"
#include "e2e/vterm_harness.h"
#include "e2e/whole_run.h"

namespace vorla::e2e {
namespace {

PtyOptions under_qemu() {
  PtyOptions o;
  o.argv = {"qemu-aarch64", VORLA_ARM64_BINARY};
  return o;
}

// qemu translates the program's code on first use: slower than a native start.
constexpr int START_MS = 60000;

TEST(Arm64QemuE2e, TheMenuAWholeFormAndTheFarewell) {
  PtyProgram p(under_qemu());
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, WRITER); }, START_MS))
      << menu_mismatch(p, WRITER) << "\n"
      << p.screen_text();
  menu_form_and_farewell(
      p, [&] { return files_in(p); }, START_MS);
  ASSERT_FALSE(HasFatalFailure());
  expect_modes_back(p);
}

TEST(Arm64QemuE2e, CtrlCInAFormIsTheBreakAndKeepsTheAnswersSoFar) {
  PtyProgram p(under_qemu());
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, WRITER); }, START_MS)) << p.screen_text();
  break_in_the_writer_form(p, START_MS);
}

}  // namespace
}  // namespace vorla::e2e
