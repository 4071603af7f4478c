/*
 * Stands in for the terminal and file system of the program under test, on a virtual clock `now`
 * that waits advance instead of sleeping. Queued steps in script_ come due one at a time, each
 * after_ms after the step before it is used up. Steps in timed_ fire at absolute times whatever
 * the script is doing. wait, read_input and take_events work together: wait says whether bytes or
 * events are ready, read_input takes the due bytes, and take_events hands over and clears the
 * pending events that fire() records. File calls keep contents in `files` and can be made to fail
 * at a chosen call or size.
 */
#include "support/scripted_device.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "console/io_result.h"
#include "console/terminal_bytes.h"

namespace vorla {

namespace {
// Stands for no deadline and for nothing scheduled.
constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();
// The length of the pause that esc() places after the ESC byte.
constexpr uint64_t ESC_GAP_MS = 100;
}  // namespace

ScriptedDevice::ScriptedDevice(bool cp437, TermSize size) : cp437_(cp437), size_(size) {}

ScriptedDevice& ScriptedDevice::add(Step step) {
  // Only the first queued step gets its due time here. Later steps get theirs from used_up, so
  // after_ms counts from when the step before it is used up. At now 0, type("a", 5).type("b", 10)
  // makes "a" due at 5, and once "a" is read at 5, "b" is due at 15.
  if (script_.empty()) due_at_ = now + step.after_ms;
  script_.push_back(std::move(step));
  return *this;
}

ScriptedDevice& ScriptedDevice::type(std::string_view bytes, uint64_t after_ms) {
  // No step is added for an empty string, because an empty byte step would be a pause.
  if (bytes.empty()) return *this;
  return add(Step{Kind::Bytes, after_ms, std::string(bytes)});
}

ScriptedDevice& ScriptedDevice::esc(uint64_t after_ms) {
  type("\x1b", after_ms);
  // Whatever comes next waits long enough for ESC to stand alone.
  return add(Step{Kind::Bytes, ESC_GAP_MS, {}});
}

ScriptedDevice& ScriptedDevice::press_break(uint64_t after_ms) {
  return add(Step{Kind::Break, after_ms, {}});
}

ScriptedDevice& ScriptedDevice::signal(int signo, uint64_t after_ms) {
  Step step{Kind::Signal, after_ms, {}};
  step.signo = signo;
  return add(std::move(step));
}

ScriptedDevice& ScriptedDevice::resize(TermSize size, uint64_t after_ms) {
  Step step{Kind::Resize, after_ms, {}};
  step.size = size;
  return add(std::move(step));
}

ScriptedDevice& ScriptedDevice::hang_up(uint64_t after_ms) {
  return add(Step{Kind::HangUp, after_ms, {}});
}

ScriptedDevice& ScriptedDevice::press_break_at(uint64_t at_ms) {
  // The time is absolute on `now`. It doesn't wait for the script and doesn't move the script's
  // due times.
  timed_.emplace(at_ms, Step{Kind::Break, 0, {}});
  return *this;
}

ScriptedDevice& ScriptedDevice::signal_at(int signo, uint64_t at_ms) {
  Step step{Kind::Signal, 0, {}};
  step.signo = signo;
  timed_.emplace(at_ms, std::move(step));
  return *this;
}

// Fires every entry whose time is at or before `now`, earliest first. Returns whether any fired.
bool ScriptedDevice::fire_timed() {
  bool fired = false;
  while (!timed_.empty() && timed_.begin()->first <= now) {
    fire(timed_.begin()->second);
    timed_.erase(timed_.begin());
    fired = true;
  }
  return fired;
}

void ScriptedDevice::used_up() {
  script_.pop_front();
  byte_pos_ = 0;
  // The next step's delay starts now, at the moment the previous one is used up.
  if (!script_.empty()) due_at_ = now + script_.front().after_ms;
  // An empty byte step is only a pause: it is used up when it comes due.
  while (!script_.empty() && script_.front().kind == Kind::Bytes && script_.front().bytes.empty() &&
         now >= due_at_) {
    script_.pop_front();
    if (!script_.empty()) due_at_ = now + script_.front().after_ms;
  }
}

void ScriptedDevice::fire(const Step& step) {
  switch (step.kind) {
    case Kind::Break:
      pending_.brk = true;
      break;
    case Kind::Signal:
      // As the POSIX terminal tells these signals.
      pending_.end_with(step.signo == SIGNAL_HANG_UP ? EndReason::HangUp : EndReason::Terminate,
                        128 + step.signo);
      break;
    case Kind::Resize:
      size_ = step.size;
      // A resize changes the size at once and asks for a redraw through the pending events.
      pending_.redraw = true;
      break;
    case Kind::HangUp:
      // gone_ makes every later write_out fail and stops release_terminal from writing.
      gone_ = true;
      pending_.output_gone = true;
      pending_.end_with(EndReason::HangUp);
      break;
    case Kind::Bytes:
      break;
  }
}

bool ScriptedDevice::write_out(const char* data, size_t n) {
  if (gone_) return false;
  // A negative output_writes_left never reaches 0, so writes are unlimited. With 2, two writes
  // succeed and the third hangs up the device.
  if (output_writes_left == 0) {
    gone_ = true;
    pending_.output_gone = true;
    pending_.end_with(EndReason::HangUp);
    return false;
  }
  if (output_writes_left > 0) --output_writes_left;
  output.append(data, n);
  return true;
}

WaitResult ScriptedDevice::wait(int timeout_ms, bool for_input) {
  if (timeout_ms == 0)
    ++waits_polling;
  else
    ++waits_blocking;
  // A negative timeout waits with no deadline.
  const uint64_t deadline = timeout_ms < 0 ? NEVER : now + static_cast<uint64_t>(timeout_ms);
  for (;;) {
    // Pauses that have come due are used up on the way.
    while (front_due() && script_.front().kind == Kind::Bytes && script_.front().bytes.empty())
      used_up();
    fire_timed();
    // Pending events come before any due bytes, so a break or resize is seen before the keys
    // queued after it.
    if (pending_.any()) return WaitResult::Event;
    if (front_due()) {
      const Step& step = script_.front();
      if (step.kind != Kind::Bytes) {
        fire(step);
        used_up();
        return WaitResult::Event;
      }
      // When the caller waits only for output, due bytes don't end the wait. They stay unread.
      if (for_input) return WaitResult::Ready;
    }
    // This applies only to an untimed or polling wait for input with nothing left in either queue.
    // A timed wait instead runs to its deadline below.
    if (script_.empty() && timed_.empty() && for_input && timeout_ms <= 0) {
      // The program looks for a key and none can ever come: the input has
      // ended. (A timed wait still runs out first, so a lone ESC resolves.)
      pending_.end_with(EndReason::EndOfInput);
      return WaitResult::Event;
    }
    // Nothing now: move the clock to whatever comes first.
    uint64_t next = NEVER;
    if (!script_.empty() && !front_due()) next = due_at_;
    // Due bytes that the caller isn't waiting for can't wake it, so only a timed step can bring
    // the clock forward.
    if (!script_.empty() && front_due() && !for_input) next = NEVER;  // keys wait unread
    if (!timed_.empty()) next = std::min(next, timed_.begin()->first);
    // The clock jumps straight to the next due time, and the loop then handles whatever came due
    // there.
    if (next <= deadline) {
      now = next;
      continue;
    }
    if (deadline == NEVER) {
      // Nothing more can ever come: the input has ended.
      pending_.end_with(EndReason::EndOfInput);
      return WaitResult::Event;
    }
    // A timeout leaves the clock at the deadline, so time spent waiting counts toward the steps
    // still queued.
    now = deadline;
    return WaitResult::Timeout;
  }
}

size_t ScriptedDevice::read_input(uint8_t* buf, size_t cap) {
  ++input_reads;
  // Only a due, non-empty byte step can be read. Pauses, events and steps not yet due give 0.
  if (!front_due() || script_.front().kind != Kind::Bytes || script_.front().bytes.empty())
    return 0;
  // The bytes of one step came at once: a read takes what is left of it.
  const std::string& bytes = script_.front().bytes;
  // byte_pos_ lets a small buffer take a step in parts. With "abc" and cap 2, the first read gives
  // "ab" and the second gives "c", which uses up the step and starts the next step's delay.
  const size_t n = std::min(cap, bytes.size() - byte_pos_);
  std::copy_n(bytes.data() + byte_pos_, n, buf);
  byte_pos_ += n;
  if (byte_pos_ == bytes.size()) used_up();
  return n;
}

TerminalEvents ScriptedDevice::take_events() {
  ++event_takes;
  fire_timed();
  // Due non-byte steps at the front fire here too, so a caller that takes events without waiting
  // still sees them.
  while (front_due() && script_.front().kind != Kind::Bytes) {
    fire(script_.front());
    used_up();
  }
  // The events are handed over once and then cleared, so a second call returns none until
  // something new fires.
  const TerminalEvents e = pending_;
  pending_ = TerminalEvents{};
  pending_.output_gone = false;
  return e;
}

size_t ScriptedDevice::unread_bytes() const {
  size_t n = 0;
  for (const Step& step : script_)
    if (step.kind == Kind::Bytes) n += step.bytes.size();
  // byte_pos_ is what has already been read of the front step. Bytes given back are only counted
  // here: read_input never returns them.
  return n - byte_pos_ + given_back.size();
}

void ScriptedDevice::give_back(const char* bytes, size_t n) { given_back.append(bytes, n); }

void ScriptedDevice::keep_for_crash(int handle, const uint8_t* lines, size_t n) {
  // Nothing is kept when the handle is negative or the pointer is null, so kept_for_crash is then
  // empty.
  kept_for_crash.assign(handle >= 0 && lines != nullptr ? reinterpret_cast<const char*>(lines) : "",
                        handle >= 0 && lines != nullptr ? n : 0);
}

int ScriptedDevice::file_create(const char* name, int& handle) {
  const auto fault = create_result.find(name);
  // A fault set for this name is returned as is, without creating the file or a handle.
  if (fault != create_result.end()) return fault->second;
  files[name].clear();
  // Handles are vector indexes and are never reused, so a closed handle stays invalid.
  handles_.push_back(OpenFile{name, true});
  handle = static_cast<int>(handles_.size() - 1);
  return 0;
}

int ScriptedDevice::file_write(int handle, const uint8_t* data, size_t n, size_t& written) {
  if (handle < 0 || static_cast<size_t>(handle) >= handles_.size() || !handles_[handle].open)
    return IO_INVALID_HANDLE;
  // Only calls on valid handles are counted. The call numbered fail_write_at either fails with
  // fail_write_result or is shortened by fail_write_short_by, which is clamped to n.
  const int index = file_writes++;
  if (index == fail_write_at) {
    if (fail_write_result != 0) return fail_write_result;
    n -= std::min<size_t>(n, static_cast<size_t>(fail_write_short_by));
  }
  std::string& bytes = files[handles_[handle].name];
  if (file_size_limit >= 0) {
    // As a file-size limit does: what fits is written, then nothing more.
    const size_t room = bytes.size() < static_cast<size_t>(file_size_limit)
                            ? static_cast<size_t>(file_size_limit) - bytes.size()
                            : 0;
    if (room == 0 && n > 0) return IO_DISK_FULL;
    n = std::min(n, room);
  }
  files[handles_[handle].name].append(reinterpret_cast<const char*>(data), n);
  written = n;
  return 0;
}

int ScriptedDevice::file_cut(int handle, uint64_t size) {
  if (handle < 0 || static_cast<size_t>(handle) >= handles_.size() || !handles_[handle].open)
    return IO_INVALID_HANDLE;
  std::string& bytes = files[handles_[handle].name];
  // The file only shrinks. A size at or past its length leaves it unchanged, though the call is
  // still counted.
  if (size < bytes.size()) bytes.resize(static_cast<size_t>(size));
  ++file_cuts;
  return 0;
}

int ScriptedDevice::file_close(int handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= handles_.size() || !handles_[handle].open)
    return IO_INVALID_HANDLE;
  // The handle is closed even when the close chosen to fail reports an error.
  handles_[handle].open = false;
  const int index = file_closes++;
  if (index == fail_close_at && fail_close_result != 0) return fail_close_result;
  return 0;
}

void ScriptedDevice::take_terminal() {
  taken = true;
  // Setup bytes go straight into output, outside write_out and its write count.
  output.append(terminal_setup_bytes(cp437_mode()));
}

void ScriptedDevice::release_terminal() {
  released = true;
  if (gone_) return;
  // released_with keeps the restore bytes so a test can look for them at the end of output.
  released_with = terminal_restore_bytes(cp437_mode());
  output.append(released_with);
}

void ScriptedDevice::on_present(const TextScreen& cells, int cursor_x, int cursor_y,
                                TextAttribute attr) {
  // last always holds the latest frame, with the clock time it was shown. history grows only when
  // keep_history is set.
  last = Snapshot{now, cells, cursor_x, cursor_y, attr};
  if (keep_history) history.push_back(last);
}

}  // namespace vorla
