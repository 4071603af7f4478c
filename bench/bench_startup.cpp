// How fast the built program answers in a pseudo-terminal: the time from
// fork/exec to the first full menu on the terminal, and from a key typed at a
// form field to its echo. Each is run 20 times; prints median, min and max of
// the wall time, and the program's own CPU time alongside (the wall time
// includes waiting for a processor on a busy machine, the CPU time does not).
// Never fails on a time.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "forms/menu.h"
#include "pty_bench.h"
#include "support/scripted_device.h"

namespace {

using namespace vorla::bench;

constexpr int RUNS = 20;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The text of terminal output without its control sequences.
std::string visible(const std::string& out) {
  std::string text;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && (static_cast<unsigned char>(out[i]) < 0x40 ||
                                static_cast<unsigned char>(out[i]) > 0x7e))
        ++i;
      continue;
    }
    text += out[i];
  }
  return text;
}

// The last bytes of the first menu screen and of the writer form's first
// page, as the program sends them in UTF-8: run in-process on a scripted
// device, they are the same bytes the real terminal gets.
struct Tails {
  std::string menu;
  std::string form;
};

// What is written before the first input byte is read (the menu, its cursor
// placed last), and after it up to the first wait for a key (the form's
// first page with its cursor).
class WriteLog : public vorla::ScriptedDevice {
 public:
  std::string before_key;
  std::string after_key;
  bool write_out(const char* data, size_t n) override {
    if (!read_any_)
      before_key.append(data, n);
    else if (!form_done_)
      after_key.append(data, n);
    return ScriptedDevice::write_out(data, n);
  }
  size_t read_input(uint8_t* buf, size_t cap) override {
    const size_t n = ScriptedDevice::read_input(buf, cap);
    read_any_ = read_any_ || n > 0;
    return n;
  }
  vorla::WaitResult wait(int timeout_ms, bool for_input) override {
    if (read_any_ && for_input && timeout_ms != 0 && !after_key.empty()) form_done_ = true;
    return ScriptedDevice::wait(timeout_ms, for_input);
  }

 private:
  bool read_any_ = false;
  bool form_done_ = false;
};

Tails screen_tails() {
  WriteLog dev;
  dev.type("\r", 500);
  vorla::run_program(dev);
  auto tail = [](const std::string& s) {
    return s.substr(s.size() - std::min<size_t>(s.size(), 24));
  };
  Tails t;
  t.menu = tail(dev.before_key);
  t.form = tail(dev.after_key);
  return t;
}

struct Summary {
  double median = 0;
  double min = 0;
  double max = 0;
};

Summary summarize(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Summary s;
  if (v.empty()) return s;
  const size_t n = v.size();
  s.median = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.min = v.front();
  s.max = v.back();
  return s;
}

void print(const char* what, const char* unit, const Summary& s) {
  std::printf("  %-44s %10.3f %10.3f %10.3f  %s\n", what, s.median, s.min, s.max, unit);
}

}  // namespace

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : VORLA_BINARY;
  const TempDir temp;
  if (!temp.made) return 1;
  const char* dir = temp.path;
  const Tails tails = screen_tails();
  if (tails.menu.empty() || tails.form.empty()) {
    std::fprintf(stderr, "could not find the screens' last bytes in-process\n");
    return 1;
  }

  // From fork/exec to the whole first menu on the terminal.
  std::vector<double> start_ms;
  std::vector<double> start_cpu_ms;
  for (int run = 0; run < RUNS; ++run) {
    const auto t0 = Clock::now();
    Child c = start(binary, dir);
    if (c.pid < 0) return 1;
    std::string seen;
    if (!read_until(c.master, seen, tails.menu)) {
      std::fprintf(stderr, "the menu did not show\n");
      stop(c);
      return 1;
    }
    start_ms.push_back(ms_since(t0));
    start_cpu_ms.push_back(cpu_seconds(c.pid) * 1e3);
    stop(c);
  }

  // From a key typed at a form field to its echo, in one run of the program.
  std::vector<double> echo_ms;
  double echo_cpu_ms = 0;
  {
    Child c = start(binary, dir);
    std::string seen;
    if (!read_until(c.master, seen, tails.menu) || write(c.master, "\r", 1) != 1 ||
        !read_until(c.master, seen, tails.form)) {
      std::fprintf(stderr, "the form did not show\n");
      stop(c);
      return 1;
    }
    const double cpu_before = cpu_seconds(c.pid);
    for (int run = 0; run < RUNS; ++run) {
      const char key = static_cast<char>('a' + run);
      seen.clear();
      const auto t0 = Clock::now();
      if (write(c.master, &key, 1) != 1) return 1;
      if (!read_until_done(c.master, seen, [key](const std::string& s) {
            return visible(s).find(key) != std::string::npos;
          })) {
        std::fprintf(stderr, "no echo of '%c'\n", key);
        stop(c);
        return 1;
      }
      echo_ms.push_back(ms_since(t0));
    }
    echo_cpu_ms = (cpu_seconds(c.pid) - cpu_before) * 1e3 / RUNS;
    stop(c);
  }

  std::printf(
      "Start-up and key echo, the program in a pseudo-terminal (80x25, TERM=xterm-256color)\n");
  std::printf("  %d runs each; wall time read with poll(), no sleeps\n\n", RUNS);
  std::printf("  %-44s %10s %10s %10s\n", "", "median", "min", "max");
  print("fork/exec to the whole first menu (wall)", "ms", summarize(start_ms));
  print("  of it the program's CPU time", "ms", summarize(start_cpu_ms));
  print("key at a form field to its echo (wall)", "ms", summarize(echo_ms));
  std::printf("  %-44s %10.3f %10s %10s  %s\n", "  program CPU per key, average", echo_cpu_ms, "",
              "", "ms");
  std::printf("\n  (the first menu counts as shown when the output holds its last bytes, the\n");
  std::printf("  key-help line's \"Quits\" and the cursor placement after it)\n");
  return 0;
}
