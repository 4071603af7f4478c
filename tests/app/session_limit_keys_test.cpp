// The idle time counts keys, not bytes: a caller whose client sends only
// what makes no key (an unknown escape sequence, a character without a
// CP437 code, invalid UTF-8) is idle all the same, and is let go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/session_limit.h"
#include "forms/menu.h"
#include "support/scripted_device.h"

namespace vorla {
namespace {

TEST(SessionLimitKeys, BytesThatMakeNoKeyAreNoTyping) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> table = {
      {"unknown sequence", "\x1b[99x"},
      {"no CP437 code", "\xe2\x82\xac"},  // the euro sign
      {"invalid UTF-8", "\x80\xbf"},
      {"a lone byte 255", "\xff"},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.name);
    ScriptedDevice dev;
    dev.type("\r");  // the writer's form
    for (int i = 0; i < 4; ++i) dev.type(c.bytes, 2500);
    SessionLimit limit(dev, dev, 3000, -1, true);
    EXPECT_EQ(run_program(Platform{limit, dev, dev, &dev}), 129);
    EXPECT_EQ(dev.now, 3000u) << "3 s after the last key";
  }
}

}  // namespace
}  // namespace vorla
