#include "console/console.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

namespace vorla {

namespace {

// Runtime error for an exception nothing else caught.
constexpr int IO_UNHANDLED = 217;
// Runtime error for a file used while it is not open.
constexpr int IO_FILE_NOT_OPEN = 103;

// A stable 16-bit name for a source file: the same in every build and run.
uint16_t file_segment(const char* path) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  uint32_t h = 2166136261u;
  for (const char* p = base; *p != '\0'; ++p) {
    h ^= static_cast<uint8_t>(*p);
    h *= 16777619u;
  }
  return static_cast<uint16_t>((h >> 16) ^ (h & 0xFFFF));
}

std::string runtime_error_line(int number, uint16_t segment, uint16_t offset) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", number, segment, offset);
  return line;
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number as typed: optional sign, then decimal digits or "$" and hex
// digits, the whole token, within 32 bits.
bool parse_number(std::string_view token, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == token.size()) return false;
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    const int digit = hex_value(static_cast<uint8_t>(token[i]));
    if (digit < 0 || digit >= base) return false;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace

int io_result_from_errno(int err) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return IO_ACCESS_DENIED;
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOSPC:
    case EDQUOT:
      return IO_DISK_FULL;
    case EROFS:
      return 150;
    default:
      return err;
  }
}

Console::Console(Device& device)
    : dev_(device), renderer_(device.cp437_mode()), decoder_(device.cp437_mode()) {
  screen_.fill(ScreenCell{' ', attr_});
  size_ = dev_.size();
  out_.reserve(16384);
}

void Console::start() {
  const std::string setup = renderer_.setup_bytes();
  dev_.take_terminal(setup.data(), setup.size());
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

void Console::write_text(std::string_view text) {
  check_break();
  touch();
  for (char c : text) put_char(static_cast<uint8_t>(c));
}

void Console::write_char(uint8_t c) {
  check_break();
  touch();
  put_char(c);
}

void Console::put_char(uint8_t c) {
  switch (c) {
    case 7:
      bells_ += '\a';
      break;
    case 8:
      if (x_ > 1) --x_;
      break;
    case 10:
      line_feed();
      break;
    case 13:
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

// ---- breaks, signals, hang-ups ---------------------------------------------

void Console::handle_events() {
  const DeviceEvents e = dev_.take_events();
  if (e.output_gone) terminal_gone_ = true;
  if (e.redraw) {
    size_ = dev_.size();
    renderer_.invalidate();
  }
  if (e.brk) break_pending_ = true;
  if (e.end_signal != 0) throw ProgramEnd{128 + e.end_signal, {}, terminal_gone_};
  if (e.end_of_input) throw ProgramEnd{255, {}, terminal_gone_};
}

void Console::check_break() {
  handle_events();
  if (break_pending_) act_on_break();
}

void Console::act_on_break() {
  break_pending_ = false;
  key_head_ = 0;
  key_count_ = 0;
  decoder_ = KeyDecoder(dev_.cp437_mode());
  for (uint8_t c : {'^', 'C', '\r', '\n'}) put_char(c);
  throw ProgramEnd{255, {}, terminal_gone_};
}

// ---- bringing the terminal up to date -------------------------------------

void Console::present(bool show_cursor) {
  dev_.on_present(screen_, x_, y_, attr_);
  if (terminal_gone_) return;
  out_.clear();
  renderer_.render(screen_, x_, y_, size_, out_, show_cursor);
  out_ += bells_;
  bells_.clear();
  if (out_.empty()) return;
  if (!dev_.write_out(out_.data(), out_.size())) {
    terminal_gone_ = true;
    throw ProgramEnd{128 + SIGHUP, {}, true};
  }
}

// ---- the keyboard ------------------------------------------------------------

void Console::push_codes(const KeyCodes& codes) {
  for (int i = 0; i < codes.count; ++i) {
    if (key_count_ == keys_.size()) break;  // the buffer is full: the key is lost
    keys_[(key_head_ + key_count_) % keys_.size()] = codes.code[i];
    ++key_count_;
  }
  if (codes.brk) break_pending_ = true;
}

void Console::take_input_byte() {
  uint8_t byte = 0;
  if (!dev_.read_byte(byte)) {
    handle_events();
    return;
  }
  KeyCodes codes;
  decoder_.feed(byte, dev_.now_ms(), codes);
  push_codes(codes);
}

int Console::decoder_timeout() {
  const auto deadline = decoder_.deadline();
  if (!deadline) return -1;
  const uint64_t now = dev_.now_ms();
  if (now >= *deadline) {
    KeyCodes codes;
    decoder_.expire(now, codes);
    push_codes(codes);
    return 0;
  }
  return static_cast<int>(*deadline - now);
}

bool Console::key_pressed() {
  check_break();
  // A look that finds nothing returns at once and the program goes on: a
  // move of the cursor alone is left to the next present. Before the look
  // blocks, the cursor is shown too.
  present(false);
  for (;;) {
    if (key_count_ > 0) return true;
    const int held = decoder_timeout();
    if (key_count_ > 0) return true;
    WaitResult r = dev_.wait(0, true);
    if (r == WaitResult::Ready) return true;
    if (r == WaitResult::Timeout) {
      if (!idle_poll_) {
        // Nothing has happened since the last look could start being
        // idle; the next look with nothing done in between blocks.
        idle_poll_ = true;
        return false;
      }
      // A second look with nothing done in between: nothing can change
      // until a key or an event comes, so wait for one in the kernel.
      present();
      r = dev_.wait(held, true);
      if (r == WaitResult::Ready) return true;
      if (r == WaitResult::Timeout) continue;
    }
    check_break();
    present(false);
  }
}

uint8_t Console::read_key() {
  check_break();
  touch();
  present();
  while (key_count_ == 0) {
    const int held = decoder_timeout();
    if (key_count_ > 0) break;
    const WaitResult r = dev_.wait(held, true);
    if (r == WaitResult::Ready) {
      take_input_byte();
    } else if (r == WaitResult::Event) {
      handle_events();
      present();
    }
    if (break_pending_) act_on_break();
  }
  const uint8_t code = keys_[key_head_];
  key_head_ = (key_head_ + 1) % keys_.size();
  --key_count_;
  return code;
}

void Console::delay_ms(uint32_t ms) {
  touch();
  present();
  if (ms == 0) return;
  const uint64_t deadline = dev_.now_ms() + ms;
  for (;;) {
    const uint64_t now = dev_.now_ms();
    if (now >= deadline) return;
    const uint64_t left = deadline - now;
    const int timeout = static_cast<int>(std::min<uint64_t>(left, 1u << 30));
    if (dev_.wait(timeout, false) == WaitResult::Event) {
      handle_events();
      present();
    }
  }
}

// ---- line entry ------------------------------------------------------------------

void Console::erase_back(size_t& len, int line_start, long start_scrolled) {
  if (len == 0) return;
  --len;
  check_break();
  touch();
  // The line may have wrapped or scrolled since it began: step back one
  // cell in reading order, never before where the line started.
  const long start = line_start - static_cast<long>(SCREEN_COLS) * (scrolled_ - start_scrolled);
  const long here = cell_index(x_, y_);
  if (here <= std::max(start, 0L)) return;
  const int back = static_cast<int>(here - 1);
  screen_[back] = ScreenCell{' ', attr_};
  x_ = back % SCREEN_COLS + 1;
  y_ = back / SCREEN_COLS + 1;
}

std::string Console::edit_line() {
  std::string line;
  const int line_start = cell_index(x_, y_);
  const long start_scrolled = scrolled_;
  size_t len = 0;
  auto type = [&](uint8_t c) {
    if (len >= MAX_LINE_LENGTH) return;
    line.resize(len);
    line += static_cast<char>(c);
    ++len;
    write_char(c);
  };
  for (;;) {
    const uint8_t c = read_key();
    switch (c) {
      case 13:
        write_char(13);
        write_char(10);
        line.resize(len);
        last_line_ = line;
        return line;
      case 8:
      case 19:
        erase_back(len, line_start, start_scrolled);
        break;
      case 27:
      case 1:
        while (len > 0) erase_back(len, line_start, start_scrolled);
        break;
      case 4:
        if (len < last_line_.size()) type(static_cast<uint8_t>(last_line_[len]));
        break;
      case 6:
        while (len < last_line_.size() && len < MAX_LINE_LENGTH)
          type(static_cast<uint8_t>(last_line_[len]));
        break;
      default:
        if (c >= 32) type(c);
        break;
    }
  }
}

std::string Console::read_line() {
  touch();
  if (io_result_ != 0) return {};
  return edit_line();
}

int32_t Console::read_number() {
  touch();
  if (io_result_ != 0) return 0;
  std::string line = edit_line();
  size_t i = 0;
  for (;;) {
    while (i < line.size() && static_cast<uint8_t>(line[i]) <= 32) ++i;
    if (i < line.size()) break;
    line = edit_line();
    i = 0;
  }
  size_t end = i;
  while (end < line.size() && static_cast<uint8_t>(line[end]) > 32) ++end;
  int32_t value = 0;
  if (!parse_number(std::string_view(line).substr(i, end - i), value)) {
    io_result_ = IO_BAD_NUMBER;
    return 0;
  }
  return value;
}

// ---- answer files ----------------------------------------------------------------

void Console::assign_file(AnswerFile& f, std::string_view name) {
  touch();
  f.name = std::string(name);
  f.handle = -1;
  f.used = 0;
  for (AnswerFile* known : files_)
    if (known == &f) return;
  for (AnswerFile*& slot : files_) {
    if (slot == nullptr) {
      slot = &f;
      return;
    }
  }
}

void Console::create_file(AnswerFile& f) {
  touch();
  if (io_result_ != 0) return;
  if (f.handle >= 0) {
    flush_file(f);
    dev_.file_close(f.handle);
    f.handle = -1;
    if (io_result_ != 0) return;
  }
  f.used = 0;
  const int handle = dev_.file_create(f.name.c_str());
  if (handle < 0) {
    io_result_ = io_result_from_errno(-handle);
    return;
  }
  f.handle = handle;
}

void Console::flush_file(AnswerFile& f) {
  if (f.handle < 0 || f.used == 0) return;
  const long written = dev_.file_write(f.handle, f.buffer.data(), f.used);
  if (written < 0) {
    // Keep the bytes: they are tried once more when the program ends.
    if (io_result_ == 0) io_result_ = io_result_from_errno(static_cast<int>(-written));
    return;
  }
  const size_t done = std::min(static_cast<size_t>(written), f.used);
  std::copy(f.buffer.begin() + static_cast<long>(done),
            f.buffer.begin() + static_cast<long>(f.used), f.buffer.begin());
  f.used -= done;
  if (f.used != 0 && io_result_ == 0) io_result_ = IO_DISK_FULL;
}

void Console::file_put(AnswerFile& f, uint8_t b) {
  if (io_result_ != 0) return;
  f.buffer[f.used++] = b;
  if (f.used == f.buffer.size()) flush_file(f);
}

void Console::write_file_text(AnswerFile& f, std::string_view text) {
  touch();
  if (io_result_ != 0) return;
  if (f.handle < 0) {
    io_result_ = IO_FILE_NOT_OPEN;
    return;
  }
  for (char c : text) file_put(f, static_cast<uint8_t>(c));
}

void Console::write_file_number(AnswerFile& f, long n) {
  char digits[24];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), n);
  write_file_text(f, std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

void Console::end_file_line(AnswerFile& f) { write_file_text(f, "\r\n"); }

void Console::close_file(AnswerFile& f) {
  touch();
  if (io_result_ != 0) return;
  if (f.handle < 0) {
    io_result_ = IO_FILE_NOT_OPEN;
    return;
  }
  flush_file(f);
  if (io_result_ != 0) return;  // the bytes stay for the last try at the end
  const int closed = dev_.file_close(f.handle);
  f.handle = -1;
  if (closed < 0) io_result_ = io_result_from_errno(-closed);
}

// ---- stopping ----------------------------------------------------------------------

void Console::check_io(std::source_location where) {
  if (io_result_ == 0) return;
  const int number = io_result_;
  throw ProgramEnd{number,
                   runtime_error_line(number, file_segment(where.file_name()),
                                      static_cast<uint16_t>(where.line())),
                   terminal_gone_};
}

void Console::end_program(int code) { throw ProgramEnd{code, {}, terminal_gone_}; }

int Console::finish(const ProgramEnd& end) {
  terminal_gone_ = terminal_gone_ || end.terminal_gone;
  // Every line answered so far goes to the file, whatever the end.
  for (AnswerFile* f : files_) {
    if (f == nullptr || f->handle < 0) continue;
    if (io_result_ != 0) {
      // Stopped by a failed write: keep whole lines only, so that the file
      // does not end in the torn line that was being written.
      // A line ends in LF, which no label or answer holds; the buffer may
      // begin inside a line, with the LF of a CR already written out.
      size_t whole = f->used;
      while (whole > 0 && f->buffer[whole - 1] != '\n') --whole;
      f->used = whole;
      io_result_ = 0;
    }
    flush_file(*f);
    dev_.file_close(f->handle);
    f->handle = -1;
  }
  if (!terminal_gone_) {
    try {
      present();
    } catch (const ProgramEnd&) {
      terminal_gone_ = true;
    }
  }
  if (terminal_gone_) {
    dev_.release_terminal(nullptr, 0);
    return end.code;
  }
  const std::string restore = renderer_.restore_bytes();
  dev_.release_terminal(restore.data(), restore.size());
  // A runtime error's line goes at the cursor in the terminal's own
  // colours; otherwise the shell's prompt gets a line of its own.
  std::string tail = end.message;
  if (tail.empty() && x_ != 1) tail = "\r\n";
  if (!tail.empty()) dev_.write_out(tail.data(), tail.size());
  return end.code;
}

int run_console_program(Device& dev, const std::function<void(Console&)>& body) {
  Console console(dev);
  ProgramEnd end;
  try {
    console.start();
    body(console);
  } catch (const ProgramEnd& e) {
    end = e;
  } catch (const std::exception&) {
    end = ProgramEnd{IO_UNHANDLED, runtime_error_line(IO_UNHANDLED, 0, 0), false};
  }
  return console.finish(end);
}

}  // namespace vorla
