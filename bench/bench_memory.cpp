// How much memory the program holds at its peak: the built program in a
// pseudo-terminal fills in the writer form, goes back to the menu, then
// leaves through the farewell; its peak resident set (VmHWM) is read from
// /proc just before it ends, during the credit. Prints the figures.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "pty_bench.h"

namespace {

using namespace vorla::bench;

// Reads everything until the program closes the terminal.
void drain(int fd) {
  char buf[8192];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return;
    if (read(fd, buf, sizeof buf) <= 0) return;
  }
}

// The kB figures of /proc/PID/status (VmHWM, VmRSS, RssAnon, ...).
std::map<std::string, long> status_kb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::map<std::string, long> out;
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || line.find(" kB") == std::string::npos) continue;
    out[line.substr(0, colon)] = std::atol(line.c_str() + colon + 1);
  }
  return out;
}

bool type(int fd, const std::string& keys) {
  return write(fd, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

}  // namespace

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : VORLA_BINARY;
  const TempDir temp;
  if (!temp.made) return 1;
  const char* dir = temp.path;
  const long bench_hwm = status_kb(getpid())["VmHWM"];
  const Child child = start(binary, dir);
  const pid_t pid = child.pid;
  const int master = child.master;
  auto fail = [pid](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 1;
  };

  std::string seen;
  if (!read_until(master, seen, "Quits")) return fail("the menu did not show");
  const auto at_menu = status_kb(pid);

  // The writer form, every answer typed and ended with Enter, then the menu again.
  const char* answers[] = {"Jonathan Carter",
                           "Nightshade",
                           "19",
                           "(555) 555-0142",
                           "Springfield, IL",
                           "386DX-33, 4 MB RAM, 120 MB disk",
                           "none yet",
                           "The Underground BBS (555) 555-0199",
                           "Pirate's Cove (555) 555-0123",
                           "Dark Side of the Moon (555) 555-0177",
                           "Utilities, docs and a weekly newsletter"};
  // Enter, then every answer typed ahead at once: keys that wait are taken
  // together and the screen is sent once for them, so the form must be on
  // screen before they come for the menu's return to be drawn anew.
  std::string keys;
  for (const char* answer : answers) keys += std::string(answer) + "\r";
  const size_t form_from = seen.size();
  if (!type(master, "\r") || !read_until(master, seen, "Real Full Name", form_from))
    return fail("the form did not show");
  const size_t menu_from = seen.find("Real Full Name", form_from);
  if (!type(master, keys) || !read_until(master, seen, "Quits", menu_from))
    return fail("the menu did not come back");
  const auto after_form = status_kb(pid);

  // ESC, a few wave passes, a key; the credit shows for 2.5 s.
  seen.clear();
  if (!type(master, "\x1b") || !read_until(master, seen, "Bong"))
    return fail("the farewell did not show");
  if (!type(master, "x") || !read_until(master, seen, "Coded by"))
    return fail("the credit did not show");
  const auto at_end = status_kb(pid);
  drain(master);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  close(master);

  std::printf("Memory of the program in a pseudo-terminal (kB, from /proc/PID/status)\n");
  std::printf("  %-34s %10s %10s %10s %10s\n", "when", "VmHWM", "VmRSS", "RssAnon", "RssFile");
  auto line = [](const char* when, std::map<std::string, long> s) {
    std::printf("  %-34s %10ld %10ld %10ld %10ld\n", when, s["VmHWM"], s["VmRSS"], s["RssAnon"],
                s["RssFile"]);
  };
  line("menu shown after start", at_menu);
  line("menu again after the writer form", after_form);
  line("credit (just before the end)", at_end);
  std::printf("  peak resident memory (VmHWM at the end): %ld kB\n", at_end.at("VmHWM"));
  std::printf("  wait4 ru_maxrss: %ld kB (also counts the forked copy of this benchmark before\n",
              usage.ru_maxrss);
  std::printf("  exec, whose own peak is %ld kB); exit status %d\n", bench_hwm,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}
