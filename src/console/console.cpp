#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "console/keys.h"

namespace vorla {

uint16_t call_site_segment(std::string_view file_name) {
  const size_t slash = file_name.find_last_of("/\\");
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  uint32_t h = 2166136261u;
  for (char c : base) {
    h ^= static_cast<uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<uint16_t>((h >> 16) ^ (h & 0xFFFF));
}

namespace {

std::string error_line(int number, uint16_t segment, uint16_t offset) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", number, segment, offset);
  return line;
}

// The offset the line of a failed write-out at the end names: set, not taken
// from where the call stands, so that it stays the same whatever moves in
// this file.
constexpr uint16_t END_WRITE_OUT_OFFSET = 337;

}  // namespace

std::string runtime_error_line(int number, const std::source_location& where) {
  return error_line(number, call_site_segment(where.file_name()),
                    static_cast<uint16_t>(where.line()));
}

Console::Console(Platform platform)
    : terminal_(platform.terminal),
      clock_(platform.clock),
      probe_(platform.probe),
      renderer_(platform.terminal.cp437_mode()),
      keyboard_(platform.terminal, platform.clock),
      files_(platform.files, io_) {
  keyboard_.start(terminal_.cp437_mode(), terminal_.esc_alone_ms());
  screen_.fill(ScreenCell{' ', attr_});
  size_ = terminal_.size();
  out_.reserve(16384);
}

void Console::start() {
  // Taking the terminal may be what tells its character set (a telnet
  // caller's terminal type), so the renderer and decoder are set up after.
  terminal_.take_terminal();
  const bool cp437 = terminal_.cp437_mode();
  renderer_ = Renderer(cp437);
  keyboard_.start(cp437, terminal_.esc_alone_ms());
  size_ = terminal_.size();
}

TextScreen& Console::screen() {
  touch();
  return screen_;
}

// ---- the screen ----------------------------------------------------------

void Console::clear_screen() {
  check_break();
  touch();
  screen_.fill(ScreenCell{' ', attr_});
  x_ = 1;
  y_ = 1;
}

void Console::goto_xy(int x, int y) {
  touch();
  if (x < 1 || x > SCREEN_COLS || y < 1 || y > SCREEN_ROWS) return;
  x_ = x;
  y_ = y;
}

void Console::set_text_color(int k) {
  touch();
  const int blink = k > 15 ? 0x80 : 0;
  attr_ = static_cast<TextAttribute>((attr_ & 0x70) | (k & 0x0F) | blink);
}

void Console::set_text_attr(TextAttribute a) {
  touch();
  attr_ = a;
}

namespace {

// The codes that do something other than fill a cell.
bool moves_only(uint8_t c) {
  return c == KEY_BELL || c == KEY_BACKSPACE || c == KEY_LINE_FEED || c == KEY_ENTER;
}

}  // namespace

void Console::write_text(std::string_view text) {
  check_break();
  touch();
  size_t i = 0;
  while (i < text.size()) {
    // A run of characters that fill cells goes in at once, up to the row's end.
    const size_t room = static_cast<size_t>(SCREEN_COLS - x_ + 1);
    size_t n = 0;
    while (n < room && i + n < text.size() && !moves_only(static_cast<uint8_t>(text[i + n]))) ++n;
    if (n == 0) {
      put_char(static_cast<uint8_t>(text[i++]));
      continue;
    }
    ScreenCell* cell = &screen_[cell_index(x_, y_)];
    for (size_t k = 0; k < n; ++k) cell[k] = ScreenCell{static_cast<uint8_t>(text[i + k]), attr_};
    i += n;
    x_ += static_cast<int>(n);
    if (x_ > SCREEN_COLS) {
      x_ = 1;
      line_feed();
    }
  }
}

void Console::write_char(uint8_t c) {
  check_break();
  touch();
  put_char(c);
}

void Console::erase_cell(int index) {
  check_break();
  touch();
  if (index < 0 || index >= SCREEN_CELLS) return;
  screen_[index] = ScreenCell{' ', attr_};
  x_ = index % SCREEN_COLS + 1;
  y_ = index / SCREEN_COLS + 1;
}

void Console::put_char(uint8_t c) {
  switch (c) {
    case KEY_BELL:
      bells_ += '\a';
      break;
    case KEY_BACKSPACE:
      if (x_ > 1) --x_;
      break;
    case KEY_LINE_FEED:
      line_feed();
      break;
    case KEY_ENTER:
      x_ = 1;
      break;
    default:
      screen_[cell_index(x_, y_)] = ScreenCell{c, attr_};
      if (++x_ > SCREEN_COLS) {
        x_ = 1;
        line_feed();
      }
      break;
  }
}

void Console::line_feed() {
  if (y_ < SCREEN_ROWS) {
    ++y_;
    return;
  }
  std::copy(screen_.begin() + SCREEN_COLS, screen_.end(), screen_.begin());
  std::fill(screen_.end() - SCREEN_COLS, screen_.end(), ScreenCell{' ', attr_});
  ++scrolled_;
}

// ---- breaks and ends -------------------------------------------------------

namespace {

int exit_code_of(const TerminalEvents& e) {
  if (e.end_status != 0) return e.end_status;
  switch (e.end) {
    case EndReason::HangUp:
      return EXIT_HANG_UP;
    case EndReason::Terminate:
      return EXIT_TERMINATE;
    case EndReason::EndOfInput:
    case EndReason::None:
      break;
  }
  return EXIT_BREAK;
}

}  // namespace

void Console::handle_events() {
  const TerminalEvents e = terminal_.take_events();
  if (e.output_gone) terminal_gone_ = true;
  if (e.redraw) {
    const bool was_small = too_small();
    size_ = terminal_.size();
    renderer_.invalidate();
    // Keys typed while the size notice showed reach nothing, those read
    // before this resize was told included.
    if (was_small && !too_small()) keyboard_.drop_keys();
  }
  if (e.brk) break_pending_ = true;
  if (e.end != EndReason::None)
    throw ProgramEnd{exit_code_of(e), {}, terminal_gone_, e.end == EndReason::EndOfInput};
}

void Console::check_break() {
  // The terminal is asked for its events here unless a wait for input has
  // just told that there were none, or typed input read ahead is still
  // being taken: what happened outside the input (a break, a hang-up, a
  // resize) came after those keys, and is asked for once they are taken.
  if (!keyboard_.input_waiting()) {
    if (keyboard_.quiet_waits() != quiet_mark_)
      quiet_mark_ = keyboard_.quiet_waits();
    else
      handle_events();
  }
  act_on_input_break();
}

void Console::act_on_break() {
  break_pending_ = false;
  keyboard_.drop_all();
  for (uint8_t c : {'^', 'C', '\r', '\n'}) put_char(c);
  throw ProgramEnd{EXIT_BREAK, {}, terminal_gone_, true};
}

// ---- bringing the terminal up to date -------------------------------------

void Console::present(bool show_cursor) {
  coalescing_ = false;
  if (probe_ != nullptr) probe_->on_present(screen_, x_, y_, attr_);
  if (terminal_gone_) return;
  out_.clear();
  renderer_.render(screen_, x_, y_, size_, out_, show_cursor);
  out_ += bells_;
  bells_.clear();
  if (out_.empty()) return;
  if (!terminal_.write_out(out_.data(), out_.size())) {
    terminal_gone_ = true;
    throw ProgramEnd{EXIT_HANG_UP, {}, true};
  }
}

// ---- waiting ------------------------------------------------------------------

void Console::delay_ms(uint32_t ms) {
  touch();
  present();
  if (ms == 0) return;
  const uint64_t deadline = clock_.now_ms() + ms;
  for (;;) {
    const uint64_t now = clock_.now_ms();
    if (now >= deadline) return;
    const uint64_t left = deadline - now;
    const int timeout = static_cast<int>(std::min<uint64_t>(left, 1u << 30));
    if (terminal_.wait(timeout, false) == WaitResult::Event) {
      handle_events();
      present();
    }
  }
}

// ---- stopping ----------------------------------------------------------------------

void Console::check_io(std::source_location where) {
  if (!io_.failed()) return;
  const int number = io_.result;
  throw ProgramEnd{number, runtime_error_line(number, where), terminal_gone_};
}

void Console::end_program(int code) { throw ProgramEnd{code, {}, terminal_gone_}; }

int Console::finish(const ProgramEnd& end) {
  terminal_gone_ = terminal_gone_ || end.terminal_gone;
  int code = end.code;
  std::string message = end.message;
  // Every line answered so far goes to the file, whatever the end. Where
  // that fails, it is never silent: the failure's runtime-error line is
  // written where the terminal still is, and a break ends with its number
  // (a signal or a hang-up keeps its own).
  if (const int failed = files_.write_out_all(); failed != 0) {
    message += error_line(failed, call_site_segment(std::source_location::current().file_name()),
                          END_WRITE_OUT_OFFSET);
    if (end.brk) code = failed;
  }
  if (!terminal_gone_) {
    try {
      present();
    } catch (const ProgramEnd&) {
      terminal_gone_ = true;
    }
  }
  // A key read but never taken (the one that ended the farewell's wave) is
  // handed back for whatever reads the terminal next.
  const std::string unread = keyboard_.unread_input();
  if (!unread.empty()) terminal_.give_back(unread.data(), unread.size());
  terminal_.release_terminal();
  if (terminal_gone_) return code;
  // A runtime error's line goes at the cursor in the terminal's own
  // colours; the line of a failed last write-out, and the shell's prompt,
  // start on a row of their own.
  std::string tail = message;
  if (end.message.empty() && x_ != 1) tail.insert(0, "\r\n");
  if (!tail.empty()) terminal_.write_out(tail.data(), tail.size());
  return code;
}

int run_console_program(Platform platform, const std::function<void(Console&)>& body) {
  Console console(platform);
  ProgramEnd end;
  try {
    console.start();
    body(console);
  } catch (const ProgramEnd& e) {
    end = e;
  } catch (const std::exception&) {
    end = ProgramEnd{IO_UNHANDLED, error_line(IO_UNHANDLED, 0, 0), false};
  }
  return console.finish(end);
}

}  // namespace vorla
