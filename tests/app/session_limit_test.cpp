#include "app/session_limit.h"

#include <gtest/gtest.h>

#include <string>

#include "console/renderer.h"
#include "console/terminal_bytes.h"
#include "forms/menu.h"
#include "support/screen_helpers.h"
#include "support/scripted_device.h"

namespace vorla {
namespace {

using test::text_at;

const std::string SQ = "\xFE";

int run_limited(ScriptedDevice& dev, uint64_t idle_ms, int64_t time_left_ms,
                bool fresh_line = true) {
  SessionLimit limit(dev, dev, idle_ms, time_left_ms, fresh_line);
  return run_program(Platform{limit, dev, dev, &dev});
}

std::string ending(const char* notice, bool fresh_line) {
  return SessionLimit::notice_bytes(notice) + std::string(terminal_restore_bytes(false)) +
         (fresh_line ? "\r\n" : "");
}

// A caller who stops typing mid-form is let go after the idle time: the
// notice, the terminal put back, the end of a hang-up, the answers kept.
TEST(SessionLimit, IdleCallerIsLetGo) {
  ScriptedDevice dev;
  dev.type("\r").type("Jo\r", 500).type("x", 60'000);
  EXPECT_EQ(run_limited(dev, 3000, -1), 129);
  EXPECT_EQ(dev.files["VORLA-W.APP"], "NAME -" + SQ + " Jo\r\n");
  ASSERT_GE(dev.output.size(), ending(IDLE_NOTICE, true).size());
  EXPECT_TRUE(dev.output.ends_with(ending(IDLE_NOTICE, true)));
  EXPECT_TRUE(dev.released);
  EXPECT_EQ(dev.now, 500u + 3000u) << "3 s after the last key";
  // Nothing was drawn after the notice: the console's last screen is the form.
  EXPECT_EQ(text_at(dev.last.cells, 20, 13, 2), "Jo");
}

// Every key starts the idle time again.
TEST(SessionLimit, KeysKeepTheCallerOn) {
  ScriptedDevice dev;
  dev.type("\r");
  for (char c : std::string("abcd")) dev.type(std::string(1, c), 2500);
  EXPECT_EQ(run_limited(dev, 3000, -1), 129);
  EXPECT_EQ(text_at(dev.last.cells, 20, 13, 4), "abcd");
  EXPECT_EQ(dev.now, 4u * 2500u + 3000u);
}

struct LimitCase {
  const char* name;
  uint64_t idle_ms;
  int64_t time_left_ms;
  uint64_t key_every_ms;  // keys all along, or 0 for none
  const char* notice;
  uint64_t ends_at;
};

TEST(SessionLimit, WhichLimitComesFirst) {
  const LimitCase table[] = {
      {"time runs out while typing", 3000, 5000, 1000, TIME_UP_NOTICE, 5000},
      {"time before idle", 3000, 2000, 0, TIME_UP_NOTICE, 2000},
      {"idle before time", 1000, 5000, 0, IDLE_NOTICE, 1000},
      {"no time at all", 600'000, 0, 0, TIME_UP_NOTICE, 0},
      {"time alone", 0, 4000, 0, TIME_UP_NOTICE, 4000},
  };
  for (const LimitCase& c : table) {
    SCOPED_TRACE(c.name);
    ScriptedDevice dev;
    dev.type("\r");
    if (c.key_every_ms > 0)
      for (int i = 0; i < 20; ++i) dev.type("k", c.key_every_ms);
    EXPECT_EQ(run_limited(dev, c.idle_ms, c.time_left_ms), 129);
    EXPECT_TRUE(dev.output.ends_with(ending(c.notice, true)));
    EXPECT_EQ(dev.now, c.ends_at);
  }
}

// Where the connection closes with the program, no line feed follows the
// notice: at row 25 it would scroll it away.
TEST(SessionLimit, NoFreshLineWhereNothingFollows) {
  ScriptedDevice dev;
  dev.type("x", 60'000);
  EXPECT_EQ(run_limited(dev, 1000, -1, false), 129);
  EXPECT_TRUE(dev.output.ends_with(ending(IDLE_NOTICE, false)));
}

// Without limits nothing changes: the program waits for keys as long as
// they take.
TEST(SessionLimit, NoLimits) {
  ScriptedDevice dev;
  dev.esc(5'000'000).type(" ", 1000);
  EXPECT_EQ(run_limited(dev, 0, -1), 0);
}

}  // namespace
}  // namespace vorla
