/*
 * Splits the client's bytes into typed data, breaks and option replies with a byte-at-a-time state
 * machine. Its state (state_, verb_, sub_, after_cr_) lasts between calls to receive, so a command
 * split across pieces still parses. Each option's state is kept in us_ and them_: start marks what
 * we ask as WantYes, and option settles each to Yes or No, replying only on a change.
 * Subnegotiations collect in sub_ until IAC SE, then set the window size or terminal type. encode
 * needs only whether BINARY output was agreed.
 */
#include "console/telnet_protocol.h"

#include <string>

namespace vorla {

using namespace telnet;

namespace {

// RFC 1091 puts a terminal type at 40 characters; more is not a name.
constexpr size_t MAX_TYPE_LENGTH = 64;

}  // namespace

TelnetProtocol::TelnetProtocol(Mode mode) : mode_(mode) {}

// Options we enable on our side when the client sends DO; any other gets WONT once.
bool TelnetProtocol::we_support(uint8_t opt) {
  return opt == OPT_ECHO || opt == OPT_SGA || opt == OPT_BINARY;
}

bool TelnetProtocol::they_support(uint8_t opt) {
  return opt == OPT_NAWS || opt == OPT_TTYPE || opt == OPT_BINARY || opt == OPT_SGA;
}

void TelnetProtocol::send(uint8_t verb, uint8_t opt, TelnetInput& out) {
  out.reply += static_cast<char>(IAC);
  out.reply += static_cast<char>(verb);
  out.reply += static_cast<char>(opt);
}

// Marking each option WantYes before its request lets the client's answer settle it without a
// further request going back.
std::string TelnetProtocol::start() {
  if (mode_ == Mode::Passive || started_) return {};
  started_ = true;
  TelnetInput out;
  for (uint8_t opt : {OPT_ECHO, OPT_SGA, OPT_BINARY}) {
    us_[opt] = Q::WantYes;
    send(WILL, opt, out);
  }
  for (uint8_t opt : {OPT_BINARY, OPT_NAWS, OPT_TTYPE}) {
    them_[opt] = Q::WantYes;
    send(DO, opt, out);
  }
  return out.reply;
}

bool TelnetProtocol::settled() const {
  if (mode_ == Mode::Passive) return true;
  if (!started_) return false;
  // A refusal counts as done just as a received value does, so a client answering WONT TTYPE does
  // not hold up the first screen.
  const bool type_done = have_type_ || them_[OPT_TTYPE] == Q::No;
  const bool size_done = have_size_ || them_[OPT_NAWS] == Q::No;
  return type_done && size_done;
}

bool TelnetProtocol::binary_output() const {
  return mode_ == Mode::Passive || us_[OPT_BINARY] == Q::Yes;
}

void TelnetProtocol::receive(const uint8_t* bytes, size_t n, TelnetInput& out) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    switch (state_) {
      case State::Data:
        if (b == IAC) {
          state_ = State::Iac;
        } else {
          data_byte(b, out);
        }
        break;
      case State::Iac:
        state_ = State::Data;
        command(b, out);
        break;
      case State::Option:
        state_ = State::Data;
        option(verb_, b, out);
        break;
      case State::Sub:
        if (b == IAC) {
          state_ = State::SubIac;
        } else if (sub_.size() < MAX_SUBNEGOTIATION) {
          sub_ += static_cast<char>(b);
        } else {
          sub_overlong_ = true;
        }
        break;
      case State::SubIac:
        // IAC IAC inside a subnegotiation is a literal 255 in its data.
        if (b == IAC) {
          state_ = State::Sub;
          if (sub_.size() < MAX_SUBNEGOTIATION) {
            sub_ += static_cast<char>(IAC);
          } else {
            sub_overlong_ = true;
          }
        } else if (b == SE) {
          state_ = State::Data;
          if (!sub_overlong_) subnegotiation(out);
          sub_.clear();
        } else {
          // A command inside a subnegotiation: the client lost its SE. The
          // subnegotiation is dropped and the command taken as it is.
          sub_.clear();
          state_ = State::Data;
          command(b, out);
        }
        break;
    }
  }
}

void TelnetProtocol::data_byte(uint8_t b, TelnetInput& out) {
  // CR LF and CR NUL come out as a single CR: "a\r\nb" gives "a\rb". An LF after any other byte is
  // kept.
  if (after_cr_ && (b == '\n' || b == 0)) {
    after_cr_ = false;
    return;
  }
  after_cr_ = b == '\r';
  out.data += static_cast<char>(b);
}

void TelnetProtocol::command(uint8_t cmd, TelnetInput& out) {
  switch (cmd) {
    // IAC IAC in the data stream is a typed 255. It goes through data_byte so that the CR pairing
    // state is updated.
    case IAC:
      data_byte(IAC, out);
      break;
    case WILL:
    case WONT:
    case DO:
    case DONT:
      verb_ = cmd;
      state_ = State::Option;
      break;
    case SB:
      sub_.clear();
      sub_overlong_ = false;
      state_ = State::Sub;
      break;
    case IP:
    case BRK:
      // The offset is the data length at this moment, so the caller can place the break among the
      // bytes typed in this call.
      out.breaks_at.push_back(out.data.size());
      out.brk = true;
      break;
    default:
      // NOP, DM, GA, AYT, AO, EC, EL, a stray SE, or no command at all:
      // nothing for the program.
      break;
  }
}

void TelnetProtocol::after_their_yes(uint8_t opt, TelnetInput& out) {
  // TTYPE SEND goes out once, even if the client turns TTYPE off and on again.
  if (opt == OPT_TTYPE && !asked_type_) {
    asked_type_ = true;
    const char ask[] = {static_cast<char>(IAC),       static_cast<char>(SB),
                        static_cast<char>(OPT_TTYPE), static_cast<char>(TTYPE_SEND),
                        static_cast<char>(IAC),       static_cast<char>(SE)};
    out.reply.append(ask, sizeof ask);
  }
}

void TelnetProtocol::option(uint8_t verb, uint8_t opt, TelnetInput& out) {
  // Someone else runs the negotiation: its commands are removed, nothing
  // is answered.
  if (mode_ == Mode::Passive) return;
  if (verb == WILL || verb == WONT) {
    Q& q = them_[opt];
    if (verb == WILL) {
      switch (q) {
        case Q::No:
          if (they_support(opt)) {
            q = Q::Yes;
            send(DO, opt, out);
            after_their_yes(opt, out);
          } else if (!refused_them_[opt]) {
            refused_them_[opt] = true;
            send(DONT, opt, out);
          }
          break;
        case Q::Yes:
          break;
        case Q::WantNo:  // our DONT answered by WILL: the option stays off
          q = Q::No;
          break;
        // Our own DO is being answered, so no reply is sent.
        case Q::WantYes:
          q = Q::Yes;
          after_their_yes(opt, out);
          break;
      }
    } else {
      // A WONT for an option that was on is acknowledged with DONT. In WantYes it is a refusal of
      // our DO and takes no reply.
      if (q == Q::Yes) send(DONT, opt, out);
      q = Q::No;
    }
    return;
  }
  Q& q = us_[opt];
  if (verb == DO) {
    switch (q) {
      case Q::No:
        if (we_support(opt)) {
          q = Q::Yes;
          send(WILL, opt, out);
        } else if (!refused_us_[opt]) {
          refused_us_[opt] = true;
          send(WONT, opt, out);
        }
        break;
      case Q::Yes:
        break;
      case Q::WantNo:
        q = Q::No;
        break;
      case Q::WantYes:
        q = Q::Yes;
        break;
    }
  } else {
    if (q == Q::Yes) send(WONT, opt, out);
    q = Q::No;
  }
}

void TelnetProtocol::subnegotiation(TelnetInput& out) {
  if (sub_.empty()) return;
  const auto at = [this](size_t i) { return static_cast<uint8_t>(sub_[i]); };
  const uint8_t opt = at(0);
  // Two 16-bit big-endian numbers: bytes 0 80 0 24 give 80 columns and 24 rows. A zero keeps that
  // dimension at 80 or 25.
  if (opt == OPT_NAWS && sub_.size() == 5) {
    const int cols = at(1) << 8 | at(2);
    const int rows = at(3) << 8 | at(4);
    size_.cols = cols > 0 ? cols : 80;
    size_.rows = rows > 0 ? rows : 25;
    have_size_ = true;
    out.resized = true;
  } else if (opt == OPT_TTYPE && sub_.size() >= 2 && at(1) == TTYPE_IS) {
    type_.clear();
    // Only printable ASCII without space is kept, up to MAX_TYPE_LENGTH characters. Every received
    // name replaces the one before.
    for (size_t i = 2; i < sub_.size() && type_.size() < MAX_TYPE_LENGTH; ++i) {
      const uint8_t c = at(i);
      if (c > 32 && c < 127) type_ += static_cast<char>(c);
    }
    have_type_ = true;
    out.typed = true;
  }
}

void TelnetProtocol::encode(const char* bytes, size_t n, std::string& out) const {
  const bool binary = binary_output();
  for (size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    out += c;
    if (static_cast<uint8_t>(c) == IAC) {
      out += c;
    } else if (c == '\r' && !binary && (i + 1 == n || bytes[i + 1] != '\n')) {
      out += '\0';
    }
  }
}

}  // namespace vorla
