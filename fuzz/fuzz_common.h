// Shared by the fuzz targets: how a check fails, a device that watches the
// cursor and counts its calls, and how input bytes become a key script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/scripted_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vorla::fuzz {

// A broken promise: say which, then stop hard so the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::fflush(stderr);
  __builtin_trap();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// A scripted device that checks the cursor at every update and counts the
// program's calls into it: a run that never ends shows as a count or a
// virtual time no honest run reaches.
class CheckedDevice : public ScriptedDevice {
 public:
  CheckedDevice(bool cp437, long call_limit) : ScriptedDevice(cp437), call_limit_(call_limit) {}

  static constexpr uint64_t TIME_LIMIT_MS = 100'000'000;  // about 28 hours

  long calls = 0;

  bool write_out(const char* data, size_t n) override {
    tick();
    return ScriptedDevice::write_out(data, n);
  }
  WaitResult wait(int timeout_ms, bool for_input) override {
    tick();
    return ScriptedDevice::wait(timeout_ms, for_input);
  }
  size_t read_input(uint8_t* buf, size_t cap) override {
    tick();
    return ScriptedDevice::read_input(buf, cap);
  }
  TerminalEvents take_events() override {
    tick();
    return ScriptedDevice::take_events();
  }
  void on_present(const TextScreen& cells, int cursor_x, int cursor_y,
                  TextAttribute attr) override {
    tick();
    check(cursor_x >= 1 && cursor_x <= SCREEN_COLS && cursor_y >= 1 && cursor_y <= SCREEN_ROWS,
          "cursor outside the 80x25 screen");
    ScriptedDevice::on_present(cells, cursor_x, cursor_y, attr);
  }

 private:
  void tick() {
    if (++calls > call_limit_) fail("hang: too many device calls for the input");
    if (now > TIME_LIMIT_MS) fail("hang: the virtual clock ran away");
  }
  long call_limit_;
};

// Turns fuzz bytes into a key script. Every byte is typed as it is, except
// byte 3 (Ctrl-C, a break, which would end the program on purpose): it
// starts a command, chosen by the byte after it:
//   0     a pause of 100 ms (enough for a lone ESC to be the ESC key)
//   1     a pause of 1000 ms (an unfinished escape sequence runs out)
//   2 c r the terminal is resized to (c + 1) x (r + 1)
//   3     the terminal is resized back to 80x25
//   other a pause of 100 ms; the byte is typed as usual.
inline void script_keys(ScriptedDevice& dev, const uint8_t* data, size_t size) {
  std::string typed;
  uint64_t pause = 0;
  auto flush = [&] {
    if (typed.empty()) return;
    dev.type(typed, pause);
    typed.clear();
    pause = 0;
  };
  for (size_t i = 0; i < size; ++i) {
    if (data[i] != 3) {
      typed += static_cast<char>(data[i]);
      continue;
    }
    flush();
    const int command = i + 1 < size ? data[i + 1] : 0;
    if (command <= 3) ++i;
    if (command == 1) {
      pause += 1000;
    } else if (command == 2) {
      const int cols = i + 1 < size ? data[++i] + 1 : 80;
      const int rows = i + 1 < size ? data[++i] + 1 : 25;
      dev.resize(TermSize{cols, rows}, pause);
      pause = 0;
    } else if (command == 3) {
      dev.resize(TermSize{80, 25}, pause);
      pause = 0;
    } else {
      pause += 100;
    }
  }
  flush();
}

}  // namespace vorla::fuzz
