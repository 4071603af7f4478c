// The text console of the program: the 80x25 screen model (cells, cursor,
// attribute, what writing does), bringing the terminal up to date, and how
// the program ends. The keyboard, the line editor and the answer-file writer
// are units of their own under it; the console hands the program what it
// needs of them, so the program sees one console as the PC program did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "console/answer_file.h"
#include "console/io_result.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/platform.h"
#include "console/renderer.h"
#include "console/screen.h"

namespace vorla {

// Thrown to end the program from wherever it is; run_console_program catches
// it, tidies up and returns `code` as the exit code.
struct ProgramEnd {
  int code = 0;
  std::string message;         // a runtime error's line, written after the screen
  bool terminal_gone = false;  // write nothing more to the terminal
  bool brk = false;            // a Ctrl-Break, or input that ended (taken as one)
};

// Exit codes of the ends that do not come from the program itself.
inline constexpr int EXIT_BREAK = 255;      // Ctrl-Break, or input that ended
inline constexpr int EXIT_HANG_UP = 129;    // as a shell reports a death by hang-up
inline constexpr int EXIT_TERMINATE = 143;  // as a shell reports a death by termination

// While typed input keeps coming, the screen goes out at least this often.
inline constexpr uint64_t UPDATE_BOUND_MS = 100;

// The line editor reads its keys from the console and echoes on its screen.
class Console : private KeySource, private EchoScreen {
 public:
  explicit Console(Platform platform);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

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
  void write_char(uint8_t c) override;

  // True only when a decoded key waits (input that gives no key is taken and
  // forgotten; the byte 3 is a break here too). Whether it blocks follows
  // the keyboard's idle rule (Keyboard::look), so `while (!key_pressed()) {}`
  // does not spin.
  bool key_pressed();
  uint8_t read_key() override;
  // While the terminal is smaller than 80x25 and shows the size notice, keys
  // typed reach nothing: key_pressed and read_key drop them. While more
  // typed input already waits, neither brings the terminal up to date: the
  // screen goes out once that input is taken, or every UPDATE_BOUND_MS.
  void delay_ms(uint32_t ms);
  // A line typed at the cursor, up to Enter; nothing is read while an I/O
  // result is pending.
  std::string read_line() {
    touch();
    if (io_.failed()) return {};
    return lines_.read_line();
  }

  // The answer files' writer. The console keeps it, so that every end of the
  // program writes out what it holds.
  AnswerFileWriter& files() {
    touch();
    return files_;
  }

  int io_result() const { return io_.result; }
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
  void touch() { keyboard_.touch(); }
  // The line editor's screen: the cursor's cell, an erase that acts on a
  // pending break first as every write does, and the rows scrolled so far.
  int cursor_cell() const override { return cell_index(x_, y_); }
  void erase_cell(int index) override;
  long rows_scrolled() const override { return scrolled_; }
  void put_char(uint8_t c);
  void line_feed();
  void check_break();
  void act_on_input_break();
  [[noreturn]] void act_on_break();
  bool too_small() const;
  void present_while_typing();
  void handle_events();

  ByteTerminal& terminal_;
  Clock& clock_;
  ScreenProbe* probe_;
  Renderer renderer_;
  Keyboard keyboard_;
  IoStatus io_;
  AnswerFileWriter files_;
  LineEditor lines_{*this, *this};
  TextScreen screen_{};
  TermSize size_{};
  int x_ = 1;
  int y_ = 1;
  TextAttribute attr_ = 0x07;
  std::string out_;    // bytes of one update, built whole, written at once
  std::string bells_;  // bells rung since the last update
  bool break_pending_ = false;
  bool terminal_gone_ = false;
  long scrolled_ = 0;
  uint64_t quiet_mark_ = 0;  // the keyboard's quiet waits when events were last skipped
  bool coalescing_ = false;  // an update is held back while typed input waits
  uint64_t coalesce_from_ = 0;
  unsigned keys_unseen_ = 0;
};

// The segment of a call site's place: a name for its source file that is
// the same in every build and run, wherever the tree was built (only the
// file's own name counts, not the directory it was compiled from).
uint16_t call_site_segment(std::string_view file_name);
// The runtime-error line: "Runtime error NNN at SSSS:OOOO." CR LF, where
// SSSS:OOOO names the call site: its file's segment and its line.
std::string runtime_error_line(int number, const std::source_location& where);

// Runs body on a console over the platform: takes the terminal, runs, and on
// every end (normal, runtime error, break, signal, unexpected exception)
// writes out the answer file, brings the terminal up to date and puts it
// back. Returns the exit code; nothing in here calls exit().
int run_console_program(Platform platform, const std::function<void(Console&)>& body);

}  // namespace vorla
