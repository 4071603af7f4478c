// A terminal that reports keys rather than bytes (a system console) hands
// the PC's codes over as they are: the decoder stays out of the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "support/scripted_device.h"

namespace vorla {
namespace {

class KeyCodeDevice : public ScriptedDevice {
 public:
  bool gives_key_codes() const override { return true; }
};

TEST(KeyCodeTerminalTest, CodesArriveAsGivenWithoutDecoding) {
  KeyCodeDevice dev;
  // ESC with a key right after it, an escape sequence's bytes, CR then LF,
  // an extended key and a CP437 code, all as codes the console already made.
  dev.type(
      std::string("\x1b"
                  "a"
                  "\x1b[A"
                  "\r\n"
                  "\0P"
                  "\x82",
                  10));
  Console con(dev);
  con.start();
  std::vector<int> codes;
  for (int i = 0; i < 10; ++i) codes.push_back(con.read_key());
  EXPECT_EQ(codes, (std::vector<int>{27, 'a', 27, '[', 'A', 13, 10, 0, 80, 130}));
  EXPECT_EQ(dev.now, 0u);  // no code waited for a decoder's timeout
}

}  // namespace
}  // namespace vorla
