#include "console/windows/win32_console.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "console/windows/console_keys.h"

namespace vorla {
namespace {

// Set by the control handler (on a thread of its own), taken by the program.
std::atomic<bool> g_break{false};
std::atomic<int> g_end{0};  // a Win32Console::End
// Wakes a waiting program when the handler has set something (auto-reset).
HANDLE g_wake = nullptr;
// Set when the program has written out what it had after a close, logoff or
// shutdown (manual-reset): the handler may then let Windows end the process.
HANDLE g_done = nullptr;

// Windows ends the process once the handler of a close returns, and at the
// latest after about 5 s; logoff and shutdown give as long. The program has
// this long to write out its answers and put the console back.
constexpr DWORD ENDING_WAIT_MS = 4500;

// What a crash puts back, prepared while the console is taken: the bytes
// that give the terminal back, the modes and code pages found.
struct CrashRestore {
  std::atomic<bool> armed{false};
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  bool in_console = false;
  bool out_console = false;
  DWORD in_mode = 0;
  DWORD out_mode = 0;
  UINT cp = 0;
  UINT output_cp = 0;
  char bytes[64] = {};
  DWORD length = 0;
};
CrashRestore g_crash;
LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
bool g_filter_installed = false;
// The open answer file's whole buffered lines; the length is 0 while the
// buffer changes under it.
std::atomic<HANDLE> g_crash_file{nullptr};
std::atomic<const uint8_t*> g_crash_lines{nullptr};
std::atomic<size_t> g_crash_length{0};

void install_crash_filter() {
  if (g_filter_installed) return;
  g_previous_filter = SetUnhandledExceptionFilter(&Win32Console::on_crash);
  g_filter_installed = true;
}

// Writes all of it, as far as the file takes it (nothing allocated).
void write_fully(HANDLE file, const uint8_t* data, size_t n) {
  while (n > 0) {
    const DWORD chunk = static_cast<DWORD>(n > 65536 ? 65536 : n);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr) || written == 0) return;
    data += written;
    n -= written;
  }
}

void make_events() {
  if (g_wake == nullptr) g_wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (g_done == nullptr) g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

ConsoleKey key_of(const KEY_EVENT_RECORD& k) {
  ConsoleKey key;
  key.down = k.bKeyDown != 0;
  key.vk = k.wVirtualKeyCode;
  key.scan = k.wVirtualScanCode;
  key.ch = static_cast<char16_t>(k.uChar.UnicodeChar);
  key.state = k.dwControlKeyState;
  return key;
}

}  // namespace

int __stdcall Win32Console::on_control(unsigned long type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_break.store(true);
      if (g_wake != nullptr) SetEvent(g_wake);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      g_end.store(static_cast<int>(type == CTRL_CLOSE_EVENT    ? End::Close
                                   : type == CTRL_LOGOFF_EVENT ? End::Logoff
                                                               : End::Shutdown));
      if (g_wake != nullptr) SetEvent(g_wake);
      // Returning lets Windows end the process: first give the program its
      // time to write out the answers (it ends the process itself when done).
      if (g_done != nullptr) WaitForSingleObject(g_done, ENDING_WAIT_MS);
      return TRUE;
    default:
      return FALSE;
  }
}

long __stdcall Win32Console::on_crash(EXCEPTION_POINTERS* exception) {
  // The answers first, once: they matter more than the console's looks.
  if (const size_t length = g_crash_length.exchange(0); length > 0) {
    HANDLE file = g_crash_file.load();
    const uint8_t* lines = g_crash_lines.load();
    if (file != nullptr && lines != nullptr) write_fully(file, lines, length);
  }
  if (g_crash.armed.exchange(false)) {
    if (g_crash.out_console || g_crash.length > 0) {
      DWORD written = 0;
      WriteFile(g_crash.out, g_crash.bytes, g_crash.length, &written, nullptr);
      WriteFile(g_crash.out, "\r\n", 2, &written, nullptr);
    }
    if (g_crash.in_console) SetConsoleMode(g_crash.in, g_crash.in_mode);
    if (g_crash.out_console) SetConsoleMode(g_crash.out, g_crash.out_mode);
    if (g_crash.in_console || g_crash.out_console) {
      SetConsoleCP(g_crash.cp);
      SetConsoleOutputCP(g_crash.output_cp);
    }
  }
  // Then whatever handled crashes before (Windows's report, at the end).
  return g_previous_filter != nullptr ? g_previous_filter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void Win32Console::prepare_crash_restore(const char* bytes, size_t n) {
  if (!taken_) return;
  g_crash.armed.store(false);
  g_crash.in = static_cast<HANDLE>(in_);
  g_crash.out = static_cast<HANDLE>(out_);
  g_crash.in_console = in_console_;
  g_crash.out_console = out_console_;
  g_crash.in_mode = found_in_mode_;
  g_crash.out_mode = found_out_mode_;
  g_crash.cp = found_cp_;
  g_crash.output_cp = found_output_cp_;
  g_crash.length = static_cast<DWORD>(n < sizeof g_crash.bytes ? n : sizeof g_crash.bytes);
  std::memcpy(g_crash.bytes, bytes, g_crash.length);
  install_crash_filter();
  g_crash.armed.store(true);
}

void Win32Console::prepare_crash_file(void* file, const uint8_t* lines, size_t n) {
  g_crash_length.store(0);
  g_crash_file.store(static_cast<HANDLE>(file));
  g_crash_lines.store(lines);
  const bool some = file != nullptr && lines != nullptr && n > 0;
  if (some) install_crash_filter();
  g_crash_length.store(some ? n : 0);
}

void Win32Console::watch_controls() {
  make_events();
  g_break.store(false);
  g_end.store(0);
  ResetEvent(g_done);
  SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(&Win32Console::on_control), TRUE);
}

void Win32Console::unwatch_controls() {
  SetConsoleCtrlHandler(reinterpret_cast<PHANDLER_ROUTINE>(&Win32Console::on_control), FALSE);
}

void* Win32Console::control_event() { return g_wake; }

bool Win32Console::take_control_break() { return g_break.exchange(false); }

Win32Console::End Win32Console::control_end() { return static_cast<End>(g_end.load()); }

void Win32Console::ending_done() {
  if (g_done != nullptr) SetEvent(g_done);
}

Win32Console::~Win32Console() { close(); }

bool Win32Console::open() {
  if (taken_) return in_console_;
  in_ = GetStdHandle(STD_INPUT_HANDLE);
  out_ = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD in_mode = 0, out_mode = 0;
  in_console_ = GetConsoleMode(in_, &in_mode) != 0;
  out_console_ = GetConsoleMode(out_, &out_mode) != 0;
  taken_ = true;
  found_in_mode_ = in_mode;
  found_out_mode_ = out_mode;
  found_cp_ = GetConsoleCP();
  found_output_cp_ = GetConsoleOutputCP();
  if (in_console_ || out_console_) {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
  }
  // The renderer's bytes drawn by the console itself; a CR LF is not added
  // to a LF. (Output that is no console takes the bytes as they are.)
  if (out_console_)
    SetConsoleMode(out_, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                             DISABLE_NEWLINE_AUTO_RETURN);
  if (in_console_) {
    // Keys as pressed: no line editing or echo. Ctrl-C stays a signal (it
    // reaches the handler, never the input), resizes come as records.
    DWORD raw = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    if (in_mode & ENABLE_QUICK_EDIT_MODE) raw |= ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE;
    SetConsoleMode(in_, raw);
  }
  watch_controls();
  size_ = size();
  return in_console_;
}

void Win32Console::close() {
  if (!taken_) return;
  taken_ = false;
  g_crash.armed.store(false);
  if (in_console_) SetConsoleMode(in_, found_in_mode_);
  if (out_console_) SetConsoleMode(out_, found_out_mode_);
  if (in_console_ || out_console_) {
    SetConsoleCP(found_cp_);
    SetConsoleOutputCP(found_output_cp_);
  }
  unwatch_controls();
}

bool Win32Console::write(const char* data, size_t n) {
  while (n > 0 && !gone_) {
    const DWORD chunk = static_cast<DWORD>(n > 65536 ? 65536 : n);
    DWORD written = 0;
    if (!WriteFile(out_, data, chunk, &written, nullptr) || written == 0) {
      gone_ = true;
      break;
    }
    data += written;
    n -= written;
  }
  return !gone_;
}

Win32Console::Events Win32Console::take_events() {
  Events e;
  e.brk = g_break.exchange(false);
  e.end = static_cast<End>(g_end.load());  // stays: the end is for good
  e.resized = resized_;
  resized_ = false;
  e.gone = gone_;
  return e;
}

bool Win32Console::key_waiting() {
  if (code_next_ < code_count_ || key_ahead_) return true;
  if (!in_console_) return false;
  look_at_input();
  return key_ahead_;
}

void Win32Console::look_at_input() {
  while (!key_ahead_ && !gone_) {
    INPUT_RECORD rec;
    DWORD n = 0;
    if (!PeekConsoleInputW(in_, &rec, 1, &n)) {
      gone_ = true;
      return;
    }
    if (n == 0) return;
    if (rec.EventType == KEY_EVENT) {
      KeyCodes codes;
      map_console_key(key_of(rec.Event.KeyEvent), codes);
      if (codes.count > 0) {
        key_ahead_ = true;  // left in the console until it is read
        return;
      }
    } else if (rec.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      resized_ = true;
    }
    ReadConsoleInputW(in_, &rec, 1, &n);  // a record without a key: dropped
  }
}

void Win32Console::take_key() {
  key_ahead_ = false;
  INPUT_RECORD rec;
  DWORD n = 0;
  if (!ReadConsoleInputW(in_, &rec, 1, &n) || n == 0 || rec.EventType != KEY_EVENT) return;
  KeyCodes codes;
  map_console_key(key_of(rec.Event.KeyEvent), codes);
  // A record of a key held down counts each repeat as one more press.
  const int repeats = rec.Event.KeyEvent.wRepeatCount > 1 ? rec.Event.KeyEvent.wRepeatCount : 1;
  code_count_ = 0;
  code_next_ = 0;
  for (int r = 0; r < repeats && code_count_ + codes.count <= KeyCodes::CAP; ++r)
    for (int i = 0; i < codes.count; ++i) codes_[code_count_++] = codes.code[i];
}

void Win32Console::give_back(const uint8_t* codes, size_t n) {
  if (!in_console_) return;
  // The codes given were read before what is left here of the last key
  // taken from the console. A scan code left whose 0 the program has taken
  // (it is not among those given back) stands for no key: it is dropped.
  std::vector<uint8_t> all(codes, codes + n);
  const bool half_taken = code_next_ > 0 && code_next_ < code_count_ &&
                          codes_[code_next_ - 1] == 0 && (n == 0 || codes[n - 1] != 0);
  all.insert(all.end(), codes_ + code_next_ + (half_taken ? 1 : 0), codes_ + code_count_);
  code_next_ = code_count_ = 0;
  std::vector<INPUT_RECORD> records;
  for (size_t i = 0; i < all.size();) {
    ConsoleKey key;
    i += key_for_codes(all.data() + i, all.size() - i, key);
    if (key.vk == 0 && key.ch == 0) continue;
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = key.vk;
    r.Event.KeyEvent.uChar.UnicodeChar = static_cast<WCHAR>(key.ch);
    r.Event.KeyEvent.dwControlKeyState = key.state;
    records.push_back(r);
    r.Event.KeyEvent.bKeyDown = FALSE;
    records.push_back(r);
  }
  if (records.empty()) return;
  // Ahead of whatever else waits, as they came first.
  std::vector<INPUT_RECORD> waiting(64);
  DWORD n_waiting = 0;
  while (GetNumberOfConsoleInputEvents(static_cast<HANDLE>(in_), &n_waiting) && n_waiting > 0) {
    waiting.resize(n_waiting);
    DWORD got = 0;
    if (!ReadConsoleInputW(static_cast<HANDLE>(in_), waiting.data(), n_waiting, &got)) break;
    records.insert(records.end(), waiting.begin(), waiting.begin() + got);
  }
  key_ahead_ = false;
  DWORD written = 0;
  WriteConsoleInputW(static_cast<HANDLE>(in_), records.data(), static_cast<DWORD>(records.size()),
                     &written);
}

bool Win32Console::read_code(uint8_t& code) {
  if (code_next_ >= code_count_ && key_waiting()) take_key();
  if (code_next_ >= code_count_) return false;
  code = codes_[code_next_++];
  return true;
}

size_t Win32Console::read_codes(uint8_t* buf, size_t cap) {
  size_t n = 0;
  while (n < cap && read_code(buf[n])) {
    ++n;
    if (code_next_ >= code_count_) break;  // the key's last code
  }
  return n;
}

Win32Console::Woken Win32Console::wait(int timeout_ms, bool for_input) {
  const ULONGLONG start = GetTickCount64();
  // A window that changes its height but not its buffer's sends no record:
  // its size is looked at once before each wait.
  const TermSize now = size();
  if (now.cols != size_.cols || now.rows != size_.rows) {
    size_ = now;
    resized_ = true;
  }
  for (;;) {
    // Records before a key are looked at first: a resize among them is told
    // before the key behind it.
    const bool key = for_input && key_waiting();
    if (g_break.load() || g_end.load() != 0 || resized_ || gone_) return Woken::Event;
    if (key) return Woken::Key;
    DWORD left = INFINITE;
    if (timeout_ms >= 0) {
      const ULONGLONG spent = GetTickCount64() - start;
      if (spent >= static_cast<ULONGLONG>(timeout_ms)) return Woken::Timeout;
      left = static_cast<DWORD>(static_cast<ULONGLONG>(timeout_ms) - spent);
    }
    // The input handle is watched in a pause too, for resizes; the keys it
    // signals stay in the console until a key is asked for.
    HANDLE handles[2] = {g_wake, in_};
    const DWORD woke = WaitForMultipleObjects(in_console_ ? 2 : 1, handles, FALSE, left);
    if (woke == WAIT_TIMEOUT) return Woken::Timeout;
    if (woke == WAIT_FAILED) {
      gone_ = true;
      return Woken::Event;
    }
    if (woke == WAIT_OBJECT_0 + 1 && !for_input) {
      look_at_input();
      // A waiting key keeps the handle signalled: sleep out the pause on the
      // break handler's event alone.
      if (key_ahead_) {
        const ULONGLONG spent = GetTickCount64() - start;
        DWORD rest = INFINITE;
        if (timeout_ms >= 0)
          rest = spent >= static_cast<ULONGLONG>(timeout_ms)
                     ? 0
                     : static_cast<DWORD>(static_cast<ULONGLONG>(timeout_ms) - spent);
        if (WaitForSingleObject(g_wake, rest) == WAIT_TIMEOUT) return Woken::Timeout;
      }
    }
  }
}

TermSize Win32Console::size() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!out_console_ || !GetConsoleScreenBufferInfo(out_, &info)) return {};
  return {info.srWindow.Right - info.srWindow.Left + 1,
          info.srWindow.Bottom - info.srWindow.Top + 1};
}

}  // namespace vorla
