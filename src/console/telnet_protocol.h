// The telnet protocol (RFC 854) over a byte stream, as plain code with no
// I/O: what a caller's client sends is split into the bytes typed and the
// protocol's commands; the replies to its option requests, the program's own
// requests and its output are encoded here. The socket device does the I/O.
//
// Options (RFC 855, with the Q method of RFC 1143 so that no request is
// answered twice and nothing loops):
//   ours:   ECHO (857), SUPPRESS-GO-AHEAD (858), BINARY (856)
//   theirs: NAWS (1073), TERMINAL-TYPE (1091), BINARY, SUPPRESS-GO-AHEAD
// Every other option is refused, once per option and direction; a request
// for it after that is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/byte_terminal.h"

namespace vorla {

namespace telnet {
inline constexpr uint8_t SE = 240;
inline constexpr uint8_t NOP = 241;
inline constexpr uint8_t DM = 242;
inline constexpr uint8_t BRK = 243;
inline constexpr uint8_t IP = 244;
inline constexpr uint8_t AO = 245;
inline constexpr uint8_t AYT = 246;
inline constexpr uint8_t EC = 247;
inline constexpr uint8_t EL = 248;
inline constexpr uint8_t GA = 249;
inline constexpr uint8_t SB = 250;
inline constexpr uint8_t WILL = 251;
inline constexpr uint8_t WONT = 252;
inline constexpr uint8_t DO = 253;
inline constexpr uint8_t DONT = 254;
inline constexpr uint8_t IAC = 255;

inline constexpr uint8_t OPT_BINARY = 0;
inline constexpr uint8_t OPT_ECHO = 1;
inline constexpr uint8_t OPT_SGA = 3;
inline constexpr uint8_t OPT_TTYPE = 24;
inline constexpr uint8_t OPT_NAWS = 31;

inline constexpr uint8_t TTYPE_IS = 0;
inline constexpr uint8_t TTYPE_SEND = 1;

// A subnegotiation longer than this is dropped whole.
inline constexpr size_t MAX_SUBNEGOTIATION = 512;
}  // namespace telnet

// What one call to TelnetProtocol::receive found.
struct TelnetInput {
  std::string data;               // the bytes typed, for the key decoder
  std::string reply;              // to be sent back to the client, as they are
  bool brk = false;               // IAC IP or IAC BRK: the Ctrl-Break
  std::vector<size_t> breaks_at;  // where each break came: after so many bytes of data
  bool resized = false;           // a window size came (NAWS)
  bool typed = false;             // the terminal type came
};

class TelnetProtocol {
 public:
  enum class Mode {
    Negotiate,  // we run the connection: offer and ask the options
    Passive,    // someone else negotiated (a BBS): we send no negotiation
  };

  explicit TelnetProtocol(Mode mode);

  // What to send when the connection starts: WILL ECHO, WILL SGA, BINARY
  // both ways, DO NAWS, DO TTYPE. Empty in passive mode. Once only.
  std::string start();

  // Takes bytes as they came from the client, in any pieces.
  void receive(const uint8_t* bytes, size_t n, TelnetInput& out);
  void receive(std::string_view bytes, TelnetInput& out) {
    receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  }

  // Appends bytes for the client: 255 doubled; where BINARY output was not
  // agreed, a CR not followed by LF goes out as CR NUL.
  void encode(const char* bytes, size_t n, std::string& out) const;
  void encode(std::string_view bytes, std::string& out) const {
    encode(bytes.data(), bytes.size(), out);
  }

  // The window size from the last NAWS; 80x25 until one comes (or for a
  // dimension given as 0, which means unknown).
  TermSize window_size() const { return size_; }
  bool has_window_size() const { return have_size_; }
  // The terminal type the client reported; empty if none.
  const std::string& terminal_type() const { return type_; }
  bool has_terminal_type() const { return have_type_; }

  // Whether there is nothing more to wait for before the first screen: the
  // client has given (or refused) both its terminal type and its window
  // size. In passive mode there is never anything to wait for.
  bool settled() const;

  bool binary_output() const;

 private:
  enum class Q : uint8_t { No, Yes, WantNo, WantYes };
  enum class State : uint8_t { Data, Iac, Option, Sub, SubIac };

  void command(uint8_t cmd, TelnetInput& out);
  void option(uint8_t verb, uint8_t opt, TelnetInput& out);
  void subnegotiation(TelnetInput& out);
  void data_byte(uint8_t b, TelnetInput& out);
  static bool we_support(uint8_t opt);
  static bool they_support(uint8_t opt);
  void send(uint8_t verb, uint8_t opt, TelnetInput& out);
  void after_their_yes(uint8_t opt, TelnetInput& out);

  Mode mode_;
  bool started_ = false;
  State state_ = State::Data;
  uint8_t verb_ = 0;       // WILL/WONT/DO/DONT awaiting its option byte
  bool after_cr_ = false;  // the last data byte was CR: an LF or NUL now is part of it
  std::string sub_;        // the subnegotiation being read
  bool sub_overlong_ = false;
  Q us_[256] = {};    // our side of each option (WILL/WONT)
  Q them_[256] = {};  // their side (DO/DONT)
  bool refused_us_[256] = {};
  bool refused_them_[256] = {};
  bool asked_type_ = false;
  bool have_type_ = false;
  std::string type_;
  bool have_size_ = false;
  TermSize size_{};
};

}  // namespace vorla
