// What a paste costs: the built program in a pseudo-terminal is handed
// 10 MB of keys at the menu as fast as it takes them (printable characters,
// the menu's "P" and "H" among them; no ESC, no break, no Enter), then ESC.
// Prints the CPU time the program spent from the menu until the farewell
// shows, every pasted key taken, and the bytes it wrote meanwhile.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pty_bench.h"

namespace {

using namespace vorla::bench;

constexpr size_t PASTE_BYTES = 10 * 1000 * 1000;
constexpr double TARGET_CPU_S = 5.0;

// Printable text with the menu's own letters in it.
std::string paste_text() {
  const std::string line = "Pasted text, 0123456789 HP the quick brown fox jumps over a dog. ";
  std::string text;
  text.reserve(PASTE_BYTES);
  while (text.size() < PASTE_BYTES) text += line;
  text.resize(PASTE_BYTES);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const char* binary = argc > 1 ? argv[1] : VORLA_BINARY;
  const TempDir temp;
  if (!temp.made) return 1;
  Child child = start(binary, temp.path);
  auto fail = [&child](const char* what) {
    std::fprintf(stderr, "%s\n", what);
    stop(child);
    return 1;
  };
  std::string seen;
  if (!read_until(child.master, seen, "Quits")) return fail("the menu did not show");
  const double cpu_before = cpu_seconds(child.pid);

  const std::string text = paste_text();
  fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK);
  size_t sent = 0;
  size_t out_bytes = 0;
  const auto began = Clock::now();
  while (sent < text.size()) {
    pollfd p{child.master, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, 20000) <= 0) return fail("the program stopped taking keys");
    if ((p.revents & POLLIN) != 0) {
      char buf[8192];
      const ssize_t n = read(child.master, buf, sizeof buf);
      if (n > 0) out_bytes += static_cast<size_t>(n);
    }
    if ((p.revents & POLLOUT) != 0) {
      const size_t chunk = std::min<size_t>(4096, text.size() - sent);
      const ssize_t n = write(child.master, text.data() + sent, chunk);
      if (n > 0) sent += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return fail("the terminal closed");
    }
    if ((p.revents & (POLLHUP | POLLERR)) != 0) return fail("the terminal closed");
  }
  fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) & ~O_NONBLOCK);
  seen.clear();
  if (write(child.master, "\x1b", 1) != 1 || !read_until(child.master, seen, "Bong"))
    return fail("the farewell did not show");
  const double wall = std::chrono::duration<double>(Clock::now() - began).count();
  const double cpu = cpu_seconds(child.pid) - cpu_before;
  out_bytes += seen.size();
  stop(child);

  std::printf("A paste at the menu, in a pseudo-terminal (%s)\n", binary);
  std::printf("  keys pasted            %zu\n", text.size());
  std::printf("  CPU of the program     %.2f s (target < %.1f s: %s)\n", cpu, TARGET_CPU_S,
              cpu < TARGET_CPU_S ? "met" : "MISSED");
  std::printf("  CPU per key            %.3f us\n", cpu * 1e6 / static_cast<double>(text.size()));
  std::printf("  wall time              %.2f s\n", wall);
  std::printf("  bytes written          %zu\n", out_bytes);
  return 0;
}
