// Fifty telnet callers at once: the built program behind
// systemd-socket-activate on a loopback port (--telnet --session-dir), one
// copy per caller. Each caller says it is an ansi-bbs terminal, waits for
// the menu, opens the writer form and answers its eleven questions one key
// at a time with a pause between keys, as a person types; then leaves
// through the farewell. Prints the time from a key to its echo (median,
// 99th percentile, worst), each copy's CPU time and peak memory (read from
// /proc when every caller has finished its form), and how many answer files
// came out whole.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pty_bench.h"

namespace {

using namespace vorla::bench;
namespace fs = std::filesystem;

const int CALLERS = std::getenv("BENCH_CALLERS") ? std::atoi(std::getenv("BENCH_CALLERS")) : 50;
constexpr int KEY_PAUSE_MS = 60;  // between one key's echo and the next key

constexpr char IAC = '\xFF', SB = '\xFA', SE = '\xF0', WILL = '\xFB', WONT = '\xFC', DO = '\xFD',
               DONT = '\xFE';

// The writer form: each answer's typed text and the line it leaves.
struct Field {
  const char* typed;
  const char* line;
};
constexpr Field FIELDS[] = {
    {"Jo Example", "NAME -\xFE Jo Example"},
    {"Jox", "HANDLE -\xFE Jox"},
    {"33",
     "AGE -\xFE"
     "33"},
    {"555-0100",
     "VOICE -\xFE"
     "555-0100"},
    {"Some Town",
     "LOCATION -\xFE"
     "Some Town"},
    {"PC",
     "COMPUTER -\xFE"
     "PC"},
    {"none",
     "AFFILS -\xFE"
     "none"},
    {"Board 1",
     "BOARD REF 1 -\xFE"
     "Board 1"},
    {"Board 2",
     "BOARD REF 2 -\xFE"
     "Board 2"},
    {"Board 3",
     "BOARD REF 3 -\xFE"
     "Board 3"},
    {"texts",
     "CONTRIBUTE -\xFE"
     "texts"},
};

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// One caller: a socket, what the program sent (telnet commands removed),
// and a small telnet client that answers the negotiation.
class Caller {
 public:
  explicit Caller(uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    const int one = 1;
    if (ok_) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Caller() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }
  const std::string& seen() const { return seen_; }

  void send(const std::string& s) {
    if (!ok_ || ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(s.size()))
      ok_ = false;
  }

  // Reads until `needle` is in what came after `from`; false after 20 s.
  bool read_until(const std::string& needle, size_t from) {
    return read_until_done([&] { return seen_.find(needle, from) != std::string::npos; });
  }

  // Reads until more than `from` bytes have come; false after 20 s.
  bool read_more(size_t from) {
    return read_until_done([&] { return seen_.size() > from; });
  }

  // Reads whatever comes within ms.
  void read_for(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return;
      if (!read_once(static_cast<int>(left.count()))) return;
    }
  }

 private:
  // Reads until done() holds; false after 20 s or once the connection ends.
  template <class Done>
  bool read_until_done(Done done) {
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (ok_ && !done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      if (!read_once(static_cast<int>(left.count()))) {
        ok_ = false;
        return false;
      }
    }
    return ok_;
  }

  // Waits at most ms for bytes and takes what came; false once the
  // connection has ended.
  bool read_once(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[8192];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    take(buf, static_cast<size_t>(n));
    return true;
  }

  void take(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const char b = p[i];
      switch (state_) {
        case 0:  // data
          if (b == IAC) {
            state_ = 1;
          } else {
            seen_ += b;
          }
          break;
        case 1:  // after IAC
          if (b == IAC) {
            seen_ += b;
            state_ = 0;
          } else if (b == SB) {
            sub_.clear();
            state_ = 3;
          } else if (b == WILL || b == WONT || b == DO || b == DONT) {
            verb_ = b;
            state_ = 2;
          } else {
            state_ = 0;
          }
          break;
        case 2:  // the option
          answer(verb_, static_cast<uint8_t>(b));
          state_ = 0;
          break;
        case 3:  // subnegotiation
          if (b == IAC) {
            state_ = 4;
          } else {
            sub_ += b;
          }
          break;
        case 4:
          if (b == SE) {
            if (sub_.size() >= 2 && sub_[0] == 24 && sub_[1] == 1)
              send(std::string{IAC, SB, 24, 0} + "ansi-bbs" + std::string{IAC, SE});
            state_ = 0;
          } else {
            sub_ += b;
            state_ = 3;
          }
          break;
      }
    }
  }
  void answer(char verb, uint8_t opt) {
    const auto o = static_cast<char>(opt);
    if (verb == DO && opt == 31) {
      send(std::string{IAC, WILL, 31, IAC, SB, 31, 0, 80, 0, 25, IAC, SE});
    } else if (verb == DO && opt == 24) {
      send(std::string{IAC, WILL, 24});
    } else if (verb == DO) {
      send(std::string{IAC, opt == 0 || opt == 3 ? WILL : WONT, o});
    } else if (verb == WILL) {
      send(std::string{IAC, opt <= 3 ? DO : DONT, o});
    }
  }

  int fd_ = -1;
  bool ok_ = false;
  std::string seen_;
  int state_ = 0;
  char verb_ = 0;
  std::string sub_;
};

// The program behind systemd-socket-activate; the pids of its copies from
// the activator's log ("Spawned ... as PID n.").
struct Activator {
  pid_t pid = -1;
  int log = -1;
  uint16_t port = 0;
  std::string text;

  bool start(const char* binary, const std::string& dir) {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return false;
    close(probe);
    port = ntohs(addr.sin_port);
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(p[1], STDERR_FILENO);
      if (chdir(dir.c_str()) != 0) _exit(126);
      execlp("systemd-socket-activate", "systemd-socket-activate", "--inetd", "-a", "-l",
             listen.c_str(), binary, "--telnet", "--session-dir", ".", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(p[1]);
    log = p[0];
    return read_log_until("Listening on", 10000);
  }
  bool read_log_until(const char* what, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (text.find(what) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0) return false;
      pollfd pf{log, POLLIN, 0};
      if (poll(&pf, 1, static_cast<int>(left.count())) <= 0) return false;
      char buf[4096];
      const ssize_t n = read(log, buf, sizeof buf);
      if (n <= 0) return false;
      text.append(buf, static_cast<size_t>(n));
    }
    return true;
  }
  std::vector<pid_t> copies() {
    for (;;) {  // whatever is there now
      pollfd pf{log, POLLIN, 0};
      if (poll(&pf, 1, 0) <= 0) break;
      char buf[4096];
      const ssize_t n = read(log, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
    std::vector<pid_t> pids;
    for (size_t at = 0; (at = text.find(" as PID ", at)) != std::string::npos; at += 8)
      pids.push_back(static_cast<pid_t>(std::atol(text.c_str() + at + 8)));
    return pids;
  }
  ~Activator() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    if (log >= 0) close(log);
  }
};

long status_kb(pid_t pid, const char* field, const char* file = "status") {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field) + 1);
  return -1;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

int main() {
  if (system("command -v systemd-socket-activate >/dev/null 2>&1") != 0) {
    std::printf("Telnet load: systemd-socket-activate is missing (Debian package systemd)\n");
    return 0;
  }
  TempDir dir;
  Activator server;
  if (!dir.made || !server.start(VORLA_BINARY, dir.path)) {
    std::fprintf(stderr, "the server did not start\n");
    return 1;
  }

  std::mutex m;
  std::condition_variable cv;
  int finished_forms = 0;
  bool measured = false;
  std::vector<double> echo_ms;
  std::atomic<int> failures{0};

  auto caller = [&](int who) {
    Caller c(server.port);
    std::vector<double> mine;
    bool ok = c.ok() && c.read_until("VORLA DISTRIBUTION SITE FORM", 0);
    if (ok) {
      const size_t before = c.seen().size();
      c.send("\r");
      ok = c.read_until("SUPPLIER FORM", before);
      c.read_for(50);  // the rest of the form's screen
    }
    for (const Field& f : FIELDS) {
      for (const char* k = f.typed; ok && *k != '\0'; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(KEY_PAUSE_MS));
        const size_t before = c.seen().size();
        const auto t0 = Clock::now();
        c.send(std::string(1, *k));
        // The echo: the screen's answer to the key (a blank typed over a
        // blank moves the cursor only).
        ok = c.read_more(before);
        mine.push_back(ms_between(t0, Clock::now()));
        if (!ok && std::getenv("BENCH_DEBUG") != nullptr)
          std::fprintf(stderr, "no echo of '%c': %s\n", *k, c.seen().substr(before).c_str());
      }
      if (!ok) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(KEY_PAUSE_MS));
      const size_t before = c.seen().size();
      c.send("\r");
      if (&f == &FIELDS[std::size(FIELDS) - 1]) {
        ok = c.read_until("VORLA DISTRIBUTION SITE FORM", before);
      } else {
        c.read_for(KEY_PAUSE_MS);
      }
    }
    if (!ok) {
      ++failures;
      std::fprintf(stderr, "caller %d failed\n", who);
    }
    {
      std::unique_lock<std::mutex> lock(m);
      echo_ms.insert(echo_ms.end(), mine.begin(), mine.end());
      ++finished_forms;
      cv.notify_all();
      cv.wait(lock, [&] { return measured; });
    }
    // Leave: ESC, the wave, a key.
    if (ok) {
      c.send("\x1b");
      c.read_for(1000);
      c.send(" ");
      c.read_for(5000);  // until the program closes the connection
    }
  };

  const auto t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < CALLERS; ++i) threads.emplace_back(caller, i);
  std::vector<double> cpu_ms;
  std::vector<long> hwm_kb, anon_kb, pss_kb;
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return finished_forms == CALLERS; });
    for (pid_t pid : server.copies()) {
      cpu_ms.push_back(cpu_seconds(pid) * 1e3);
      hwm_kb.push_back(status_kb(pid, "VmHWM:"));
      anon_kb.push_back(status_kb(pid, "RssAnon:"));
      pss_kb.push_back(status_kb(pid, "Pss:", "smaps_rollup"));
    }
    measured = true;
    cv.notify_all();
  }
  for (auto& t : threads) t.join();
  const double wall_s = ms_between(t0, Clock::now()) / 1e3;

  // Every copy has its own directory with one answer file.
  std::string want;
  for (const Field& f : FIELDS) want += std::string(f.line) + "\r\n";
  int whole = 0, dirs = 0;
  for (const auto& e : fs::directory_iterator(dir.path)) {
    if (!e.is_directory()) continue;
    ++dirs;
    std::ifstream in(e.path() / "VORLA-W.APP", std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (got == want) ++whole;
  }
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir.path, ec)) fs::remove_all(e.path(), ec);

  auto mb = [](const std::vector<long>& kb) {
    std::vector<double> out;
    for (long k : kb) out.push_back(static_cast<double>(k) / 1024.0);
    return out;
  };
  const std::vector<double> hwm_mb = mb(hwm_kb), anon_mb = mb(anon_kb), pss_mb = mb(pss_kb);
  std::printf("Telnet load: %d callers at once through systemd-socket-activate, writer form,\n",
              CALLERS);
  std::printf("  %d ms between keys, ansi-bbs (raw CP437); %.1f s wall\n", KEY_PAUSE_MS, wall_s);
  std::printf("  %-40s %8s %8s %8s\n", "", "median", "p99", "max");
  std::printf("  %-40s %8.2f %8.2f %8.2f  (%zu keys)\n", "key to echo, ms (wall)",
              percentile(echo_ms, 0.5), percentile(echo_ms, 0.99), percentile(echo_ms, 1.0),
              echo_ms.size());
  std::printf("  %-40s %8.1f %8.1f %8.1f  (%zu copies)\n", "CPU per copy over the form, ms",
              percentile(cpu_ms, 0.5), percentile(cpu_ms, 0.99), percentile(cpu_ms, 1.0),
              cpu_ms.size());
  std::printf("  %-40s %8.2f %8.2f %8.2f\n", "peak resident per copy (VmHWM), MB",
              percentile(hwm_mb, 0.5), percentile(hwm_mb, 0.99), percentile(hwm_mb, 1.0));
  std::printf("  %-40s %8.2f %8.2f %8.2f\n", "  of it its own (RssAnon), MB",
              percentile(anon_mb, 0.5), percentile(anon_mb, 0.99), percentile(anon_mb, 1.0));
  std::printf("  %-40s %8.2f %8.2f %8.2f\n", "  shared pages split (Pss), MB",
              percentile(pss_mb, 0.5), percentile(pss_mb, 0.99), percentile(pss_mb, 1.0));
  std::printf("  answer files whole: %d of %d (%d directories), callers failed: %d\n", whole,
              CALLERS, dirs, failures.load());
  std::printf("  all %d answer files whole: %s; p99 key to echo < 50 ms: %s\n", CALLERS,
              whole == CALLERS ? "met" : "missed",
              percentile(echo_ms, 0.99) < 50.0 ? "met" : "missed");
  std::printf("  < 3 MB per caller: by peak resident %s, by proportional share (Pss) %s\n",
              percentile(hwm_mb, 1.0) < 3.0 ? "met" : "missed",
              percentile(pss_mb, 1.0) < 3.0 ? "met" : "missed");
  return 0;
}
