// How much processor time the program uses while it waits for a key: in the
// menu, and at a form field; and how often it was woken in that time (context
// switches: a program that blocks in the kernel until a key comes has none).
// Prints the figures; never fails on them.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "pty_bench.h"

namespace {

using namespace vorla::bench;

// Times the process gave up (voluntary) or lost (involuntary) the processor so far.
long context_switches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(in, line))
    if (line.find("ctxt_switches:") != std::string::npos)
      total += std::atol(line.c_str() + line.find(':') + 1);
  return total;
}

// Keeps the pty drained for `seconds`, so the program is never held up by output.
void idle(int fd, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char buf[4096];
      if (read(fd, buf, sizeof buf) <= 0) return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : VORLA_BINARY;
  const double seconds = 5.0;
  const TempDir temp;
  if (!temp.made) return 1;
  const char* dir = temp.path;
  const Child child = start(binary, dir);
  const pid_t pid = child.pid;
  const int master = child.master;
  std::string seen;
  if (!read_until(master, seen, "Quits")) {
    std::fprintf(stderr, "the menu did not show\n");
    return 1;
  }
  idle(master, 0.2);
  double before = cpu_seconds(pid);
  long switches = context_switches(pid);
  idle(master, seconds);
  const double menu = cpu_seconds(pid) - before;
  const long menu_wakeups = context_switches(pid) - switches;

  seen.clear();
  if (write(master, "\r", 1) != 1 || !read_until(master, seen, "Real Full Name")) {
    std::fprintf(stderr, "the form did not show\n");
    return 1;
  }
  idle(master, 0.2);
  before = cpu_seconds(pid);
  switches = context_switches(pid);
  idle(master, seconds);
  const double field = cpu_seconds(pid) - before;
  const long field_wakeups = context_switches(pid) - switches;

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::printf("CPU time of the program while it waits, from /proc/PID/schedstat\n");
  std::printf("  %-28s %12s %10s %8s\n", "", "CPU s", "target", "wakeups");
  std::printf("  %-28s %12.6f %10s %8ld  %s\n",
              ("menu, " + std::to_string(static_cast<int>(seconds)) + " s").c_str(), menu, "< 0.01",
              menu_wakeups, menu < 0.01 ? "met" : "MISSED");
  std::printf("  %-28s %12.6f %10s %8ld  %s\n",
              ("form field, " + std::to_string(static_cast<int>(seconds)) + " s").c_str(), field,
              "< 0.01", field_wakeups, field < 0.01 ? "met" : "MISSED");
  return 0;
}
