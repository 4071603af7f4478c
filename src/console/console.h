// The text console, keyboard, clock and answer files of the program, as plain
// logic over a Device. Everything the rest of the program needs of its
// platform is here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "console/device.h"
#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen.h"

namespace vorla {

// Thrown to end the program from wherever it is; run_console_program catches
// it, tidies up and returns `code` as the exit code.
struct ProgramEnd {
  int code = 0;
  std::string message;         // a runtime error's line, written after the screen
  bool terminal_gone = false;  // write nothing more to the terminal
};

inline constexpr size_t FILE_BUFFER_SIZE = 128;
inline constexpr size_t MAX_LINE_LENGTH = 126;
inline constexpr size_t KEY_BUFFER_SIZE = 4096;

// I/O results, as the PC reported them.
inline constexpr int IO_ACCESS_DENIED = 5;
inline constexpr int IO_DISK_FULL = 101;
inline constexpr int IO_BAD_NUMBER = 106;

// A text file of answers, bound to its name for the whole run.
struct AnswerFile {
  std::string name;
  int handle = -1;  // -1: not open
  std::array<uint8_t, FILE_BUFFER_SIZE> buffer{};
  size_t used = 0;
};

// The PC's number for an errno value.
int io_result_from_errno(int err);

class Console {
 public:
  explicit Console(Device& device);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  Device& device() { return dev_; }

  // The cell buffer, for painting images straight into it.
  TextScreen& screen();
  const TextScreen& cells() const { return screen_; }

  void clear_screen();
  void goto_xy(int x, int y);
  int where_x() const { return x_; }
  int where_y() const { return y_; }
  void set_text_color(int k);
  TextAttribute text_attr() const { return attr_; }
  void set_text_attr(TextAttribute a);
  // Writes CP437 codes at the cursor (7 bell, 8 back, 10 down, 13 column 1).
  void write_text(std::string_view text);
  void write_char(uint8_t c);

  bool key_pressed();
  uint8_t read_key();
  void delay_ms(uint32_t ms);
  std::string read_line();
  int32_t read_number();

  void assign_file(AnswerFile& f, std::string_view name);
  void create_file(AnswerFile& f);
  void write_file_text(AnswerFile& f, std::string_view text);
  void write_file_number(AnswerFile& f, long n);
  void end_file_line(AnswerFile& f);
  void close_file(AnswerFile& f);

  int io_result() const { return io_result_; }
  // Ends the program with the runtime-error stop if the last operation failed.
  void check_io(std::source_location where = std::source_location::current());
  [[noreturn]] void end_program(int code);

  // Brings the terminal up to date with the cell buffer and cursor.
  // show_cursor false: a look that does not block; the cursor alone waits
  // for the next present.
  void present(bool show_cursor = true);

  // Takes the terminal; the first step of a run.
  void start();

  // The last step of every end: the open answer file written out and closed,
  // the terminal brought up to date and put back. Returns the exit code.
  int finish(const ProgramEnd& end);

 private:
  void touch() { idle_poll_ = false; }
  void put_char(uint8_t c);
  void line_feed();
  void check_break();
  void act_on_break();
  void handle_events();
  void push_codes(const KeyCodes& codes);
  void take_input_byte();
  int decoder_timeout();
  void erase_back(size_t& len, int line_start, long start_scrolled);
  std::string edit_line();
  void flush_file(AnswerFile& f);
  void file_put(AnswerFile& f, uint8_t b);

  Device& dev_;
  Renderer renderer_;
  KeyDecoder decoder_;
  TextScreen screen_{};
  TermSize size_{};
  int x_ = 1;
  int y_ = 1;
  TextAttribute attr_ = 0x07;
  std::string out_;    // bytes of one update, built whole, written at once
  std::string bells_;  // bells rung since the last update
  std::array<uint8_t, KEY_BUFFER_SIZE> keys_{};
  size_t key_head_ = 0;
  size_t key_count_ = 0;
  bool break_pending_ = false;
  bool idle_poll_ = false;
  bool terminal_gone_ = false;
  int io_result_ = 0;
  long scrolled_ = 0;  // rows scrolled so far, to follow a line being edited
  std::string last_line_;
  AnswerFile* files_[4] = {};
};

// Runs body on a console over dev: takes the terminal, runs, and on every end
// (normal, runtime error, break, signal, unexpected exception) writes out the
// answer file, brings the terminal up to date and puts it back. Returns the
// exit code; nothing in here calls exit().
int run_console_program(Device& dev, const std::function<void(Console&)>& body);

}  // namespace vorla
