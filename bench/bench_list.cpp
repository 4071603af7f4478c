// The sysop's --list over 10,000 session directories, as a busy service
// leaves them: the built program's wall time (text and JSON, output to
// /dev/null; 5 runs after one to warm the cache), its peak resident set, and
// the peak growth of the same listing run in-process against the answer
// files' total size, to show memory does not follow the files' size.
// Never fails on a figure.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/sysop_commands.h"
#include "forms/form.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int SESSIONS = 10000;
constexpr int RUNS = 5;

std::string answer_file(std::span<const vorla::FormField> fields, size_t answered, size_t width) {
  std::string out;
  for (size_t k = 0; k < answered; ++k) {
    out += fields[k].label;
    if (fields[k].kind == vorla::FieldKind::Number)
      out += std::to_string(k + 10);
    else
      out += std::string(width, static_cast<char>('a' + k % 26));
    out += "\r\n";
  }
  return out;
}

// Session directories one second apart: every one with a whole writer
// form, every third a whole site form with long answers, every tenth a
// courier form left after four questions.
uintmax_t make_tree(const fs::path& dir) {
  const std::string writer = answer_file(vorla::WRITER_FIELDS, 11, 20);
  const std::string site = answer_file(vorla::SITE_FIELDS, 25, 120);
  const std::string courier = answer_file(vorla::COURIER_FIELDS, 4, 20);
  uintmax_t bytes = 0;
  auto put = [&bytes](const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
    bytes += text.size();
  };
  for (int i = 0; i < SESSIONS; ++i) {
    const int t = 3 * 3600 + i;
    char name[64];
    std::snprintf(name, sizeof name, "20261213-%02d%02d%02d-%d", t / 3600 % 24, t / 60 % 60, t % 60,
                  1000 + i);
    const fs::path s = dir / name;
    fs::create_directory(s);
    put(s / "VORLA-W.APP", writer);
    if (i % 3 == 0) put(s / "Vorla-D.APP", site);
    if (i % 10 == 0) put(s / "VORLA-C.app", courier);
  }
  return bytes;
}

struct Timed {
  double seconds;
  double cpu_seconds;  // user and system: what the run cost, waiting for a processor aside
  long maxrss_kb;
  int code;
};

Timed run_program(const std::vector<std::string>& args) {
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char*> argv;
    std::vector<std::string> a = args;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto secs = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
  };
  return {std::chrono::duration<double>(Clock::now() - t0).count(),
          secs(usage.ru_utime) + secs(usage.ru_stime), usage.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return -1;
}

// Discards what is written, counting it.
class CountingBuf : public std::streambuf {
 public:
  size_t count = 0;

 protected:
  int overflow(int c) override {
    ++count;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<size_t>(n);
    return n;
  }
};

void report(const char* what, std::vector<Timed> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Timed& a, const Timed& b) { return a.seconds < b.seconds; });
  long rss = 0;
  std::vector<double> cpu;
  for (const Timed& r : runs) rss = std::max(rss, r.maxrss_kb), cpu.push_back(r.cpu_seconds);
  std::sort(cpu.begin(), cpu.end());
  std::printf(
      "  %s\n    wall: median %.3f s (min %.3f, max %.3f); CPU: median %.3f s; "
      "peak resident %ld kB; exit %d\n",
      what, runs[runs.size() / 2].seconds, runs.front().seconds, runs.back().seconds,
      cpu[cpu.size() / 2], rss, runs.front().code);
}

}  // namespace

int main() {
  char templ[] = "/tmp/vorla-bench-list-XXXXXX";
  if (mkdtemp(templ) == nullptr) return 1;
  const fs::path dir = templ;
  const auto t0 = Clock::now();
  const uintmax_t bytes = make_tree(dir);
  std::printf("--list over %d session directories (%.1f MB of answer files, made in %.1f s)\n",
              SESSIONS, static_cast<double>(bytes) / 1e6,
              std::chrono::duration<double>(Clock::now() - t0).count());

  const std::string program = VORLA_BINARY;
  for (const bool json : {false, true}) {
    std::vector<std::string> args = {program, "--list", dir.string()};
    if (json) args.push_back("--json");
    run_program(args);  // the directories into the cache
    std::vector<Timed> runs;
    for (int i = 0; i < RUNS; ++i) runs.push_back(run_program(args));
    report(json ? "built program, --list --json:" : "built program, --list:", runs);
  }
  std::printf(
      "  (peak resident includes this benchmark's own %ld kB, copied by fork before exec)\n",
      status_kb("VmHWM:"));

  // In-process: the peak reset just before, so the growth is the listing's.
  for (const bool json : {false, true}) {
    CountingBuf sink;
    std::ostream out(&sink);
    std::ostream err(&sink);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = status_kb("VmRSS:");
    const auto t1 = Clock::now();
    const int code = vorla::list_applications(dir.string(), json, out, err);
    const double s = std::chrono::duration<double>(Clock::now() - t1).count();
    std::printf("  in-process, %-5s %.3f s, %zu bytes out, peak growth %ld kB, exit %d\n",
                json ? "JSON:" : "text:", s, sink.count, status_kb("VmHWM:") - before, code);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
