// The program behind a 2400 bit/s line: the built program in a pseudo-terminal
// (TERM=ansi-bbs, raw CP437) whose output is read at 240 bytes a second, as a
// modem or a BBS client's rate emulation lets it through. ESC from the menu,
// 20 s of the wave, a key: how long the key takes to bring the credit, and
// how much the program had queued behind the line when it was pressed. Beside
// it, in-process on a scripted device: the wave's bytes per pass and the full
// screens' bytes in both modes, with the seconds each takes on that line.
// Prints the figures; never fails on them.
//
//   bench_slow_link [BINARY]   (default: the program of this build)
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "forms/menu.h"
#include "pty_bench.h"
#include "support/scripted_device.h"

namespace {

using namespace vorla::bench;

constexpr double LINE_BYTES_PER_S = 240.0;  // 2400 bit/s, 10 bits a byte
constexpr double LINE_BUFFER = 4.0;         // bytes a line can pass in one burst
constexpr int WAVE_SECONDS = 20;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The reading end of the line: takes bytes from the pseudo-terminal no
// faster than the line carries them, and keeps when each one arrived.
class SlowLine {
 public:
  explicit SlowLine(int fd) : fd_(fd), t0_(Clock::now()), last_(t0_) {}

  std::string seen;
  std::vector<double> arrived;  // seconds since the start, per byte of `seen`

  double now() const { return seconds_since(t0_); }

  // Reads until done(seen) holds or `seconds` more have passed; false then,
  // or when the terminal closed.
  template <typename Done>
  bool read_until(Done done, double seconds) {
    const double end = now() + seconds;
    while (!done(seen)) {
      const double left = end - now();
      if (left <= 0) return false;
      const auto t = Clock::now();
      budget_ = std::min(LINE_BUFFER, budget_ + std::chrono::duration<double>(t - last_).count() *
                                                    LINE_BYTES_PER_S);
      last_ = t;
      if (budget_ < 1.0) {
        // The line is busy: sleep until it has carried the next byte.
        const double wait = std::min(left, (1.0 - budget_) / LINE_BYTES_PER_S);
        const timespec ts{0, static_cast<long>(wait * 1e9) + 1};
        nanosleep(&ts, nullptr);
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min(left, 0.05) * 1000) + 1) <= 0) continue;
      char buf[8];
      const auto want = static_cast<size_t>(std::min<double>(budget_, sizeof buf));
      const ssize_t n = read(fd_, buf, want);
      if (n <= 0) return false;
      budget_ -= static_cast<double>(n);
      seen.append(buf, static_cast<size_t>(n));
      arrived.insert(arrived.end(), static_cast<size_t>(n), now());
    }
    return true;
  }

  // Bytes the program has written that the line has not carried yet.
  int queued() const {
    int n = 0;
    return ioctl(fd_, FIONREAD, &n) == 0 ? n : -1;
  }

 private:
  int fd_;
  Clock::time_point t0_;
  Clock::time_point last_;
  double budget_ = 0;
};

// ---- in-process figures -------------------------------------------------------

// A scripted device that keeps the bytes of the screen the last key brought
// (written after the last input byte was read, up to the first wait for a
// key that blocks) and of each wave pass (from one 100 ms pause to the next).
class Counter : public vorla::ScriptedDevice {
 public:
  using ScriptedDevice::ScriptedDevice;
  size_t screen = 0;
  size_t joining = 0;          // after ESC, up to the wave's first pause
  std::vector<size_t> passes;  // each wave pass after the first

  bool write_out(const char* data, size_t n) override {
    since_read_ += n;
    since_pause_ += n;
    return ScriptedDevice::write_out(data, n);
  }
  size_t read_input(uint8_t* buf, size_t cap) override {
    const size_t ok = ScriptedDevice::read_input(buf, cap);
    if (ok > 0) {
      since_read_ = 0;
      kept_ = false;
    }
    return ok;
  }
  vorla::WaitResult wait(int timeout_ms, bool for_input) override {
    if (for_input && timeout_ms != 0 && !kept_ && since_read_ > 0) {
      screen = since_read_;
      kept_ = true;
    }
    if (timeout_ms == 100 && !for_input) {
      if (++pauses_ == 1)
        joining = since_read_;
      else
        passes.push_back(since_pause_);
      since_pause_ = 0;
    }
    return ScriptedDevice::wait(timeout_ms, for_input);
  }

 private:
  size_t since_read_ = 0;
  size_t since_pause_ = 0;
  bool kept_ = false;
  int pauses_ = 0;
};

// The full screen that typing `keys` into the menu ends on.
size_t screen_after(bool cp437, const std::string& keys) {
  Counter dev(cp437);
  dev.type(keys, 500);
  vorla::run_program(dev);
  return dev.screen;
}

struct ScreenBytes {
  const char* name;
  size_t utf8 = 0;
  size_t cp437 = 0;
};

struct Wave {
  double avg = 0;
  size_t max = 0;
  size_t joining = 0;
};

Wave farewell(bool cp437) {
  Counter dev(cp437);
  dev.esc(500).type("x", WAVE_SECONDS * 1000);
  vorla::run_program(dev);
  Wave w;
  w.joining = dev.joining;
  size_t total = 0;
  for (size_t b : dev.passes) {
    total += b;
    w.max = std::max(w.max, b);
  }
  w.avg =
      dev.passes.empty() ? 0 : static_cast<double>(total) / static_cast<double>(dev.passes.size());
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : VORLA_BINARY;
  const TempDir temp;
  if (!temp.made) return 1;

  Child c = start(binary, temp.path, "ansi-bbs");
  if (c.pid < 0) return 1;
  SlowLine line(c.master);
  // The whole menu has come when its last words have and nothing is queued.
  if (!line.read_until(
          [&](const std::string& s) {
            return s.find("Quits") != std::string::npos && line.queued() == 0;
          },
          30)) {
    std::fprintf(stderr, "the menu did not come\n");
    stop(c);
    return 1;
  }
  const double menu_s = line.now();
  if (write(c.master, "\x1b", 1) != 1) return 1;
  line.read_until([](const std::string&) { return false; }, WAVE_SECONDS);
  const int queued = line.queued();
  const size_t read_at_key = line.seen.size();
  if (write(c.master, "x", 1) != 1) return 1;
  const double key_s = line.now();
  // The credit's present starts on a cleared screen: its erase is the first
  // thing after the key that the wave never sends.
  const bool credit = line.read_until(
      [&](const std::string& s) { return s.find("\x1b[2J", read_at_key) != std::string::npos; },
      120);
  const size_t clear_at = line.seen.find("\x1b[2J", read_at_key);
  // Its first byte: the home move and the colour sent just before the erase
  // (a wave pass ends with a glyph or a move to the right).
  size_t first = clear_at;
  while (credit) {
    const size_t esc = line.seen.rfind('\x1b', first - 1);
    if (esc == std::string::npos || esc < read_at_key) break;
    const std::string seq = line.seen.substr(esc, first - esc);
    const bool csi = seq.size() >= 3 && seq[1] == '[' &&
                     seq.find_first_not_of("0123456789;", 2) == seq.size() - 1;
    if (!csi || (seq.back() != 'm' && seq != "\x1b[H")) break;
    first = esc;
    if (seq == "\x1b[H") break;
  }
  line.read_until([](const std::string& s) { return s.find("Dravlin") != std::string::npos; }, 60);
  const size_t name_at = line.seen.find("Dravlin");
  line.read_until([](const std::string&) { return false; }, 4);
  stop(c);

  std::printf("The program behind a 2400 bit/s line (240 bytes a second), TERM=ansi-bbs\n");
  std::printf("  binary: %s\n\n", binary);
  std::printf("  %-58s %8.2f s\n", "first menu on the caller's screen", menu_s);
  std::printf("  %-58s %8d bytes\n", "queued behind the line when the key came (20 s of wave)",
              queued);
  if (credit) {
    std::printf("  %-58s %8.2f s\n", "key to the credit's first byte", line.arrived[first] - key_s);
    if (name_at != std::string::npos)
      std::printf("  %-58s %8.2f s\n", "key to the credit's text", line.arrived[name_at] - key_s);
  } else {
    std::printf("  the credit did not come within 120 s of the key\n");
  }
  std::printf("  %-58s %8s\n", "  target", "< 1 s");

  const Wave wu = farewell(false);
  const Wave wc = farewell(true);
  std::printf("\nIn-process (scripted device, virtual clock)\n");
  std::printf("  %-44s %10s %10s\n", "", "UTF-8", "CP437");
  std::printf("  %-44s %10.1f %10.1f\n", "wave pass, bytes (average)", wu.avg, wc.avg);
  std::printf("  %-44s %10zu %10zu\n", "wave pass, bytes (max)", wu.max, wc.max);
  std::printf("  %-44s %10s %10s\n", "  target", "<= 30", "<= 24");
  std::printf("  %-44s %10.1f %10.1f\n", "  seconds a pass takes at 240 B/s (max)",
              static_cast<double>(wu.max) / LINE_BYTES_PER_S,
              static_cast<double>(wc.max) / LINE_BYTES_PER_S);

  ScreenBytes screens[] = {
      {"first menu"},
      {"writer form page 1"},
      {"courier form page 1"},
      {"site form page 1"},
      {"joining screen (with the wave's first colours)"},
  };
  // ('x' changes nothing in the menu: the menu is the screen last sent)
  const std::string keys[] = {"x", "\r", "\x1b[B\r", "\x1b[A\r"};
  for (int i = 0; i < 4; ++i) {
    screens[i].utf8 = screen_after(false, keys[i]);
    screens[i].cp437 = screen_after(true, keys[i]);
  }
  screens[4].utf8 = wu.joining;
  screens[4].cp437 = wc.joining;
  std::printf("\n  %-46s %8s %8s %10s\n", "full screen, bytes", "UTF-8", "CP437", "at 240 B/s");
  for (const ScreenBytes& s : screens)
    std::printf("  %-46s %8zu %8zu %9.2f s\n", s.name, s.utf8, s.cp437,
                static_cast<double>(s.cp437) / LINE_BYTES_PER_S);
  return 0;
}
