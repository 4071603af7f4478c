// A terminal that reports keys rather than bytes (a system console) hands
// the PC's codes over as they are: the decoder stays out of the way.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "forms/menu.h"
#include "support/screen_helpers.h"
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

// Input is read in bulk, ahead of the keys the program takes. What was read
// and never taken goes back at the end for whatever reads the terminal next,
// in the order it came.
TEST(KeyboardTest, InputReadAheadIsHandedBackAtTheEnd) {
  struct Case {
    int taken;
    const char* given_back;
  };
  for (const Case& c : {Case{0, "x\x1b[Ayz"}, Case{1, "\x1b[Ayz"}, Case{3, "yz"}}) {
    ScriptedDevice dev;
    dev.type("x\x1b[Ayz", 500);
    const int code = run_console_program(dev, [&](Console& con) {
      while (!con.key_pressed()) con.delay_ms(100);
      for (int i = 0; i < c.taken; ++i) con.read_key();
      con.end_program(0);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dev.given_back, c.given_back) << c.taken;
  }
}

// A break keeps its place in the stream: the keys typed before it are taken
// and shown first, whether it is the byte 3 amid them or an event after them
// (a telnet IP, a signal); what came after it is left unread.
TEST(KeyboardTest, ABreakActsAfterTheKeysTypedBeforeIt) {
  struct Case {
    const char* name;
    std::function<void(ScriptedDevice&)> script;
    const char* shown;
    const char* given_back;
  };
  const Case cases[] = {
      {"byte_3_amid_the_keys",
       [](ScriptedDevice& d) {
         d.type(
             "ab\x03"
             "cd");
       },
       "ab^C", "cd"},
      {"break_after_the_keys", [](ScriptedDevice& d) { d.type("abc").press_break(); }, "abc^C", ""},
  };
  for (const Case& c : cases) {
    ScriptedDevice dev;
    c.script(dev);
    const int code = run_console_program(dev, [](Console& con) {
      for (;;) con.write_char(con.read_key());
    });
    EXPECT_EQ(code, 255) << c.name;
    EXPECT_EQ(test::text_at(dev.last.cells, 1, 1, std::string(c.shown).size()), c.shown) << c.name;
    EXPECT_EQ(dev.given_back, c.given_back) << c.name;
  }
}

// A byte typed into an answer, one key at a time, costs four calls down to
// the terminal: the wait, the read, the key told (for the idle limit) and the
// echo written. Events are asked for by the wait, not again by the echo.
TEST(KeyboardTest, ATypedByteCostsFourCallsDown) {
  class Counting : public ScriptedDevice {
   public:
    int writes = 0;
    bool write_out(const char* data, size_t n) override {
      ++writes;
      return ScriptedDevice::write_out(data, n);
    }
    int calls() const {
      return writes + input_reads + event_takes + keys_told + waits_polling + waits_blocking;
    }
  };
  auto calls_typing = [](int letters) {
    Counting dev;
    dev.type("\r", 100);  // the writer/supplier form
    for (int i = 0; i < letters; ++i) dev.type("a", 200);
    EXPECT_EQ(run_program(dev), 255);
    return dev.calls();
  };
  EXPECT_EQ(calls_typing(30) - calls_typing(10), 4 * 20);
}

}  // namespace
}  // namespace vorla
