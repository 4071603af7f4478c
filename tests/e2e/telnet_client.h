// A telnet caller for the end-to-end tests: it answers the program's
// negotiation as a BBS client or a terminal's telnet would, shows what the
// program draws through libvterm, types keys and hangs up. And a server:
// the built program behind systemd-socket-activate on a loopback port, one
// copy per caller, as inetd or a systemd socket unit would run it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/vterm_screen.h"

namespace vorla::e2e {

struct TelnetClientOptions {
  // What the caller answers to TERMINAL-TYPE SEND; none: it refuses the
  // option (WONT TTYPE).
  std::optional<std::string> terminal_type = "xterm-256color";
  // Whether it tells its window size (NAWS), and which.
  bool naws = true;
  int cols = 80;
  int rows = 25;
  // Whether it answers the negotiation at all (a client that says nothing).
  bool negotiate = true;
  // Read the output as CP437 bytes (a BBS client) rather than UTF-8.
  bool cp437 = false;
};

class TelnetClient : public VtermScreen {
 public:
  // Takes a connected socket.
  TelnetClient(int fd, TelnetClientOptions options);
  ~TelnetClient();
  TelnetClient(const TelnetClient&) = delete;
  TelnetClient& operator=(const TelnetClient&) = delete;

  // Connects to 127.0.0.1:port; -1 on failure.
  static int connect_loopback(uint16_t port);

  // Types keys: every byte 255 goes out doubled, as telnet wants.
  void send(std::string_view keys);
  // Sends bytes as they are (telnet commands).
  void send_raw(std::string_view bytes);
  void interrupt();  // IAC IP
  // The caller's window changes: the view, and a new NAWS.
  void resize(int cols, int rows);
  void brk();  // IAC BRK

  // Reads what the program sends until pred holds, the connection has
  // ended, or timeout_ms passes. Never sleeps: waits in poll.
  bool wait_until(const std::function<bool()>& pred, int timeout_ms = 15000);
  bool wait_for_text(std::string_view text, int y = 0, int timeout_ms = 15000);
  // Waits until the program closes the connection.
  bool wait_closed(int timeout_ms = 15000);
  bool closed() const { return eof_; }
  // The socket, for a caller that sends without reading.
  int fd() const { return fd_; }
  void pump();

  // Hangs up: closes the connection; with reset, the peer gets a RST.
  void hang_up(bool reset = false);

  // The bytes the program sent, telnet commands removed.
  const std::string& output() const { return shown_; }
  // The telnet commands it sent, as they came.
  const std::string& commands() const { return commands_; }
  // How many times the program asked for the terminal type.
  int type_requests() const { return type_requests_; }

 private:
  void read_socket();
  void take(const uint8_t* p, size_t n);
  void option(uint8_t verb, uint8_t opt);
  void subnegotiation();
  void put(std::string_view bytes);
  void send_size();

  TelnetClientOptions options_;
  int fd_ = -1;
  bool eof_ = false;
  std::string shown_;
  std::string commands_;
  int type_requests_ = 0;
  enum class State { Data, Iac, Option, Sub, SubIac } state_ = State::Data;
  uint8_t verb_ = 0;
  std::string sub_;
  bool answered_[4][256] = {};  // per verb: the option was answered once
};

// The built program behind systemd-socket-activate on a free loopback port,
// with --telnet and the given arguments, in a fresh temporary directory
// (removed at the end). Copies still running at the end are killed.
class TelnetServer {
 public:
  explicit TelnetServer(std::vector<std::string> args = {});
  ~TelnetServer();
  TelnetServer(const TelnetServer&) = delete;
  TelnetServer& operator=(const TelnetServer&) = delete;

  uint16_t port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }

  // A new caller.
  int connect() const { return TelnetClient::connect_loopback(port_); }

  // The copies started so far, in order, and the exit codes of those that
  // ended (by pid).
  struct Copy {
    pid_t pid;
    std::optional<int> code;
  };
  const std::vector<Copy>& copies();
  // Waits until `count` copies have started.
  bool wait_started(size_t count, int timeout_ms = 15000);
  // Waits until the nth copy (from 0) has ended; its exit code.
  std::optional<int> wait_exit(size_t n, int timeout_ms = 15000);
  // Waits until the nth copy's process is gone (not yet reaped, perhaps).
  bool wait_gone(size_t n, int timeout_ms = 15000);

 private:
  bool read_log(int timeout_ms);

  std::filesystem::path dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  int log_ = -1;  // the activator's standard error
  std::string log_text_;
  size_t parsed_ = 0;  // log_text_ up to here is read
  std::vector<Copy> copies_;
};

}  // namespace vorla::e2e
