// Small helpers shared by the end-to-end tests: looking at the cells the
// terminal shows, the menu, whole screens, typed answers and the files the
// program leaves in its working directory. The waiting ones take any
// session that shows a screen and takes keys: the program in a
// pseudo-terminal, or a telnet caller.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "console/screen.h"
#include "e2e/vterm_harness.h"
#include "images/crunch.h"
#include "images/images.h"
#include "support/screen_helpers.h"

namespace vorla::e2e {

inline constexpr int BLACK = 0;
inline constexpr int BLUE = 1;
inline constexpr int GREEN = 2;
inline constexpr int LIGHT_GREY = 7;
inline constexpr int DARK_GREY = 8;
inline constexpr int LIGHT_GREEN = 10;
inline constexpr int WHITE = 15;

// The menu's entries: the row, where the entry's text starts, and the text.
struct Entry {
  int row;
  int text_column;
  std::u32string_view text;
};
inline constexpr Entry ENTRIES[3] = {
    {16, 27, U"VORLA WRITER/SUPPLIER FORM"},
    {17, 31, U"VORLA COURIER FORM"},
    {18, 26, U"VORLA DISTRIBUTION SITE FORM"},
};
inline constexpr int WRITER = 0;
inline constexpr int COURIER = 1;
inline constexpr int SITE = 2;

inline constexpr std::string_view DOWN = "\x1b[B";

// What the program sends when it gives the terminal back.
inline constexpr const char* RESTORE = "\x1b[0m\x1b[?7h\x1b[?25h";

inline std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) append_utf8(out, c);
  return out;
}

inline std::string where(int x, int y) {
  return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

// Checks that the cells from (x,y) on show text, the non-blank ones in PC
// colour fg on black; describes the first difference.
inline std::string text_mismatch(const VtermScreen& p, int x, int y, std::u32string_view text,
                                 int fg) {
  for (size_t i = 0; i < text.size(); ++i) {
    const int cx = x + static_cast<int>(i);
    const Cell c = p.cell(cx, y);
    if (c.ch != text[i])
      return where(cx, y) + " shows '" + utf8(std::u32string(1, c.ch)) + "', not '" +
             utf8(text.substr(i, 1)) + "'";
    if (text[i] == U' ') continue;  // a blank's colour cannot be seen
    if (c.pc_fg() != fg || c.pc_bg() != 0)
      return where(cx, y) + " '" + utf8(text.substr(i, 1)) + "' is in " +
             std::to_string(c.pc_fg()) + " on " + std::to_string(c.pc_bg()) + ", not " +
             std::to_string(fg) + " on 0";
    if (c.blink) return where(cx, y) + " blinks";
  }
  return "";
}

// Whether the menu shows with entry `lit` highlighted (and the cursor parked
// where it waits for a key); what differs otherwise.
inline std::string menu_mismatch(const VtermScreen& p, int lit, bool waiting = true) {
  for (int i = 0; i < 3; ++i) {
    const Entry& e = ENTRIES[i];
    const int colour = i == lit ? LIGHT_GREEN : GREEN;
    for (int x : {18, 60}) {
      std::string m = text_mismatch(p, x, e.row, U"[", LIGHT_GREEN);
      if (m.empty()) m = text_mismatch(p, x + 1, e.row, U"X", colour);
      if (m.empty()) m = text_mismatch(p, x + 2, e.row, U"]", LIGHT_GREEN);
      if (!m.empty()) return m;
    }
    std::string m = text_mismatch(p, e.text_column, e.row, e.text, colour);
    if (!m.empty()) return m;
  }
  if (waiting && p.cursor() != std::make_pair(80, 24))
    return "the cursor is at " + where(p.cursor().first, p.cursor().second);
  return "";
}

inline bool shows_menu(const VtermScreen& p, int lit) { return menu_mismatch(p, lit).empty(); }

// Waits for the menu with entry `lit` highlighted.
template <class Session>
inline void wait_for_menu(Session& p, int lit = WRITER) {
  ASSERT_TRUE(p.wait_until([&] { return shows_menu(p, lit); })) << menu_mismatch(p, lit) << "\n"
                                                                << p.screen_text();
}

// The screen as one run of cells, rows joined without breaks.
inline std::string cell_stream(const VtermScreen& p) {
  std::string out;
  for (int y = 1; y <= p.rows(); ++y) out += p.row_text(y);
  return out;
}

// The terminal's modes as the program left them are those it found.
inline void expect_modes_back(const PtyProgram& p) {
  ASSERT_TRUE(p.modes_after().has_value()) << "the terminal's modes could not be read";
  std::string why;
  EXPECT_TRUE(same_modes(p.modes_before(), *p.modes_after(), &why)) << why;
}

// ---- whole screens -------------------------------------------------------------------

// Text written at a place on the screen, as CP437 bytes.
struct Placed {
  int x;
  int y;
  std::string text;
};

// Whether the terminal's top-left 80x25 cells show `expected`: every
// character, the background of every cell, the foreground and blink of every
// cell that is not blank; the first few differences otherwise.
inline std::string screen_mismatch(const VtermScreen& p, const TextScreen& expected) {
  std::string out;
  int shown = 0;
  for (int y = 1; y <= SCREEN_ROWS && shown < 4; ++y) {
    for (int x = 1; x <= SCREEN_COLS && shown < 4; ++x) {
      const ScreenCell& want = expected[cell_index(x, y)];
      const char32_t want_ch = CP437_TO_UNICODE[want.ch];
      const Cell c = p.cell(x, y);
      std::string diff;
      if (c.ch != want_ch) {
        diff = "'" + utf8(std::u32string(1, c.ch)) + "' not '" + utf8(std::u32string(1, want_ch)) +
               "'";
      } else if (c.pc_bg() != bg_of(want.attr)) {
        diff =
            "background " + std::to_string(c.pc_bg()) + " not " + std::to_string(bg_of(want.attr));
      } else if (want_ch != U' ' &&
                 (c.pc_fg() != fg_of(want.attr) || c.blink != blink_of(want.attr))) {
        diff = "colour " + std::to_string(c.pc_fg()) + (c.blink ? " blinking" : "") + " not " +
               std::to_string(fg_of(want.attr)) + (blink_of(want.attr) ? " blinking" : "");
      }
      if (diff.empty()) continue;
      out += where(x, y) + ": " + diff + "; ";
      ++shown;
    }
  }
  return out;
}

// A form page as it first shows: the screen cleared in the menu's light
// green, the image painted over it.
inline TextScreen fresh_page(const CrunchedImage& image) {
  TextScreen s = test::blank_screen(0x0A);
  paint_image(s, image);
  return s;
}

// Writes a typed answer (CP437, one row) into an expected screen, in the
// light green of the echo.
inline void put_answer(TextScreen& s, int x, int y, std::string_view cp437) {
  for (size_t i = 0; i < cp437.size(); ++i)
    s[cell_index(x + static_cast<int>(i), y)] = {static_cast<uint8_t>(cp437[i]), 0x0A};
}

// Waits until the terminal shows `expected` whole with the cursor at (x,y).
template <class Session>
inline void wait_for_screen(Session& p, const TextScreen& expected, int x, int y) {
  ASSERT_TRUE(p.wait_until([&] {
    return p.cursor() == std::make_pair(x, y) && screen_mismatch(p, expected).empty();
  })) << screen_mismatch(p, expected)
      << " cursor " << where(p.cursor().first, p.cursor().second) << "\n"
      << p.screen_text();
}

// ---- the farewell ---------------------------------------------------------------------

inline constexpr std::u32string_view WAVE_TEXT = U"·°Smoke Your Bong°·";
inline constexpr int WAVE_X = 32;
inline constexpr int WAVE_Y = 24;
inline constexpr std::u32string_view CREDIT = U"Coded by Dravlin";
inline constexpr int CREDIT_X = 60;
inline constexpr int CREDIT_Y = 18;

// The column of the wave's one light green letter while row 24 shows the
// wave text with every other letter in dark grey; 0 otherwise. (A blank's
// colour cannot be seen: a highlight on one of the two blanks shows no lit
// letter, and gives 0 too.)
inline int wave_lit_column(const VtermScreen& p) {
  int lit = 0;
  for (size_t i = 0; i < WAVE_TEXT.size(); ++i) {
    const int x = WAVE_X + static_cast<int>(i);
    const Cell c = p.cell(x, WAVE_Y);
    if (c.ch != WAVE_TEXT[i]) return 0;
    if (WAVE_TEXT[i] == U' ') continue;
    if (c.pc_bg() != BLACK || c.blink) return 0;
    if (c.pc_fg() == LIGHT_GREEN) {
      if (lit != 0) return 0;
      lit = x;
    } else if (c.pc_fg() != DARK_GREY) {
      return 0;
    }
  }
  return lit;
}

// The colour of the credit while row 18 shows it, all of it in one colour.
inline std::optional<int> credit_colour(const VtermScreen& p) {
  const int fg = p.cell(CREDIT_X, CREDIT_Y).pc_fg();
  for (size_t i = 0; i < CREDIT.size(); ++i) {
    const Cell c = p.cell(CREDIT_X + static_cast<int>(i), CREDIT_Y);
    if (c.ch != CREDIT[i]) return std::nullopt;
    if (CREDIT[i] != U' ' && (c.pc_fg() != fg || c.pc_bg() != BLACK)) return std::nullopt;
  }
  return fg;
}

// ---- typing answers ----------------------------------------------------------------------

// Whether text (UTF-8 as shown) is echoed from (x,y) in light green, with
// the cursor right after it.
inline std::string echo_mismatch(const VtermScreen& p, int x, int y, std::u32string_view text) {
  std::string m = text_mismatch(p, x, y, text, LIGHT_GREEN);
  if (!m.empty()) return m;
  const std::pair<int, int> after{x + static_cast<int>(text.size()), y};
  if (p.cursor() != after)
    return "the cursor is at " + where(p.cursor().first, p.cursor().second) + ", not " +
           where(after.first, after.second);
  return "";
}

// Types the bytes of an answer (no Enter) at the input position (x,y) and
// waits until its echo, `shown`, is there.
template <class Session>
inline void type_and_wait_for_echo(Session& p, int x, int y, std::string_view typed,
                                   std::u32string_view shown) {
  p.send(typed);
  ASSERT_TRUE(p.wait_until([&] { return echo_mismatch(p, x, y, shown).empty(); }))
      << echo_mismatch(p, x, y, shown) << "\n"
      << p.screen_text();
}

// Presses Enter and waits until the cursor stands at (x,y): the next field.
template <class Session>
inline void enter_and_wait_for_cursor(Session& p, int x, int y) {
  p.send("\r");
  ASSERT_TRUE(p.wait_until([&] { return p.cursor() == std::make_pair(x, y); }))
      << "the cursor is at " << where(p.cursor().first, p.cursor().second) << ", not "
      << where(x, y) << "\n"
      << p.screen_text();
}

// ---- the forms -----------------------------------------------------------------------------

// A question: where its answer is typed and the label of its line in the
// answer file ("\xFE" is the small square).
struct Field {
  int x;
  int y;
  std::string_view label;
};

inline constexpr Field WRITER_FIELDS[] = {
    {20, 13, "NAME -\xFE "},      {12, 14, "HANDLE -\xFE "},    {9, 15, "AGE -\xFE"},
    {14, 16, "VOICE -\xFE"},      {16, 17, "LOCATION -\xFE"},   {14, 18, "COMPUTER -\xFE"},
    {18, 19, "AFFILS -\xFE"},     {7, 21, "BOARD REF 1 -\xFE"}, {7, 22, "BOARD REF 2 -\xFE"},
    {7, 23, "BOARD REF 3 -\xFE"}, {32, 24, "CONTRIBUTE -\xFE"},
};

// An answer: the bytes typed (UTF-8, without the Enter), what the screen
// shows of them and what the answer file holds (CP437).
struct Answer {
  std::string_view typed;
  std::u32string_view shown;
  std::string_view stored;
};

// Types answers [from, to) of a form one at a time, each after the echo of
// the one before: the answer, its echo at the field, Enter, and the cursor
// on the next field. After the form's last answer it waits for the menu.
template <class Session>
inline void answer_fields(Session& p, std::span<const Field> fields,
                          std::span<const Answer> answers, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    SCOPED_TRACE("answer " + std::to_string(i + 1));
    const Field& f = fields[i];
    if (!answers[i].typed.empty()) {
      type_and_wait_for_echo(p, f.x, f.y, answers[i].typed, answers[i].shown);
      if (testing::Test::HasFatalFailure()) return;
    }
    if (i + 1 < fields.size()) {
      enter_and_wait_for_cursor(p, fields[i + 1].x, fields[i + 1].y);
      if (testing::Test::HasFatalFailure()) return;
    } else {
      p.send("\r");
      wait_for_menu(p, WRITER);
    }
  }
}

// The writer form on screen, its file just created.
template <class Session>
inline void open_writer_form(Session& p) {
  wait_for_menu(p);
  if (testing::Test::HasFatalFailure()) return;
  p.send("\r");
  wait_for_screen(p, fresh_page(WRITER_FORM_SCREEN), 20, 13);
}

// The line the writer form's file holds once "Jo" is entered as the name.
inline const std::string NAME_LINE = "NAME -\xFE Jo\r\n";

// The writer form open with its first answer given and the second typed
// halfway: "Jo" entered, "Ha" not.
template <class Session>
inline void half_way_through_an_answer(Session& p) {
  open_writer_form(p);
  if (testing::Test::HasFatalFailure()) return;
  type_and_wait_for_echo(p, 20, 13, "Jo", U"Jo");
  if (testing::Test::HasFatalFailure()) return;
  enter_and_wait_for_cursor(p, 12, 14);
  if (testing::Test::HasFatalFailure()) return;
  type_and_wait_for_echo(p, 12, 14, "Ha", U"Ha");
}

// The answer file the form must leave: one labelled line per answer.
inline std::string expected_file(std::span<const Field> fields, std::span<const Answer> answers) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    out += fields[i].label;
    out += answers[i].stored;
    out += "\r\n";
  }
  return out;
}

// ---- the program's files ------------------------------------------------------------------

// The bytes of a file; none if it is not there.
inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a file in the program's working directory; none if it is not
// there.
inline std::optional<std::string> file_bytes(const PtyProgram& p, const std::string& name) {
  return read_file(p.dir() / name);
}

// The names of the files in the program's working directory, sorted.
inline std::vector<std::string> files_in(const PtyProgram& p) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(p.dir()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Shows bytes with the unprintable ones escaped, for failure messages.
inline std::string escaped(std::string_view bytes) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b >= 32 && b < 127 && b != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

// A piece of text a person sees at (x, y) in foreground colour fg.
struct ColouredText {
  int x;
  int y;
  std::u32string_view text;
  int fg;
};

inline void expect_coloured_text(const VtermScreen& p, std::span<const ColouredText> runs) {
  for (const ColouredText& r : runs) EXPECT_EQ(text_mismatch(p, r.x, r.y, r.text, r.fg), "");
}

// A crash signal ends the program, and the terminal has the modes it had
// before the program took it. Where a sanitizer's handler had the signal
// before, it reports and exits; else the default action ends the program.
inline void crash_and_expect_the_modes_back(PtyProgram& p, int sig) {
  p.kill(sig);
  const ExitStatus st = p.wait_exit();
  ASSERT_TRUE(st.ended);
  if (st.exited) {
    EXPECT_NE(st.code, 0);
  } else {
    EXPECT_EQ(st.signal, sig);
  }
  expect_modes_back(p);
}

// Ctrl-Z (typed alone, or among other keys): the job stops, and the
// terminal has the modes and the look it had before the program took it.
inline void suspend_and_expect_the_terminal_back(PtyProgram& p, std::string_view keys = "\x1a") {
  const size_t shown = p.output().size();
  p.send(keys);
  ASSERT_TRUE(p.wait_stopped()) << p.status().describe();
  p.pump();
  const auto stopped = p.modes_now();
  ASSERT_TRUE(stopped.has_value());
  std::string why;
  EXPECT_TRUE(same_modes(p.modes_before(), *stopped, &why)) << why;
  EXPECT_NE(p.output().find(RESTORE, shown), std::string::npos);
}

}  // namespace vorla::e2e
