// read_line and read_number on a console over keys typed from the input.
// Input: a byte whose bits, from the lowest, pick read_number (1) or
// read_line (0) for the reads in turn; a byte for the start column (low
// seven bits) and the input mode (top bit: CP437); a byte for the start row;
// then at most 4 KiB of keys, scripted as in fuzz_common.h. Promises: a line
// holds at most 126 codes, each 32 or more, and is what the screen showed
// just before Enter, ending at the cursor, in the text colour; after Enter
// the cursor is in column 1; read_number either gives a value with no I/O
// result, or 0 with I/O result 106; the cursor never leaves the screen; the
// end of the input ends the reading with exit code 255.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "fuzz_common.h"

namespace {

// Keys read one byte at a time: none waits behind the one taken, so the
// screen is brought up to date before every key, the Enter included, and
// the last update shows the line as it was echoed. (Keys that come together
// are shown once; that the line is the same then is tested apart.)
class OneByteAtATime : public vorla::fuzz::CheckedDevice {
 public:
  using CheckedDevice::CheckedDevice;
  size_t read_input(uint8_t* buf, size_t cap) override {
    return CheckedDevice::read_input(buf, cap < 1 ? cap : 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorla;
  using namespace vorla::fuzz;
  constexpr size_t HEADER = 3;
  constexpr size_t MAX_KEYS = 4096;
  if (size < HEADER || size > HEADER + MAX_KEYS) return -1;
  const uint8_t reads = data[0];
  const int start_x = 1 + (data[1] & 0x7F) % SCREEN_COLS;
  const bool cp437 = (data[1] & 0x80) != 0;
  const int start_y = 1 + data[2] % SCREEN_ROWS;
  const size_t keys = size - HEADER;

  // An honest run makes fewer than ten device calls a key.
  OneByteAtATime dev(cp437, 10'000 + 200 * static_cast<long>(keys));
  script_keys(dev, data + HEADER, keys);
  unsigned k = 0;
  // A bad number leaves the console with its I/O result set, where reads do
  // nothing: the reading goes on with a fresh console.
  for (;;) {
    Console con(dev);
    con.start();
    con.clear_screen();
    con.goto_xy(start_x, start_y);
    try {
      for (;; ++k) {
        if ((reads >> (k % 8)) & 1) {
          const int32_t value = con.read_number();
          if (con.io_result() == IO_BAD_NUMBER) {
            check(value == 0, "a bad number gave a value");
            ++k;
            break;
          }
          check(con.io_result() == 0, "read_number left another I/O result");
        } else {
          const std::string line = con.read_line();
          check(con.io_result() == 0, "read_line set an I/O result");
          check(line.size() <= MAX_LINE_LENGTH, "a line longer than 126");
          for (char c : line) check(static_cast<uint8_t>(c) >= 32, "a control code in a line");
          // The last update came before Enter was taken: the line as echoed.
          const long start = cell_index(dev.last.x, dev.last.y) - static_cast<long>(line.size());
          check(start >= 0, "the echoed line does not end at the cursor");
          for (size_t i = 0; i < line.size(); ++i) {
            const ScreenCell cell = dev.last.cells[static_cast<size_t>(start) + i];
            check(cell.ch == static_cast<uint8_t>(line[i]) && cell.attr == con.text_attr(),
                  "the line returned is not the line echoed");
          }
        }
        check(con.where_x() == 1 && con.where_y() >= 1 && con.where_y() <= SCREEN_ROWS,
              "the cursor is not in column 1 of the screen after Enter");
      }
    } catch (const ProgramEnd& end) {
      check(end.code == 255, "the input's end gave an exit code other than 255");
      check(end.message.empty(), "the input's end gave a runtime error");
      check(con.finish(end) == 255, "finish changed the exit code");
      check(dev.released, "the terminal was not put back");
      return 0;
    }
  }
}
