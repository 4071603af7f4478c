// One caller of the telnet load bench, driven by an event loop: it connects
// without blocking, answers the telnet negotiation as a BBS client does
// (ansi-bbs, 80x25), sees what the program draws through libvterm, opens
// the writer form and types its answers as a person does: a pause before
// each key, keys on a fixed beat within an answer whatever the screen does,
// and a look at the screen for the next question after each Enter. For
// every typed character it takes the time from sending it to seeing it on
// the screen at its place with the cursor past it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/vterm_screen.h"

namespace vorla::bench {

using Clock = std::chrono::steady_clock;

// One answer: where the form waits for it (column, row from 1) and what is typed.
struct Answer {
  int x = 0;
  int y = 0;
  std::string typed;
};

class LoadCaller : private e2e::VtermScreen {
 public:
  enum class Phase {
    NotYet,      // before its arrival time
    Connecting,  // the connection is being made
    Menu,        // waiting for the first menu
    Field,       // waiting for the form to ask the next question
    Typing,      // typing an answer
    BackAtMenu,  // the last Enter sent: waiting for the menu again
    Parked,      // the form answered, at the menu, until told to leave
    Leaving,     // ESC sent: waiting for the joining screen
    Ending,      // the key that ends the wave sent: waiting for the close
    Done,
    Failed,
  };

  // `epoll` gets the caller's socket with `id` as its data.
  LoadCaller(int id, int epoll, uint16_t port, const std::vector<Answer>& answers,
             Clock::time_point arrival, std::chrono::milliseconds pause);
  ~LoadCaller();
  LoadCaller(const LoadCaller&) = delete;
  LoadCaller& operator=(const LoadCaller&) = delete;

  // The socket is ready (epoll's events).
  void on_socket(uint32_t events, Clock::time_point now);
  // The time of timer() has come.
  void on_timer(Clock::time_point now);
  // When the caller next needs on_timer(): its next key or its limit of
  // waiting; Clock::time_point::max() when nothing is due.
  Clock::time_point timer() const;
  // From Parked: leave through the menu's ESC, the wave, a key.
  void leave(Clock::time_point now);

  Phase phase() const { return phase_; }
  const std::string& failure() const { return failure_; }
  uint16_t local_port() const { return local_port_; }
  // Milliseconds from each typed character to its echo.
  const std::vector<double>& echo_ms() const { return echo_ms_; }
  // When each of those characters was sent.
  const std::vector<Clock::time_point>& echo_sent() const { return echo_sent_; }
  // From the connection to the whole first menu, ms; negative before it.
  double menu_ms() const { return menu_ms_; }

 private:
  void connect_now(Clock::time_point now);
  void read_socket(Clock::time_point now);
  void take(const uint8_t* p, size_t n, Clock::time_point now);
  void see_echoes(Clock::time_point now);
  void option(uint8_t verb, uint8_t opt);
  void look(Clock::time_point now);  // the screen changed
  bool menu_shown() const;
  void send(std::string_view bytes);
  void type_next(Clock::time_point now);
  void wait_for(Phase phase, Clock::time_point now);
  void fail(std::string why);

  struct Pending {  // a typed character not yet seen
    int x, y;
    char ch;
    Clock::time_point sent;
  };

  int id_;
  int epoll_;
  uint16_t port_;
  const std::vector<Answer>& answers_;
  std::chrono::milliseconds pause_;
  int fd_ = -1;
  uint16_t local_port_ = 0;
  Phase phase_ = Phase::NotYet;
  std::string failure_;
  Clock::time_point connected_at_;
  Clock::time_point next_key_;  // the next key's time while typing or before leaving
  Clock::time_point limit_;     // a wait not over by then is a failure
  size_t field_ = 0;            // the answer being typed
  size_t typed_ = 0;            // of its characters, sent so far
  bool key_due_ = false;        // a key (or the connection) is due at next_key_
  std::deque<Pending> pending_;
  std::vector<double> echo_ms_;
  std::vector<Clock::time_point> echo_sent_;
  double menu_ms_ = -1;
  // The telnet reader.
  enum class Tn { Data, Iac, Option, Sub, SubIac } tn_ = Tn::Data;
  uint8_t verb_ = 0;
  std::string sub_;
  std::string data_;
  bool answered_[4][256] = {};
};

}  // namespace vorla::bench
