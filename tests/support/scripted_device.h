// A device for tests and tools: input and events follow a script on a
// virtual clock that only moves when the program waits; output is kept;
// answer files live in memory and can be made to fail; every update of the
// screen is seen. It is a terminal, a clock, a file store and a screen probe
// in one, and stands for a whole Platform wherever one is taken. It is built
// into a library of its own, apart from the program.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.h"

namespace vorla {

// POSIX signal numbers, for scripts on every system.
inline constexpr int SIGNAL_HANG_UP = 1;     // SIGHUP
inline constexpr int SIGNAL_TERMINATE = 15;  // SIGTERM

class ScriptedDevice : public ByteTerminal, public Clock, public FileStore, public ScreenProbe {
 public:
  explicit ScriptedDevice(bool cp437 = false, TermSize size = {80, 25});

  // The script. Each step becomes due `after_ms` after the step before it
  // was used up (the program read its last byte, or took its event), so a
  // script reads as what a person does, one thing after another.
  ScriptedDevice& type(std::string_view bytes, uint64_t after_ms = 0);
  // The ESC key on its own: ESC, then a pause long enough to tell it from
  // the start of an escape sequence.
  ScriptedDevice& esc(uint64_t after_ms = 0);
  ScriptedDevice& press_break(uint64_t after_ms = 0);
  // signo is a POSIX signal's number (as SIGNAL_HANG_UP and SIGNAL_TERMINATE
  // give them on every system): the end the POSIX terminal tells for it.
  ScriptedDevice& signal(int signo, uint64_t after_ms = 0);
  ScriptedDevice& resize(TermSize size, uint64_t after_ms = 0);
  ScriptedDevice& hang_up(uint64_t after_ms = 0);
  // A break or signal at a fixed time, whatever the program has read by then.
  ScriptedDevice& press_break_at(uint64_t at_ms);
  ScriptedDevice& signal_at(int signo, uint64_t at_ms);

  // What went to the terminal.
  std::string output;
  bool taken = false;
  bool released = false;
  std::string released_with;  // the restore bytes sent (none once the terminal is gone)

  // What the console last showed, and every update if keep_history is set.
  struct Snapshot {
    uint64_t time_ms;
    TextScreen cells;
    int x;
    int y;
    TextAttribute attr;
  };
  Snapshot last{};
  bool keep_history = false;
  std::vector<Snapshot> history;

  // Answer files by name.
  std::map<std::string, std::string> files;
  // Faults, as the PC's I/O result the store reports: the create of that
  // name fails; the nth (from 0) file write fails, or writes only `short_by`
  // bytes less when its result is 0; the nth close fails.
  std::map<std::string, int> create_result;
  int fail_write_at = -1;
  int fail_write_result = 0;
  long fail_write_short_by = 0;
  int fail_close_at = -1;
  int fail_close_result = 0;
  int file_writes = 0;
  int file_closes = 0;
  int file_cuts = 0;
  // A file-size limit (-1: none): a write past it writes what still fits,
  // and one that finds no room fails with 101; the bytes written stay.
  long file_size_limit = -1;
  // The terminal goes away after this many output writes (-1: never).
  int output_writes_left = -1;

  // Looks, for tests of waiting: how often the program waited with each
  // kind of timeout.
  int waits_polling = 0;  // timeout 0
  int waits_blocking = 0;
  // Calls down to the terminal: reads of input, events taken, keys told.
  int input_reads = 0;
  int event_takes = 0;
  int keys_told = 0;

  uint64_t now = 0;

  // Input bytes scripted but never read, or read and handed back at the end
  // (a key left for the next reader).
  size_t unread_bytes() const;
  std::string given_back;
  // What the file store was last told to keep for a crash.
  std::string kept_for_crash;

  operator Platform() { return Platform{*this, *this, *this, this}; }

  // ByteTerminal.
  bool cp437_mode() const override { return cp437_; }
  bool write_out(const char* data, size_t n) override;
  WaitResult wait(int timeout_ms, bool for_input) override;
  size_t read_input(uint8_t* buf, size_t cap) override;
  TerminalEvents take_events() override;
  void key_decoded() override { ++keys_told; }
  TermSize size() override { return size_; }
  void take_terminal() override;
  void release_terminal() override;
  void give_back(const char* bytes, size_t n) override;
  // Clock.
  uint64_t now_ms() override { return now; }
  // FileStore.
  int file_create(const char* name, int& handle) override;
  int file_write(int handle, const uint8_t* data, size_t n, size_t& written) override;
  int file_cut(int handle, uint64_t size) override;
  int file_close(int handle) override;
  void keep_for_crash(int handle, const uint8_t* lines, size_t n) override;
  // ScreenProbe.
  void on_present(const TextScreen& cells, int cursor_x, int cursor_y, TextAttribute attr) override;

 private:
  enum class Kind { Bytes, Break, Signal, Resize, HangUp };
  struct Step {
    Kind kind;
    uint64_t after_ms;
    std::string bytes;
    int signo = 0;
    TermSize size{};
  };
  ScriptedDevice& add(Step step);
  bool front_due() const { return !script_.empty() && now >= due_at_; }
  bool fire_timed();
  void used_up();
  void fire(const Step& step);

  bool cp437_;
  TermSize size_;
  std::deque<Step> script_;
  std::multimap<uint64_t, Step> timed_;
  size_t byte_pos_ = 0;
  uint64_t due_at_ = 0;
  TerminalEvents pending_{};
  bool gone_ = false;
  struct OpenFile {
    std::string name;
    bool open;
  };
  std::vector<OpenFile> handles_;
};

}  // namespace vorla
