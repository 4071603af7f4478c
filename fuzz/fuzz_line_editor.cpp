// read_line on a console over keys typed from the input, and the Number
// fields' rule on the lines it gives.
// Input: a byte whose bits, from the lowest, pick for the reads in turn
// whether the line is also read as a number (1) or not (0); a byte for the
// start column (low seven bits) and the input mode (top bit: CP437); a byte
// for the start row; then at most 4 KiB of keys, scripted as in
// fuzz_common.h. Promises: a line holds at most 126 codes, each 32 or more,
// and is what the screen holds where it was typed, ending where the cursor
// was at Enter, in the text colour; after Enter the cursor is in column 1; a number read from
// a line is read from the line's first word and, written in decimal, reads
// back as itself; reading never sets an I/O result; the end of the input
// ends the reading with exit code 255.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "forms/number_rule.h"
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
  Console con(dev);
  con.start();
  con.clear_screen();
  con.goto_xy(start_x, start_y);
  try {
    for (unsigned k = 0;; ++k) {
      const long begin = cell_index(con.where_x(), con.where_y());
      const std::string line = con.read_line();
      check(con.io_result() == 0, "read_line set an I/O result");
      check(line.size() <= MAX_LINE_LENGTH, "a line longer than 126");
      for (char c : line) check(static_cast<uint8_t>(c) >= 32, "a control code in a line");
      // The line stands where it was typed, ending where the cursor was at
      // Enter, on the row above the cursor now: the screen scrolled by as
      // many rows as put that row there.
      const auto length = static_cast<long>(line.size());
      const long scrolled = (begin + length) / SCREEN_COLS - (con.where_y() - 2);
      const long start = begin - SCREEN_COLS * scrolled;
      check(start >= 0, "the echoed line does not end before the cursor's row");
      for (size_t i = 0; i < line.size(); ++i) {
        const ScreenCell cell = con.cells()[static_cast<size_t>(start) + i];
        check(cell.ch == static_cast<uint8_t>(line[i]) && cell.attr == con.text_attr(),
              "the line returned is not the line echoed");
      }
      check(con.where_x() == 1 && con.where_y() >= 1 && con.where_y() <= SCREEN_ROWS,
            "the cursor is not in column 1 of the screen after Enter");
      if ((reads >> (k % 8)) & 1) {
        const std::string_view word = first_word(line);
        check(word.empty() || line.find(word) != std::string::npos, "a first word not in the line");
        int32_t value = 0;
        if (parse_number(word, value)) {
          int32_t again = 0;
          check(parse_number(std::to_string(value), again) && again == value,
                "a number that does not read back as itself");
        }
      }
    }
  } catch (const ProgramEnd& end) {
    check(end.code == 255, "the input's end gave an exit code other than 255");
    check(end.message.empty(), "the input's end gave a runtime error");
    check(con.finish(end) == 255, "finish changed the exit code");
    check(dev.released, "the terminal was not put back");
  }
  return 0;
}
