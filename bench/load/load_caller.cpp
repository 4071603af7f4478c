/*
 * Plays one telnet caller for an outside epoll loop: the loop calls on_timer() when timer() comes
 * due and on_socket() when the socket is ready, then reads phase() to see what changed. Incoming
 * bytes go through a small telnet parser in take(), which answers option negotiation and feeds the
 * rest into the VtermScreen this class is built on. look() reads that screen to move through the
 * phases: connect, first menu, then Field and Typing for each answer, back at the menu, parked,
 * and leaving through the joining screen to the end. Any phase can turn to Failed. Each typed key
 * waits in pending_ until see_echoes() finds it on screen, and that wait is the recorded
 * key-to-echo time.
 */
#include "load/load_caller.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vorla::bench {

namespace {

// The protocol's bytes, spelled out here: the caller shares no code with
// the program's own telnet.
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
// Telnet option numbers for binary, echo, suppress go-ahead, terminal type and window size.
constexpr uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_TTYPE = 24, OPT_NAWS = 31;

// A wait that takes longer than this is a failure of the caller.
constexpr auto WAIT_LIMIT = std::chrono::seconds(30);
// How long a person looks at the joining screen before the key that ends it.
constexpr auto LOOK_AT_JOINING = std::chrono::milliseconds(500);

// The menu's row that names the third form: on the menu and nowhere else.
constexpr int MENU_MARK_ROW = 18;
constexpr std::string_view MENU_MARK = "DISTRIBUTION SITE";

// Gives failure texts the phase the caller was in when it failed.
const char* phase_name(LoadCaller::Phase p) {
  switch (p) {
    case LoadCaller::Phase::NotYet:
      return "before connecting";
    case LoadCaller::Phase::Connecting:
      return "connecting";
    case LoadCaller::Phase::Menu:
      return "waiting for the first menu";
    case LoadCaller::Phase::Field:
      return "waiting for the next question";
    case LoadCaller::Phase::Typing:
      return "typing an answer";
    case LoadCaller::Phase::BackAtMenu:
      return "waiting for the menu after the form";
    case LoadCaller::Phase::Parked:
      return "at the menu";
    case LoadCaller::Phase::Leaving:
      return "waiting for the joining screen";
    case LoadCaller::Phase::Ending:
      return "waiting for the end";
    case LoadCaller::Phase::Done:
      return "done";
    case LoadCaller::Phase::Failed:
      break;
  }
  return "failed";
}

// A three-byte telnet command: IAC, then the verb, then the option.
std::string cmd(uint8_t verb, uint8_t opt) {
  return {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(opt)};
}

}  // namespace

// next_key_ starts at the arrival time, so the first timer to come due connects. limit_ starts at
// its maximum, so no deadline runs before that.
LoadCaller::LoadCaller(int id, int epoll, uint16_t port, const std::vector<Answer>& answers,
                       Clock::time_point arrival, std::chrono::milliseconds pause)
    : VtermScreen(80, 25, true),
      id_(id),
      epoll_(epoll),
      port_(port),
      answers_(answers),
      pause_(pause),
      next_key_(arrival),
      limit_(Clock::time_point::max()) {
  key_due_ = true;  // the first "key" is the connection itself
}

LoadCaller::~LoadCaller() {
  if (fd_ >= 0) close(fd_);
}

// Gives the earliest of three times: the due key, the phase deadline and the oldest unechoed key's
// 30 s deadline. The phase deadline does not count while typing, parked or not yet connected,
// because nothing is awaited then. The maximum means nothing is due, and the loop queues nothing
// for it.
Clock::time_point LoadCaller::timer() const {
  auto t = Clock::time_point::max();
  if (phase_ == Phase::Done || phase_ == Phase::Failed) return t;
  if (key_due_) t = next_key_;
  if (phase_ != Phase::Typing && phase_ != Phase::Parked && phase_ != Phase::NotYet)
    t = std::min(t, limit_);
  if (!pending_.empty()) t = std::min(t, pending_.front().sent + WAIT_LIMIT);
  return t;
}

// From the first menu, Enter is sent and the caller waits for a question. On the joining screen, a
// space is sent and it waits for the end. The deadline checks follow, and a missing echo is
// reported before a missing answer. A key still due exempts the phase deadline, since the caller
// itself has not yet acted.
void LoadCaller::on_timer(Clock::time_point now) {
  if (key_due_ && now >= next_key_) {
    key_due_ = false;
    switch (phase_) {
      case Phase::NotYet:
        connect_now(now);
        break;
      case Phase::Menu:
        send("\r");
        wait_for(Phase::Field, now);
        break;
      case Phase::Typing:
        type_next(now);
        break;
      case Phase::Leaving:
        send(" ");
        wait_for(Phase::Ending, now);
        break;
      default:
        break;
    }
  }
  if (phase_ == Phase::Done || phase_ == Phase::Failed) return;
  if (!pending_.empty() && now >= pending_.front().sent + WAIT_LIMIT) {
    fail(std::string("no echo of '") + pending_.front().ch + "'");
  } else if (now >= limit_ && phase_ != Phase::Typing && phase_ != Phase::Parked &&
             phase_ != Phase::NotYet && !key_due_) {
    fail("no answer within 30 s");
  }
}

// Connect is non-blocking, so EINPROGRESS is normal. The local port is already bound after the
// call, and copy_for() matches it against the activator's "Connection from" line. EPOLLOUT reports
// when the connection is made.
void LoadCaller::connect_now(Clock::time_point now) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return fail(std::string("socket: ") + std::strerror(errno));
  const int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port_);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS)
    return fail(std::string("connect: ") + std::strerror(errno));
  socklen_t len = sizeof addr;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    local_port_ = ntohs(addr.sin_port);
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
  ev.data.u32 = static_cast<uint32_t>(id_);
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd_, &ev) != 0)
    return fail(std::string("epoll_ctl: ") + std::strerror(errno));
  connected_at_ = now;
  wait_for(Phase::Connecting, now);
}

// While connecting, SO_ERROR tells a refused connection from one still pending. Once it is
// writable, EPOLLOUT is dropped so the writable socket stops waking the loop. The data may already
// be readable in this same call.
void LoadCaller::on_socket(uint32_t events, Clock::time_point now) {
  if (fd_ < 0) return;
  if (phase_ == Phase::Connecting) {
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) return fail(std::string("connect: ") + std::strerror(err));
    if ((events & EPOLLOUT) == 0) return;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u32 = static_cast<uint32_t>(id_);
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd_, &ev);
    wait_for(Phase::Menu, now);
  }
  if ((events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0) read_socket(now);
}

// The static buffer is shared by all callers, since one thread runs them. Reading stops at EAGAIN.
// A zero read or any other error means the connection ended: that is expected only while waiting
// for the end, and is a failure anywhere else.
void LoadCaller::read_socket(Clock::time_point now) {
  static uint8_t buf[65536];
  bool got = false;
  while (fd_ >= 0) {
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      take(buf, static_cast<size_t>(n), now);
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    // The program closed the connection (or reset it).
    if (got) look(now);
    if (phase_ == Phase::Ending) {
      phase_ = Phase::Done;
      close(fd_);
      fd_ = -1;
    } else if (phase_ != Phase::Failed) {
      fail("the program closed the connection");
    }
    return;
  }
  if (got && fd_ >= 0) look(now);
}

// A byte-level telnet parser that keeps its state in tn_ across reads. Plain bytes gather in
// data_, and IAC IAC is a literal 255. A verb from WILL to DONT (251 to 254) waits for its option.
// SB gathers a subnegotiation until IAC and another byte, and other commands are dropped. Whatever
// show() returns is sent back to the program.
void LoadCaller::take(const uint8_t* p, size_t n, Clock::time_point now) {
  // While a typed character waits for its echo, the screen is looked at
  // after every byte: what follows in the same read (the next screen after
  // an Enter) may draw over it.
  auto flush = [&] {
    if (data_.empty()) return;
    std::string reply;
    if (pending_.empty()) {
      reply = show(data_.data(), data_.size());
    } else {
      for (const char b : data_) {
        reply += show(&b, 1);
        see_echoes(now);
      }
    }
    if (!reply.empty()) send(reply);
    data_.clear();
  };
  for (size_t i = 0; i < n && fd_ >= 0; ++i) {
    const uint8_t b = p[i];
    switch (tn_) {
      case Tn::Data:
        if (b == IAC) {
          tn_ = Tn::Iac;
        } else {
          data_ += static_cast<char>(b);
        }
        break;
      case Tn::Iac:
        tn_ = Tn::Data;
        if (b == IAC) {
          data_ += static_cast<char>(b);
        } else if (b >= WILL) {
          verb_ = b;
          tn_ = Tn::Option;
        } else if (b == SB) {
          sub_.clear();
          tn_ = Tn::Sub;
        }
        break;
      case Tn::Option:
        tn_ = Tn::Data;
        flush();  // what came before the command is shown first
        option(verb_, b);
        break;
      case Tn::Sub:
        if (b == IAC) {
          tn_ = Tn::SubIac;
        } else {
          sub_ += static_cast<char>(b);
        }
        break;
      case Tn::SubIac:
        if (b == IAC) {
          sub_ += static_cast<char>(b);
          tn_ = Tn::Sub;
          break;
        }
        tn_ = Tn::Data;
        // A terminal-type subnegotiation with SEND (1) is answered with IS (0) "ansi-bbs".
        if (sub_.size() >= 2 && static_cast<uint8_t>(sub_[0]) == OPT_TTYPE && sub_[1] == 1) {
          send(std::string{static_cast<char>(IAC), static_cast<char>(SB),
                           static_cast<char>(OPT_TTYPE), 0} +
               "ansi-bbs" + std::string{static_cast<char>(IAC), static_cast<char>(SE)});
        }
        break;
    }
  }
  // Shows the data left at the end of this read.
  flush();
}

void LoadCaller::option(uint8_t verb, uint8_t opt) {
  // Each verb and option pair is answered once, so a repeated request gets no reply and no
  // negotiation loop starts. WONT and DONT get no reply.
  bool& answered = answered_[verb - WILL][opt];
  if (answered || verb == WONT || verb == DONT) return;
  answered = true;
  if (verb == WILL) {
    // Lets the program echo, suppress go-ahead and send binary, and refuses any other option it
    // offers.
    send(cmd(opt == OPT_ECHO || opt == OPT_SGA || opt == OPT_BINARY ? DO : DONT, opt));
  } else if (opt == OPT_NAWS) {
    // Window size is sent as 80 columns and 25 rows, each as two bytes with the high byte first.
    send(cmd(WILL, OPT_NAWS) + std::string{static_cast<char>(IAC), static_cast<char>(SB),
                                           static_cast<char>(OPT_NAWS), 0, 80, 0, 25,
                                           static_cast<char>(IAC), static_cast<char>(SE)});
  } else if (opt == OPT_TTYPE || opt == OPT_BINARY || opt == OPT_SGA) {
    send(cmd(WILL, opt));
  } else {
    send(cmd(WONT, opt));
  }
}

bool LoadCaller::menu_shown() const {
  return row_text(MENU_MARK_ROW).find(MENU_MARK) != std::string::npos;
}

// A typed character is echoed once it stands at its place and the cursor
// has gone past it (a blank typed over a blank moves the cursor only).
void LoadCaller::see_echoes(Clock::time_point now) {
  // Keys are matched oldest first, and the first one not yet seen stops the scan. For a key at
  // column 10 of row 5, cell (10,5) must hold it and the cursor must be at column 11 or beyond, or
  // on another row.
  if (pending_.empty()) return;
  const auto [cx, cy] = cursor();
  while (!pending_.empty()) {
    const Pending& p = pending_.front();
    if (cell(p.x, p.y).ch != static_cast<char32_t>(static_cast<unsigned char>(p.ch))) break;
    if (cy == p.y && cx <= p.x) break;
    echo_ms_.push_back(std::chrono::duration<double, std::milli>(now - p.sent).count());
    echo_sent_.push_back(p.sent);
    pending_.pop_front();
  }
}

// Decides from the screen whether the awaited screen has come. When the menu mark shows, the menu
// time is kept and Enter is scheduled after a pause. The cursor at the next answer's place means
// the question is up. The menu coming back parks the caller, unless a key is still unechoed. The
// menu gone after Escape means the joining screen is shown.
void LoadCaller::look(Clock::time_point now) {
  const auto [cx, cy] = cursor();
  switch (phase_) {
    case Phase::Menu:
      if (!key_due_ && menu_shown()) {
        menu_ms_ = std::chrono::duration<double, std::milli>(now - connected_at_).count();
        key_due_ = true;
        next_key_ = now + pause_;
      }
      break;
    case Phase::Field:
      if (cx == answers_[field_].x && cy == answers_[field_].y) {
        phase_ = Phase::Typing;
        typed_ = 0;
        key_due_ = true;
        next_key_ = now + pause_;
      }
      break;
    case Phase::BackAtMenu:
      if (menu_shown()) {
        if (!pending_.empty()) return fail("the menu came back before the echo of a key");
        phase_ = Phase::Parked;
      }
      break;
    case Phase::Leaving:
      if (!key_due_ && !menu_shown()) {
        key_due_ = true;
        next_key_ = now + LOOK_AT_JOINING;
      }
      break;
    default:
      break;
  }
}

// Keys within an answer go out on a fixed beat, whether or not the
// screen has answered the one before: a typist does not wait for the echo.
void LoadCaller::type_next(Clock::time_point now) {
  // Each key's expected place is the answer's column plus the keys already typed. next_key_
  // advances from its last value rather than from now, so one late timer does not shift the keys
  // after it. After the last key, Enter leads to the next question, or back to the menu after the
  // eleventh.
  const Answer& a = answers_[field_];
  if (typed_ < a.typed.size()) {
    const char ch = a.typed[typed_];
    send(std::string(1, ch));
    pending_.push_back({a.x + static_cast<int>(typed_), a.y, ch, now});
    ++typed_;
    key_due_ = true;
    next_key_ += pause_;
    return;
  }
  send("\r");
  ++field_;
  wait_for(field_ < answers_.size() ? Phase::Field : Phase::BackAtMenu, now);
}

void LoadCaller::leave(Clock::time_point now) {
  // Only a parked caller leaves; the loop calls this for every caller once all have settled.
  if (phase_ != Phase::Parked) return;
  send("\x1b");
  wait_for(Phase::Leaving, now);
}

void LoadCaller::wait_for(Phase phase, Clock::time_point now) {
  // A failed caller keeps its Failed phase. Any other phase change starts a fresh 30 s deadline.
  if (phase_ == Phase::Failed) return;
  phase_ = phase;
  limit_ = now + WAIT_LIMIT;
}

void LoadCaller::send(std::string_view bytes) {
  if (fd_ < 0) return;
  // MSG_NOSIGNAL makes a closed connection an error return instead of SIGPIPE. Anything short of
  // the whole write counts as a failure.
  const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n != static_cast<ssize_t>(bytes.size()))
    fail(std::string("send: ") + (n < 0 ? std::strerror(errno) : "short"));
}

void LoadCaller::fail(std::string why) {
  // Only the first reason is kept. BENCH_DEBUG prints the screen as it stood. Clearing pending_
  // and the due key stops further echoes and timers for this caller.
  if (phase_ == Phase::Failed) return;
  failure_ = why + " (" + phase_name(phase_) + ")";
  if (std::getenv("BENCH_DEBUG") != nullptr)
    std::fprintf(stderr, "caller %d: %s; its screen:\n%s", id_, failure_.c_str(),
                 screen_text().c_str());
  phase_ = Phase::Failed;
  key_due_ = false;
  pending_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace vorla::bench
