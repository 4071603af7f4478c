// Hostile telnet callers against the service (the program behind
// systemd-socket-activate on a loopback port): a caller that asks for
// options and never reads the answers, types a whole form and half-closes
// in one go, breaks in the same packet as its keys, floods past the input
// cap, or breaks while its window is full.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_helpers.h"
#include "e2e/telnet_client.h"

namespace vorla::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char IAC = '\xFF';
constexpr char IP = '\xF4';

// The writer form's answers as typed ahead from the menu: Enter opens the
// form, each answer ends with Enter; `pad` Ctrl-A bytes (erase the answer,
// which is still empty) come first, so the stream has the length asked for.
const Answer FORM_ANSWERS[] = {
    {"Jo Example", U"", "Jo Example"},
    {"Jox", U"", "Jox"},
    {"42", U"", "42"},
    {"555)555-0100", U"", "555)555-0100"},
    {"Town", U"", "Town"},
    {"PC", U"", "PC"},
    {"", U"", ""},
    {"B1", U"", "B1"},
    {"B2", U"", "B2"},
    {"B3", U"", "B3"},
    {"texts", U"", "texts"},
};

std::string typed_form(size_t length = 0) {
  std::string answers;
  for (const Answer& a : FORM_ANSWERS) answers += std::string(a.typed) + "\r";
  const size_t plain = answers.size() + 1;
  const size_t pad = length > plain ? length - plain : 0;
  return "\r" + std::string(pad, '\x01') + answers;
}

std::string form_file() { return expected_file(WRITER_FIELDS, FORM_ANSWERS); }

// A raw caller: no telnet of its own, it reads only when told to.
int raw_caller(const TelnetServer& server, int rcvbuf = 0) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (rcvbuf > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(server.port());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends all of it without reading anything; false if the program stops
// taking input for 30 s.
bool send_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (r > 0) {
      done += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 || errno != EAGAIN) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 30000) <= 0) return false;
  }
  return true;
}

// Reads and forgets what the program sends until its copy ends; its code.
std::optional<int> drain_until_exit(TelnetServer& server, int fd, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[65536];
  while (Clock::now() < deadline) {
    if (const auto code = server.wait_exit(0, 20)) return code;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0 && read(fd, buf, sizeof buf) <= 0) {
      return server.wait_exit(
          0, static_cast<int>(
                 std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                     .count()));
    }
  }
  return std::nullopt;
}

// The resident memory of a process, in KiB; 0 if it cannot be read.
long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The bytes the program's end of the connection holds unsent (the kernel's
// table of TCP sockets, by the two ports); -1 if it is not found.
long unsent_bytes(uint16_t local_port, uint16_t remote_port) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  std::getline(tcp, line);
  while (std::getline(tcp, line)) {
    std::istringstream in(line);
    std::string slot, local, remote, state, queues;
    in >> slot >> local >> remote >> state >> queues;
    const auto port_of = [](const std::string& a) {
      return static_cast<uint16_t>(std::stoul(a.substr(a.find(':') + 1), nullptr, 16));
    };
    if (port_of(local) == local_port && port_of(remote) == remote_port)
      return static_cast<long>(std::stoul(queues.substr(0, queues.find(':')), nullptr, 16));
  }
  return -1;
}

uint16_t local_port_of(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// A whole form, then the end of the stream, in one read or split at the
// read size: the end comes after every key, the file is whole.
TEST(TelnetHostileE2e, AFormThenTheEndOfTheStream) {
  for (const size_t length : {4095u, 4096u, 4097u, 8192u}) {
    SCOPED_TRACE(std::to_string(length) + " bytes then FIN");
    TelnetServer server;
    const int fd = raw_caller(server);
    ASSERT_GE(fd, 0);
    const std::string stream = typed_form(length);
    ASSERT_EQ(stream.size(), length);
    ASSERT_TRUE(send_all(fd, stream));
    shutdown(fd, SHUT_WR);
    EXPECT_EQ(drain_until_exit(server, fd, 30000), 129);
    close(fd);
    const auto file = read_file(server.dir() / "VORLA-W.APP");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(escaped(*file), escaped(form_file()));
  }
}

// A break in the same packet as the keys typed before it acts after them.
TEST(TelnetHostileE2e, AFormAndABreakInOnePacket) {
  TelnetServer server;
  const int fd = raw_caller(server);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_all(fd, typed_form() + IAC + IP));
  EXPECT_EQ(drain_until_exit(server, fd, 30000), 255);
  close(fd);
  const auto file = read_file(server.dir() / "VORLA-W.APP");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(escaped(*file), escaped(form_file()));
}

// Keys past the input cap are dropped; the break behind them is not. The
// caller floods at once, while the program still waits for its terminal
// type before the first screen, so the keys pile up unread.
TEST(TelnetHostileE2e, ABreakBehindAFloodOfKeys) {
  TelnetServer server;
  const int fd = raw_caller(server);
  ASSERT_GE(fd, 0);
  const auto sent = Clock::now();
  ASSERT_TRUE(send_all(fd, std::string(66000, 'a') + "\x03"));
  EXPECT_EQ(drain_until_exit(server, fd, 2000), 255);
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
  close(fd);
}

// Waits until the program's end of the connection holds unsent bytes that
// stay the same for a while: the caller's window is full and the program
// writes nothing more.
bool output_stands_still(const TelnetServer& server, int fd) {
  const uint16_t ours = local_port_of(fd);
  long last = -2;
  int still = 0;
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  while (still < 5 && Clock::now() < give_up) {
    poll(nullptr, 0, 50);  // one look every 50 ms
    const long unsent = unsent_bytes(server.port(), ours);
    still = unsent > 0 && unsent == last ? still + 1 : 0;
    last = unsent;
  }
  return still == 5;
}

std::string option_toggles(size_t count) {
  std::string toggles;
  for (size_t i = 0; i < count; ++i) toggles += {IAC, '\xFD', 1, IAC, '\xFE', 1};
  return toggles;
}

// A break while the caller's window is full ends the copy at once, not
// after the stall time.
TEST(TelnetHostileE2e, ABreakWhileTheWindowIsFull) {
  TelnetServer server;
  const int fd = raw_caller(server, 4096);
  ASSERT_GE(fd, 0);
  TelnetClient c(dup(fd), TelnetClientOptions{});
  wait_for_menu(c);
  ASSERT_FALSE(HasFatalFailure());
  // From here on nothing is read. Replies to option requests fill the
  // window, then a new window size makes the program write a screen.
  ASSERT_TRUE(send_all(fd, option_toggles(1'000'000)));  // 6 MB
  ASSERT_TRUE(output_stands_still(server, fd)) << "the window never filled";
  ASSERT_TRUE(send_all(fd, std::string{IAC, '\xFA', 31, 0, 81, 0, 25, IAC, '\xF0'}));
  ASSERT_TRUE(output_stands_still(server, fd));
  const auto sent = Clock::now();
  ASSERT_TRUE(send_all(fd, std::string{IAC, IP}));
  const auto code = server.wait_exit(0, 5000);
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(1));
  EXPECT_EQ(code, 255);
  close(fd);
}

// A caller that toggles an option for ever and reads none of the replies:
// the copy's memory stays bounded, and the stall rule lets it go.
TEST(TelnetHostileE2e, AnOptionFloodThatNeverReads) {
  // Under AddressSanitizer freed memory is held back for a while: the
  // copy's resident memory would tell the churn, not what it keeps.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string saved = asan != nullptr ? asan : "";
  setenv("ASAN_OPTIONS", (saved + ":quarantine_size_mb=0").c_str(), 1);
  TelnetServer server;
  if (asan != nullptr) {
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  } else {
    unsetenv("ASAN_OPTIONS");
  }
  const int fd = raw_caller(server);
  ASSERT_GE(fd, 0);
  TelnetClient c(dup(fd), TelnetClientOptions{});
  wait_for_menu(c);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(server.wait_started(1));
  const pid_t pid = server.copies().at(0).pid;
  const long before = resident_kib(pid);
  const std::string toggles = option_toggles(100000);
  // From here on nothing is read.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(send_all(fd, toggles));  // 12 MB
  const long after = resident_kib(pid);
  EXPECT_LT(after - before, 8 * 1024) << before << " KiB before, " << after << " KiB after";
  // A build without the sanitizers' shadow memory stays under 8 MB outright.
  if (before < 4 * 1024) {
    EXPECT_LT(after, 8 * 1024) << after << " KiB after";
  }
  std::printf("resident memory of the copy: %ld KiB before the flood, %ld KiB after\n", before,
              after);
  EXPECT_EQ(server.wait_exit(0, 90000), 129);
  close(fd);
}

}  // namespace
}  // namespace vorla::e2e
