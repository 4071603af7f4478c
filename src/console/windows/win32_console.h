// The Windows console under the program: UTF-8 output with virtual terminal
// sequences (drawn by the same renderer as a terminal), keys read as console
// input records and turned straight into PC codes, Ctrl-C and Ctrl-Break as
// the break, closing the window, logoff and shutdown as a hang-up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/byte_terminal.h"
#include "console/key_decoder.h"

struct _EXCEPTION_POINTERS;  // windows.h's, which this header does not pull in

namespace vorla {

class Win32Console {
 public:
  // Why the console asked the program to end.
  enum class End : uint8_t { None, Close, Logoff, Shutdown };

  enum class Woken : uint8_t {
    Key,      // a key waits (key_waiting() is true)
    Timeout,  // the time ran out
    Event,    // something is waiting in take_events()
  };

  struct Events {
    bool brk = false;  // Ctrl-C or Ctrl-Break
    bool resized = false;
    End end = End::None;  // the window is closing, or the session ends
    bool gone = false;    // the console cannot be written or read any more
  };

  Win32Console() = default;
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;
  ~Win32Console();

  // Takes the console: UTF-8 code pages, virtual terminal output without
  // automatic CR, key input without line editing or echo, the break handler.
  // Standard input and output are taken each as far as it is a console.
  // True when keys come from the console (standard input is one).
  bool open();
  // The modes and code pages put back as they were found. Keys not taken stay.
  void close();

  // Writes all of it; false once the console is gone.
  bool write(const char* data, size_t n);

  // Blocks until a key waits (when for_input), an event is pending or
  // timeout_ms has passed (-1: no limit, 0: just look). Never polls: it
  // sleeps on the input handle and the break handler's event.
  Woken wait(int timeout_ms, bool for_input);

  // Whether a key that gives PC codes waits. Records that give none (key
  // releases, Shift alone, focus and menu records) are dropped on the way;
  // a resize record becomes an event. The key itself is not taken.
  bool key_waiting();
  // Takes the next PC code (an extended key gives 0 and then its scan code).
  bool read_code(uint8_t& code);
  // Takes the codes of the next key (all of it, up to cap): one key at a
  // time, so a resize record behind it is told before the keys after it.
  size_t read_codes(uint8_t* buf, size_t cap);

  Events take_events();

  // Puts keys read but never taken (as their PC codes) back into the
  // console's input, ahead of what waits there, for whatever reads the
  // console next (the shell the program was started from).
  void give_back(const uint8_t* codes, size_t n);

  // The window's size in cells; 80x25 where output is no console.
  TermSize size();

  // The control handler on its own, for a program whose caller is not on
  // the console (a door's socket): Ctrl-C and Ctrl-Break as a break, the
  // console window's close, logoff and shutdown as an end. control_event()
  // is signalled when one comes.
  static void watch_controls();
  static void unwatch_controls();
  static void* control_event();
  static bool take_control_break();
  static End control_end();

  // Tells a close, logoff or shutdown handler waiting in another thread that
  // the program has written out what it had: Windows may end it now.
  static void ending_done();

  // Arms what a crash does while the console is taken: writes these bytes
  // (the renderer's, giving the terminal back) and a CR LF, and puts the
  // modes and code pages back, before the crash goes on as it would.
  void prepare_crash_restore(const char* bytes, size_t n);
  // What a crash writes out first, console or not: the open answer file's
  // whole buffered lines, with WriteFile on that file's handle (a null
  // handle or n = 0: nothing). The lines must stay valid until the next call.
  static void prepare_crash_file(void* file, const uint8_t* lines, size_t n);

  // The handlers Windows calls (the control handler on a thread of its own);
  // public for the tests.
  static int __stdcall on_control(unsigned long type);
  static long __stdcall on_crash(::_EXCEPTION_POINTERS* exception);

 private:
  void look_at_input();
  void take_key();

  void* in_ = nullptr;
  void* out_ = nullptr;
  bool taken_ = false;
  bool in_console_ = false;
  bool out_console_ = false;
  bool gone_ = false;
  bool resized_ = false;
  TermSize size_;
  unsigned long found_in_mode_ = 0;
  unsigned long found_out_mode_ = 0;
  unsigned found_cp_ = 0;
  unsigned found_output_cp_ = 0;
  // Codes of a key already taken from the console but not yet read.
  uint8_t codes_[KeyCodes::CAP] = {};
  int code_count_ = 0;
  int code_next_ = 0;
  // The console record that gives the next key: waiting, not yet taken.
  bool key_ahead_ = false;
};

}  // namespace vorla
