// Telnet callers at once (BENCH_CALLERS, 50 by default; `make bench-load`
// runs 200, 500 and 1000): the built program behind systemd-socket-activate
// on a loopback port (--telnet --session-dir), one copy per caller. One
// event loop (epoll, a timer, no thread per caller) plays every caller: they
// arrive spread over 10 s, each says it is an ansi-bbs terminal, waits for
// the menu, opens the writer form and types its eleven answers as a person
// does, 60 ms between keys, looking at the screen for each next question.
// Every caller stays at the menu until all have answered; then each copy's
// CPU time and memory are read from /proc, and every caller leaves through
// the farewell. Prints key to echo (the typed character seen at its place
// on the caller's screen), CPU and memory per copy, the machine's load, and
// how many answer files came out whole.
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "forms/form.h"
#include "load/activator.h"
#include "load/load_caller.h"
#include "load/proc_figures.h"
#include "support/temp_dir.h"

namespace {

using namespace vorla::bench;
using Phase = LoadCaller::Phase;
namespace fs = std::filesystem;

constexpr auto KEY_PAUSE = std::chrono::milliseconds(60);
constexpr auto ARRIVALS_OVER = std::chrono::seconds(10);
constexpr int PHASES = static_cast<int>(Phase::Failed) + 1;

// What each caller types into the writer form, question by question.
constexpr std::array<const char*, 11> TYPED = {"Jo Example", "Jox",     "33",   "555-0100",
                                               "Some Town",  "PC",      "none", "Board 1",
                                               "Board 2",    "Board 3", "texts"};

std::vector<Answer> writer_answers() {
  std::vector<Answer> out;
  for (size_t i = 0; i < TYPED.size(); ++i)
    out.push_back({vorla::WRITER_FIELDS[i].x, vorla::WRITER_FIELDS[i].y, TYPED[i]});
  return out;
}

// The answer file those answers give.
std::string writer_file() {
  std::string want;
  for (size_t i = 0; i < TYPED.size(); ++i)
    want += std::string(vorla::WRITER_FIELDS[i].label) + TYPED[i] + "\r\n";
  return want;
}

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double own_cpu_ms() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// What was read of the copies and the machine when every caller had
// answered its form.
struct Snapshot {
  std::vector<double> cpu_ms, pss_mb, anon_mb, hwm_mb;
  double load = 0;
  double busy = 0;  // the processors' busy share from the first arrival to here
  double activator_cpu_ms = 0;
  double client_cpu_ms = 0;
  double at_s = 0;
};

Snapshot snapshot(const std::vector<std::unique_ptr<LoadCaller>>& callers, const Activator& server,
                  const CpuTicks& start_ticks, Clock::time_point t0) {
  Snapshot s;
  for (const auto& c : callers) {
    if (c->phase() != Phase::Parked) continue;
    const Activator::Copy* copy = server.copy_for(c->local_port());
    if (copy == nullptr) continue;
    const double cpu = process_cpu_ms(copy->pid);
    const long pss = smaps_rollup_kb(copy->pid, "Pss:");
    if (cpu < 0 || pss < 0) continue;
    s.cpu_ms.push_back(cpu);
    s.pss_mb.push_back(static_cast<double>(pss) / 1024.0);
    s.anon_mb.push_back(static_cast<double>(status_kb(copy->pid, "RssAnon:")) / 1024.0);
    s.hwm_mb.push_back(static_cast<double>(status_kb(copy->pid, "VmHWM:")) / 1024.0);
  }
  s.load = load_average();
  s.busy = busy_share(start_ticks, machine_cpu());
  s.activator_cpu_ms = process_cpu_ms(server.pid());
  s.client_cpu_ms = own_cpu_ms();
  s.at_s = ms_between(t0, Clock::now()) / 1e3;
  return s;
}

void row(const char* what, const std::vector<double>& v, const char* fmt, const char* tail = "") {
  char line[160];
  std::snprintf(line, sizeof line, "  %-38s", what);
  std::string out = line;
  for (double p : {0.5, 0.99, 1.0}) {
    std::snprintf(line, sizeof line, fmt, quantile(v, p));
    out += line;
  }
  std::printf("%s  mean %s%s\n", out.c_str(),
              (std::snprintf(line, sizeof line, fmt, mean(v)), line), tail);
}

}  // namespace

int main() {
  int n = std::getenv("BENCH_CALLERS") ? std::atoi(std::getenv("BENCH_CALLERS")) : 50;
  if (n < 1) n = 1;
  if (system("command -v systemd-socket-activate >/dev/null 2>&1") != 0) {
    std::printf("Telnet load: systemd-socket-activate is missing (Debian package systemd)\n");
    return 0;
  }
  // A socket per caller, and a few for the loop, the log and the files.
  const long files = raise_open_files(n + 64);
  if (files < n + 64) {
    std::printf("Telnet load: only %ld open files allowed (hard limit): %ld callers\n", files,
                files - 64);
    n = static_cast<int>(files - 64);
  }

  vorla::test::TempDir dir("vorla-load");
  Activator server;
  if (!server.start(VORLA_BINARY, dir.path().string())) {
    std::fprintf(stderr, "systemd-socket-activate did not start\n");
    return 1;
  }
  const int epoll = epoll_create1(EPOLL_CLOEXEC);
  const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  const auto LOG_ID = static_cast<uint32_t>(n), TIMER_ID = static_cast<uint32_t>(n + 1);
  for (auto [fd, id] : {std::pair{server.log_fd(), LOG_ID}, std::pair{timer, TIMER_ID}}) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u32 = id;
    epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &ev);
  }

  const std::vector<Answer> answers = writer_answers();
  const double load_before = load_average();
  const CpuTicks start_ticks = machine_cpu();
  const auto t0 = Clock::now();
  std::vector<std::unique_ptr<LoadCaller>> callers;
  for (int i = 0; i < n; ++i)
    callers.push_back(std::make_unique<LoadCaller>(i, epoll, server.port(), answers,
                                                   t0 + ARRIVALS_OVER * i / n, KEY_PAUSE));

  // The callers' timers, earliest first; an entry whose time is no longer
  // its caller's is stale and skipped.
  using Entry = std::pair<Clock::time_point, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> timers;
  std::vector<Clock::time_point> queued(n, Clock::time_point::max());
  std::array<int, PHASES> in_phase{};
  in_phase[static_cast<int>(Phase::NotYet)] = n;
  int most_connected = 0, most_typing = 0;
  // Second by second from the first arrival: the most callers in the form.
  std::vector<int> typing_in_second;
  auto after = [&](int id, Phase before) {
    const LoadCaller& c = *callers[id];
    if (c.phase() != before) {
      --in_phase[static_cast<int>(before)];
      ++in_phase[static_cast<int>(c.phase())];
      auto count = [&](Phase from, Phase to) {
        int k = 0;
        for (int p = static_cast<int>(from); p <= static_cast<int>(to); ++p) k += in_phase[p];
        return k;
      };
      most_connected = std::max(most_connected, count(Phase::Connecting, Phase::Ending));
      const int typing = count(Phase::Field, Phase::BackAtMenu);
      most_typing = std::max(most_typing, typing);
      const auto second = static_cast<size_t>(ms_between(t0, Clock::now()) / 1000);
      if (second >= typing_in_second.size()) typing_in_second.resize(second + 1);
      typing_in_second[second] = std::max(typing_in_second[second], typing);
    }
    const auto t = c.timer();
    if (t != queued[id] && t != Clock::time_point::max()) timers.push({t, id});
    queued[id] = t;
  };
  for (int i = 0; i < n; ++i) after(i, Phase::NotYet);

  Snapshot snap;
  bool measured = false;
  // Every caller has come to `p`, or has failed.
  auto settled = [&](Phase p) {
    return in_phase[static_cast<int>(p)] + in_phase[static_cast<int>(Phase::Failed)] == n;
  };
  std::array<epoll_event, 256> events;
  for (;;) {
    const auto now = Clock::now();
    while (!timers.empty() && timers.top().first <= now) {
      const auto [t, id] = timers.top();
      timers.pop();
      if (t != queued[id]) continue;
      queued[id] = Clock::time_point::max();
      const Phase before = callers[id]->phase();
      callers[id]->on_timer(Clock::now());
      after(id, before);
    }
    if (!measured && settled(Phase::Parked)) {
      server.read_log();
      snap = snapshot(callers, server, start_ticks, t0);
      measured = true;
      for (int i = 0; i < n; ++i) {
        const Phase before = callers[i]->phase();
        callers[i]->leave(Clock::now());
        after(i, before);
      }
      continue;
    }
    if (settled(Phase::Done)) break;
    itimerspec when{};
    if (!timers.empty()) {
      const auto ns = timers.top().first.time_since_epoch().count();  // CLOCK_MONOTONIC
      when.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      when.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    }
    timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
    const int k = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), -1);
    for (int e = 0; e < k; ++e) {
      const uint32_t id = events[e].data.u32;
      if (id == LOG_ID) {
        server.read_log();
      } else if (id == TIMER_ID) {
        uint64_t expirations;
        if (read(timer, &expirations, sizeof expirations) < 0) continue;
      } else {
        const Phase before = callers[id]->phase();
        callers[id]->on_socket(events[e].events, Clock::now());
        after(static_cast<int>(id), before);
      }
    }
  }
  const double wall_s = ms_between(t0, Clock::now()) / 1e3;
  const double load_after = load_average();

  // The copies' ends: each logged by the activator once reaped.
  const auto log_end = Clock::now() + std::chrono::seconds(10);
  auto all_ended = [&] {
    return std::all_of(server.copies().begin(), server.copies().end(),
                       [](const Activator::Copy& c) { return c.code.has_value(); });
  };
  while (!all_ended() && Clock::now() < log_end && server.log_fd() >= 0) {
    epoll_event ev;
    epoll_wait(epoll, &ev, 1, 100);
    server.read_log();
  }
  int exit_zero = 0;
  for (const auto& c : server.copies()) exit_zero += c.code == 0;
  const size_t copies = server.copies().size();
  const std::vector<std::string> others = server.other_lines();
  server.stop();
  close(timer);
  close(epoll);

  // Every copy has its own session directory with one answer file.
  const std::string want = writer_file();
  int whole = 0, dirs = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (!e.is_directory()) continue;
    ++dirs;
    std::ifstream in(e.path() / "VORLA-W.APP", std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    whole += got == want;
  }

  std::vector<double> echo, menu;
  std::vector<std::vector<double>> echo_in_second(typing_in_second.size());
  int slow_callers = 0;
  std::map<std::string, int> failures;
  for (const auto& c : callers) {
    echo.insert(echo.end(), c->echo_ms().begin(), c->echo_ms().end());
    for (size_t k = 0; k < c->echo_ms().size(); ++k) {
      const auto second = static_cast<size_t>(ms_between(t0, c->echo_sent()[k]) / 1000);
      if (second < echo_in_second.size()) echo_in_second[second].push_back(c->echo_ms()[k]);
    }
    if (c->menu_ms() >= 0) menu.push_back(c->menu_ms());
    if (!c->echo_ms().empty() && quantile(c->echo_ms(), 1.0) >= 50) ++slow_callers;
    if (c->phase() == Phase::Failed) ++failures[c->failure()];
  }

  std::printf(
      "Telnet load: %d callers through systemd-socket-activate, writer form, ansi-bbs;\n"
      "  arrivals over %lld s, %lld ms between keys; %.1f s wall\n",
      n, static_cast<long long>(ARRIVALS_OVER.count()), static_cast<long long>(KEY_PAUSE.count()),
      wall_s);
  std::printf(
      "  machine: %d processors; load average %.2f before, %.2f when all had answered,"
      " %.2f at the end;\n  processors busy %.0f %% from the first arrival to the last"
      " answer (%.1f s)\n",
      processors(), load_before, snap.load, load_after, snap.busy * 100, snap.at_s);
  std::printf("  at once: %d connected, %d in the form\n", most_connected, most_typing);
  std::printf("  %-38s%9s%9s%9s\n", "", "median", "p99", "max");
  row("key to echo, ms (wall)", echo, "%9.2f", "");
  std::printf("  %-38s%9.2f  (%zu keys; %d callers saw an echo take 50 ms or more)\n", "  p99.9",
              quantile(echo, 0.999), echo.size(), slow_callers);
  row("connection to the whole menu, ms", menu, "%9.1f");
  row("CPU per copy, start to the menu after", snap.cpu_ms, "%9.2f");
  std::printf("  %-38s(%zu copies, read when all had answered)\n", "  the form, ms",
              snap.cpu_ms.size());
  row("proportional share (Pss) per copy, MB", snap.pss_mb, "%9.3f");
  row("own memory (RssAnon) per copy, MB", snap.anon_mb, "%9.3f");
  row("peak resident (VmHWM) per copy, MB", snap.hwm_mb, "%9.3f");
  std::printf("  CPU of the activator %.0f ms, of this client %.0f ms (%.2f ms a caller)\n",
              snap.activator_cpu_ms, snap.client_cpu_ms, snap.client_cpu_ms / n);
  const double copies_ms = mean(snap.cpu_ms) * static_cast<double>(snap.cpu_ms.size());
  std::printf(
      "  of the processors' time to the last answer: copies %.0f %%, activator and"
      " client %.0f %%\n",
      copies_ms / (snap.at_s * 10 * processors()),
      (snap.activator_cpu_ms + snap.client_cpu_ms) / (snap.at_s * 10 * processors()));
  std::printf("  answer files whole: %d of %d (%d session directories, %zu copies, %d exit 0)\n",
              whole, n, dirs, copies, exit_zero);
  for (const auto& [why, count] : failures) std::printf("  failed: %d: %s\n", count, why.c_str());
  for (size_t i = 0; i < others.size() && i < 5; ++i)
    std::printf("  activator: %s\n", others[i].c_str());
  std::printf(
      "  key to echo by the second it was typed in, with the most callers in the form:\n"
      "  %8s %8s %7s %9s %9s\n",
      "second", "in form", "keys", "median", "p99");
  for (size_t i = 0; i < echo_in_second.size(); ++i) {
    if (echo_in_second[i].empty()) continue;
    std::printf("  %8zu %8d %7zu %9.2f %9.2f\n", i, typing_in_second[i], echo_in_second[i].size(),
                quantile(echo_in_second[i], 0.5), quantile(echo_in_second[i], 0.99));
  }
  std::printf("  all %d answer files whole: %s; p99 key to echo < 50 ms: %s\n", n,
              whole == n ? "met" : "missed", quantile(echo, 0.99) < 50.0 ? "met" : "missed");
  return 0;
}
