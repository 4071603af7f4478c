// How many bytes go to the terminal, in UTF-8 and in raw CP437, for one fixed
// session run in-process on a scripted device: start, every kind of menu key,
// the three forms filled in, then ESC, the farewell with 40 wave passes and
// the credit. Every write is recorded with the virtual time and the number of
// input bytes read so far, which ties it to the key that caused it. Prints the
// figures and whether the targets are met; never fails on them.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "forms/menu.h"
#include "images/images.h"
#include "support/scripted_device.h"

#ifdef VORLA_HAVE_NCURSES
#include <curses.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#endif

namespace {

using vorla::CrunchedImage;
using vorla::ScriptedDevice;
using vorla::TextAttribute;
using vorla::TextScreen;
using vorla::WaitResult;

// One bringing-up-to-date of the terminal, and what followed it.
struct Present {
  uint64_t time_ms = 0;
  size_t reads = 0;   // input bytes read before it
  size_t offset = 0;  // where its bytes start in the output
  size_t bytes = 0;   // bytes written for it (0: nothing had changed)
  bool waited = false;
  int wait_timeout = 0;  // the first wait after it: a pause (delay) or a look for keys
  bool wait_for_input = false;
};

// A scripted device that keeps, for every write, its size, the virtual time
// and how many input bytes had been read.
class RecordingDevice : public ScriptedDevice {
 public:
  using ScriptedDevice::ScriptedDevice;

  std::vector<Present> presents;
  size_t reads = 0;
  size_t setup_bytes = 0;
  size_t restore_bytes = 0;
  size_t other_bytes = 0;  // written outside a present (the line after the end)

  bool write_out(const char* data, size_t n) override {
    const bool ok = ScriptedDevice::write_out(data, n);
    if (ok) {
      if (open_)
        presents.back().bytes += n;
      else
        other_bytes += n;
    }
    open_ = false;
    return ok;
  }
  size_t read_input(uint8_t* buf, size_t cap) override {
    open_ = false;
    const size_t n = ScriptedDevice::read_input(buf, cap);
    reads += n;
    return n;
  }
  WaitResult wait(int timeout_ms, bool for_input) override {
    open_ = false;
    if (!presents.empty() && !presents.back().waited) {
      presents.back().waited = true;
      presents.back().wait_timeout = timeout_ms;
      presents.back().wait_for_input = for_input;
    }
    return ScriptedDevice::wait(timeout_ms, for_input);
  }
  void on_present(const TextScreen& cells, int cursor_x, int cursor_y,
                  TextAttribute attr) override {
    ScriptedDevice::on_present(cells, cursor_x, cursor_y, attr);
    Present p;
    p.time_ms = now;
    p.reads = reads;
    p.offset = output.size();
    presents.push_back(p);
    open_ = true;
  }
  void take_terminal() override {
    const size_t before = output.size();
    ScriptedDevice::take_terminal();
    setup_bytes += output.size() - before;
  }
  void release_terminal() override {
    open_ = false;
    const size_t before = output.size();
    ScriptedDevice::release_terminal();
    restore_bytes += output.size() - before;
  }

 private:
  bool open_ = false;  // the last call was a present: its write belongs to it
};

// ---- the session ------------------------------------------------------------

enum class Kind {
  MenuStill,  // a menu key that changes nothing
  MenuMove,   // a menu key that moves the highlight
  OpenForm,   // Enter in the menu: the form's first page
  Char,       // a character typed into an answer
  Erase,      // Backspace in an answer
  NextField,  // Enter at the end of an answer: on to the next question
  Page2,      // Enter at the end of the 11th answer of the site form: its second page
  FormDone,   // Enter at the end of the last answer: back to the menu
  Farewell,   // ESC in the menu: joining screen, wave, credit
  WaveEnd,    // the key that ends the wave (left unread)
};

struct Key {
  std::string label;
  Kind kind;
  std::string bytes;
  uint64_t after_ms;
  std::string form;  // the form it is typed into, if any
  size_t first = 0;  // its bytes are input bytes first+1 .. last
  size_t last = 0;
};

constexpr uint64_t TYPING_MS = 150;
constexpr int WAVE_PASSES = 40;
constexpr uint64_t WAVE_PASS_MS = 100;
constexpr uint64_t ESC_ALONE_MS = 50;   // how long ESC waits for more bytes
constexpr uint64_t ESC_PAUSE_MS = 100;  // the scripted pause after ESC

class Script {
 public:
  std::vector<Key> keys;

  void add(std::string label, Kind kind, std::string bytes, uint64_t after_ms,
           std::string form = {}) {
    Key k{std::move(label), kind, std::move(bytes), after_ms, std::move(form)};
    k.first = count_;
    count_ += k.bytes.size();
    k.last = count_;
    keys.push_back(std::move(k));
  }

  // Answers typed one key at a time; "\x7f" is Backspace. The Enter after
  // answer `page2_after` (1-based) brings the second page.
  void fill(const std::string& form, const std::vector<std::string>& answers,
            size_t page2_after = 0) {
    for (size_t i = 0; i < answers.size(); ++i) {
      for (char c : answers[i]) {
        if (c == '\x7f')
          add("Backspace", Kind::Erase, "\x7f", TYPING_MS * 3, form);
        else
          add(std::string("'") + c + "'", Kind::Char, std::string(1, c), TYPING_MS, form);
      }
      Kind kind = Kind::NextField;
      if (i + 1 == answers.size())
        kind = Kind::FormDone;
      else if (i + 1 == page2_after)
        kind = Kind::Page2;
      add("Enter", kind, "\r", TYPING_MS * 4, form);
    }
  }

  void run_on(ScriptedDevice& dev) const {
    for (const Key& k : keys) {
      if (k.kind == Kind::Farewell)
        dev.esc(k.after_ms);
      else
        dev.type(k.bytes, k.after_ms);
    }
  }

 private:
  size_t count_ = 0;
};

Script make_script() {
  Script s;
  // The menu: every kind of key.
  s.add("'x' (no effect)", Kind::MenuStill, "x", 1000);
  s.add("'h' (no effect)", Kind::MenuStill, "h", 500);
  s.add("F1 (no effect)", Kind::MenuStill, "\x1bOP", 500);
  s.add("Down: writer -> courier", Kind::MenuMove, "\x1b[B", 500);
  s.add("Up: courier -> writer", Kind::MenuMove, "\x1b[A", 500);
  s.add("Up: writer -> site (wraps)", Kind::MenuMove, "\x1b[A", 500);
  s.add("Down: site -> writer (wraps)", Kind::MenuMove, "\x1b[B", 500);
  s.add("'P': writer -> courier", Kind::MenuMove, "P", 500);
  s.add("Down: courier -> site", Kind::MenuMove, "\x1b[B", 500);
  s.add("'H': site -> courier", Kind::MenuMove, "H", 500);
  s.add("Up: courier -> writer", Kind::MenuMove, "\x1b[A", 500);

  s.add("Enter: writer form", Kind::OpenForm, "\r", 500, "writer");
  s.fill("writer",
         {"Jonathan Carter", "Nightshade", "19", "(555) 555-0142", "Springfield, IL",
          "386DX-33, 4 MB RAM, 120 MB disk", "none yet", "The Underground BBS (555) 555-0199",
          "Pirate's Cove (555) 555-0123", "Dark Side of the Moon (555) 555-0177",
          "Utilities, docs and a weekly newsletter"});

  s.add("Down: writer -> courier, after a form", Kind::MenuMove, "\x1b[B", 1000);
  s.add("Enter: courier form", Kind::OpenForm, "\r", 500, "courier");
  s.fill("courier", {"Mary Jones", "Zephyr", "22", "(555) 555-0187", "Portland, OR", "3",
                     "USR HST 14.\x7f\x7f.4", "Yes, every night", "Sysop of Night Owl BBS",
                     "Sysop of the Cyber Den", "No"});

  s.add("Down: writer -> courier, after a form", Kind::MenuMove, "\x1b[B", 1000);
  s.add("Down: courier -> site, after a form", Kind::MenuMove, "\x1b[B", 500);
  s.add("Enter: site form", Kind::OpenForm, "\r", 500, "site");
  s.fill("site",
         {"Robert Lee",
          "Cipher",
          "24",
          "(555) 555-0111",
          "Austin, TX",
          "486DX2-66, 16 MB, 1.2 GB",
          "none",
          "The Vault (555) 555-0150",
          "Outer Limits (555) 555-0161",
          "Night Owl BBS (555) 555-0170",
          "The Vault",
          "4",
          "2400",
          "USR Dual Standard 16.8",
          "350",
          "40",
          "Renegade 05-11",
          "Yes",
          "No",
          "Yes",
          "Yes",
          "FidoNet, RIME",
          "Open 24 hours",
          "Four nodes, all 14.4 and up",
          "Running since 1991"},
         11);

  // ESC, then the key that ends the wave after WAVE_PASSES passes: ESC is
  // known ESC_ALONE_MS after it came, each pass lasts WAVE_PASS_MS and the key
  // is looked for after each; the key is due ESC_PAUSE_MS + after_ms after ESC.
  s.add("ESC: the farewell", Kind::Farewell, "\x1b", 1000);
  const uint64_t key_after =
      ESC_ALONE_MS + WAVE_PASS_MS * WAVE_PASSES - WAVE_PASS_MS / 2 - ESC_PAUSE_MS;
  s.add("'x' ends the wave", Kind::WaveEnd, "x", key_after);
  return s;
}

// ---- what each step cost ------------------------------------------------------

struct Stat {
  size_t n = 0;
  size_t total = 0;
  size_t max = 0;
  std::string max_label;
  void add(size_t bytes, const std::string& label = {}) {
    ++n;
    total += bytes;
    if (n == 1 || bytes > max) {
      max = bytes;
      max_label = label;
    }
  }
  double avg() const { return n == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(n); }
};

struct Row {
  std::string label;
  size_t bytes = 0;
  bool still = false;  // a menu key that should change nothing
};

// A full screen: its bytes and the crunched image it shows.
struct Screen {
  std::string label;
  std::string bytes;
  const CrunchedImage* image;
};

struct Report {
  size_t total = 0;  // everything that went to the terminal
  size_t setup = 0;
  size_t restore = 0;
  size_t other = 0;
  size_t presents = 0;
  size_t empty_presents = 0;
  double cpu_ms = 0;
  int exit_code = 0;
  std::vector<Row> menu_keys;   // every menu key in the order typed
  std::vector<Screen> screens;  // full screens: first menu, form pages, menu again, joining
  Stat chars;
  Stat erase;
  Stat next_field;
  Stat wave;
  int wave_passes = 0;  // all passes, the first included
  size_t wave_end = 0;  // the last look for a key: the cursor back to the text
  std::vector<size_t> credit;
  std::string files;                            // the answer files written, with their line counts
  std::vector<ScriptedDevice::Snapshot> shots;  // what each update showed
};

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

const CrunchedImage* form_image(const std::string& form) {
  if (form == "writer") return &vorla::WRITER_FORM_SCREEN;
  if (form == "courier") return &vorla::COURIER_FORM_SCREEN;
  return &vorla::SITE_FORM_SCREEN_1;
}

Report run_session(const Script& script, bool cp437) {
  RecordingDevice dev(cp437);
  dev.keep_history = true;
  script.run_on(dev);
  const double cpu_before = thread_cpu_ms();
  Report r;
  r.exit_code = vorla::run_program(dev);
  r.cpu_ms = thread_cpu_ms() - cpu_before;
  r.total = dev.output.size();
  r.setup = dev.setup_bytes;
  r.restore = dev.restore_bytes;
  r.other = dev.other_bytes;
  r.presents = dev.presents.size();
  r.shots = std::move(dev.history);
  for (const Present& p : dev.presents)
    if (p.bytes == 0) ++r.empty_presents;
  for (const auto& [name, text] : dev.files)
    r.files +=
        " " + name + " (" + std::to_string(std::count(text.begin(), text.end(), '\n')) + " lines)";

  // A key's presents: those made after its last byte was read and before the
  // next key's first (and any made while its own bytes were being read).
  auto presents_of = [&dev](const Key& k) {
    std::vector<const Present*> out;
    for (const Present& p : dev.presents)
      if (p.reads > k.first && p.reads <= k.last) out.push_back(&p);
    return out;
  };
  auto bytes_of = [&presents_of](const Key& k) {
    size_t n = 0;
    for (const Present* p : presents_of(k)) n += p->bytes;
    return n;
  };
  auto text_of = [&dev](const Present& p) { return dev.output.substr(p.offset, p.bytes); };
  auto all_text_of = [&](const Key& k) {
    std::string out;
    for (const Present* p : presents_of(k)) out += text_of(*p);
    return out;
  };

  std::string first_menu;
  for (const Present& p : dev.presents)
    if (p.reads == 0) first_menu += text_of(p);
  r.screens.push_back({"first menu screen", first_menu, &vorla::MENU_SCREEN});

  for (const Key& k : script.keys) {
    switch (k.kind) {
      case Kind::MenuStill:
      case Kind::MenuMove:
        r.menu_keys.push_back({k.label, bytes_of(k), k.kind == Kind::MenuStill});
        break;
      case Kind::OpenForm:
        r.screens.push_back({k.form + " form page 1", all_text_of(k), form_image(k.form)});
        break;
      case Kind::Char:
        r.chars.add(bytes_of(k), k.label + " in the " + k.form + " form");
        break;
      case Kind::Erase:
        r.erase.add(bytes_of(k));
        break;
      case Kind::NextField:
        r.next_field.add(bytes_of(k));
        break;
      case Kind::Page2:
        r.screens.push_back({k.form + " form page 2", all_text_of(k), &vorla::SITE_FORM_SCREEN_2});
        break;
      case Kind::FormDone:
        r.screens.push_back(
            {"menu again after the " + k.form + " form", all_text_of(k), &vorla::MENU_SCREEN});
        break;
      case Kind::Farewell: {
        // In order: the first pause of the wave (the joining screen with the
        // text in its first colours); then per pass a look for a key (the
        // cursor back to the text) and a pause (the new colours); after the
        // last pass a look that finds the key; then the credit's five pauses
        // of 500 ms and the last bringing-up-to-date at the end.
        std::string pending;
        bool joining_seen = false;
        for (const Present* p : presents_of(k)) {
          const bool pause = p->waited && !p->wait_for_input;
          if (pause && p->wait_timeout == static_cast<int>(WAVE_PASS_MS)) {
            ++r.wave_passes;
            if (!joining_seen) {
              joining_seen = true;
              r.screens.push_back({"joining screen (with the wave's first colours)",
                                   pending + text_of(*p), &vorla::JOINING_SCREEN});
            } else {
              r.wave.add(pending.size() + p->bytes);
            }
            pending.clear();
          } else if (pause || !p->waited) {
            // A credit step: a pause of 500 ms, or the end.
            if (r.credit.empty()) {
              r.wave_end = pending.size();
              pending.clear();
            }
            r.credit.push_back(pending.size() + p->bytes);
            pending.clear();
          } else {
            pending += text_of(*p);
          }
        }
        break;
      }
      case Kind::WaveEnd:
        break;
    }
  }
  return r;
}

// ---- printing ---------------------------------------------------------------------

// What a screen's bytes are made of: glyphs, colour changes (SGR), cursor
// moves (CUP, CUF, CUB, CUU, CUD, CR, LF, BS) and erases (ED, EL, ECH).
struct Breakdown {
  size_t glyphs = 0, glyph_bytes = 0;
  size_t blanks = 0;  // spaces among the glyphs
  size_t sgr_count = 0, sgr_bytes = 0;
  size_t move_count = 0, move_bytes = 0;
  size_t erase_count = 0, erase_bytes = 0;
};

Breakdown breakdown(const std::string& out, bool cp437) {
  Breakdown b;
  for (size_t i = 0; i < out.size(); ++i) {
    const auto ch = static_cast<unsigned char>(out[i]);
    if (ch == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
      size_t end = i + 2;
      while (end < out.size() && (static_cast<unsigned char>(out[end]) < 0x40 ||
                                  static_cast<unsigned char>(out[end]) > 0x7e))
        ++end;
      const size_t len = end - i + 1;
      const char final = end < out.size() ? out[end] : '?';
      if (final == 'm') {
        ++b.sgr_count;
        b.sgr_bytes += len;
      } else if (final == 'J' || final == 'K' || final == 'X') {
        ++b.erase_count;
        b.erase_bytes += len;
      } else {
        ++b.move_count;
        b.move_bytes += len;
      }
      i = end;
    } else if (ch == '\r' || ch == '\n' || ch == '\b') {
      ++b.move_count;
      ++b.move_bytes;
    } else {
      ++b.glyph_bytes;
      if (cp437 || (ch & 0xC0) != 0x80) ++b.glyphs;
      if (ch == ' ') ++b.blanks;
    }
  }
  return b;
}

#ifdef VORLA_HAVE_NCURSES
// The same screens through ncurses: every screen the console showed in the
// session, drawn into stdscr and refreshed (as a curses program refreshes
// before each wait), to TERM=xterm-256color in UTF-8 or TERM=ansi in raw
// mode. In raw mode each glyph is one byte; ASCII stands in for the others
// (the byte count is the same). Counts the bytes after start-up, up to and
// without endwin. ncurses may use what those terminal descriptions offer
// (insert/delete, repeat, scroll regions), which the renderer does not.
size_t curses_bytes(const std::vector<ScriptedDevice::Snapshot>& shots, bool cp437) {
  std::setlocale(LC_ALL, cp437 ? "C" : "C.UTF-8");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  FILE* out = std::tmpfile();
  FILE* in = std::fopen("/dev/null", "r");
  if (out == nullptr || in == nullptr) return 0;
  SCREEN* screen = newterm(cp437 ? "ansi" : "xterm-256color", out, in);
  if (screen == nullptr) return 0;
  typeahead(-1);
  start_color();
  constexpr int ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // A pair per foreground and background (raw mode: 8 foregrounds, bright
  // ones bold; its 64 pairs leave white on white as pair 0).
  const int fgs = cp437 ? 8 : 16;
  for (int fg = 0; fg < fgs; ++fg)
    for (int bg = 0; bg < 8; ++bg) {
      const int pair = (fg * 8 + bg + 1) % (fgs * 8);
      if (pair != 0)
        init_pair(static_cast<short>(pair), static_cast<short>(ANSI[fg & 7] + (fg & 8)),
                  static_cast<short>(ANSI[bg]));
    }
  auto written = [out] {
    std::fflush(out);
    struct stat st {};
    return fstat(fileno(out), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  };
  const size_t start = written();
  for (const ScriptedDevice::Snapshot& shot : shots) {
    for (int y = 1; y <= vorla::SCREEN_ROWS; ++y) {
      for (int x = 1; x <= vorla::SCREEN_COLS; ++x) {
        const vorla::ScreenCell c = shot.cells[vorla::cell_index(x, y)];
        const int fg = c.attr & 15;
        const int bg = (c.attr >> 4) & 7;
        const int pair = ((cp437 ? fg & 7 : fg) * 8 + bg + 1) % (fgs * 8);
        attr_t a = COLOR_PAIR(pair);
        if (cp437 && fg >= 8) a |= A_BOLD;
        if (c.attr & 0x80) a |= A_BLINK;
        const bool blank = c.ch == 0 || c.ch == ' ' || c.ch == 255;
        wchar_t glyph[2] = {L' ', 0};
        if (!blank) {
          if (!cp437)
            glyph[0] = static_cast<wchar_t>(vorla::CP437_TO_UNICODE[c.ch]);
          else
            glyph[0] = c.ch > 32 && c.ch < 127 ? c.ch : 33 + c.ch % 94;
        }
        cchar_t cc;
        setcchar(&cc, glyph, a, static_cast<short>(pair), nullptr);
        mvadd_wch(y - 1, x - 1, &cc);
      }
    }
    move(shot.y - 1, shot.x - 1);
    refresh();
  }
  const size_t total = written() - start;
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
  return total;
}
#endif

const char* verdict(bool met) { return met ? "met" : "MISSED"; }

void print_row(const std::string& label, const std::string& utf8, const std::string& cp437) {
  std::printf("  %-52s %10s %10s\n", label.c_str(), utf8.c_str(), cp437.c_str());
}

std::string num(size_t n) { return std::to_string(n); }

std::string fixed1(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string fixed2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string printable(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x1b) {
      out += "\\e";
    } else if (b < 32 || b >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

int main() {
  const Script script = make_script();
  const Report u = run_session(script, false);
  const Report c = run_session(script, true);
  const Report* both[2] = {&u, &c};

  std::printf("Bytes sent to the terminal for one fixed session (run in-process, virtual clock)\n");
  std::printf("  session: start; %zu menu keys; writer, courier and site forms filled (%zu\n",
              u.menu_keys.size(), u.chars.n);
  std::printf("  typed characters, %zu Backspaces); ESC; %d wave passes of 100 ms; the credit.\n",
              u.erase.n, u.wave_passes);

  std::printf("  exit codes: UTF-8 %d, CP437 %d; files:%s\n\n", u.exit_code, c.exit_code,
              u.files.c_str());

  print_row("step", "UTF-8", "CP437");
  print_row("----", "-----", "-----");
  print_row("taking the terminal (setup)", num(u.setup), num(c.setup));
  print_row("first menu screen", num(u.screens[0].bytes.size()), num(c.screens[0].bytes.size()));
  for (size_t i = 0; i < u.menu_keys.size(); ++i)
    print_row("menu key " + u.menu_keys[i].label, num(u.menu_keys[i].bytes),
              num(c.menu_keys[i].bytes));
  for (size_t i = 1; i < u.screens.size(); ++i)
    print_row(u.screens[i].label, num(u.screens[i].bytes.size()), num(c.screens[i].bytes.size()));
  print_row("typed character, average", fixed1(u.chars.avg()), fixed1(c.chars.avg()));
  print_row("typed character, max", num(u.chars.max), num(c.chars.max));
  print_row("Backspace, average", fixed1(u.erase.avg()), fixed1(c.erase.avg()));
  print_row("Enter at the end of an answer (next field), average", fixed1(u.next_field.avg()),
            fixed1(c.next_field.avg()));
  print_row("Enter at the end of an answer (next field), max", num(u.next_field.max),
            num(c.next_field.max));
  // The first pass goes out with the joining screen.
  print_row("wave pass 2.." + std::to_string(u.wave_passes) + ", average", fixed1(u.wave.avg()),
            fixed1(c.wave.avg()));
  print_row("wave pass, max", num(u.wave.max), num(c.wave.max));
  print_row("wave end (the look that finds the key)", num(u.wave_end), num(c.wave_end));
  for (size_t i = 0; i < u.credit.size(); ++i)
    print_row("credit step " + std::to_string(i + 1) + (i == 0 ? " (screen cleared)" : ""),
              num(u.credit[i]), num(i < c.credit.size() ? c.credit[i] : 0));
  print_row("giving the terminal back (restore)", num(u.restore), num(c.restore));
  print_row("after giving it back (line end)", num(u.other), num(c.other));
  print_row("whole session", num(u.total), num(c.total));
  print_row("screen updates (of them with no byte)",
            num(u.presents) + " (" + num(u.empty_presents) + ")",
            num(c.presents) + " (" + num(c.empty_presents) + ")");
  print_row("CPU for the whole session in-process, ms", fixed1(u.cpu_ms), fixed1(c.cpu_ms));
  std::printf("  (the largest typed character: UTF-8 %s, CP437 %s)\n", u.chars.max_label.c_str(),
              c.chars.max_label.c_str());

  std::printf("\nFull screens against their crunched images (target <= 2x)\n");
  std::printf("  %-46s %6s %8s %6s %8s %6s\n", "screen", "image", "UTF-8", "x", "CP437", "x");
  bool screens_met[2] = {true, true};
  auto screen_line = [&](const std::string& label, size_t image, size_t ub, size_t cb) {
    const double ux = static_cast<double>(ub) / static_cast<double>(image);
    const double cx = static_cast<double>(cb) / static_cast<double>(image);
    screens_met[0] = screens_met[0] && ux <= 2.0;
    screens_met[1] = screens_met[1] && cx <= 2.0;
    std::printf("  %-46s %6zu %8zu %6.2f %8zu %6.2f\n", label.c_str(), image, ub, ux, cb, cx);
  };
  for (size_t i = 0; i < u.screens.size(); ++i)
    screen_line(u.screens[i].label, u.screens[i].image->length, u.screens[i].bytes.size(),
                c.screens[i].bytes.size());

  std::printf("\nWhere the bytes of each full screen go: bytes (count)\n");
  std::printf("  %-5s %-46s %11s %7s %10s %10s %9s %7s\n", "", "screen", "glyphs", "blanks",
              "colours", "moves", "erases", "floor");
  for (int m = 0; m < 2; ++m) {
    for (const Screen& sc : both[m]->screens) {
      const Breakdown b = breakdown(sc.bytes, m == 1);
      // What the non-blank glyphs and these colour changes need at the least
      // (5 bytes a colour change), before any cursor move, against the image.
      const double floor = static_cast<double>(b.glyph_bytes - b.blanks + 5 * b.sgr_count) /
                           static_cast<double>(sc.image->length);
      std::printf("  %-5s %-46s %5zu (%3zu) %7zu %4zu (%3zu) %4zu (%3zu) %3zu (%2zu) %6.2fx\n",
                  m == 0 ? "UTF-8" : "CP437", sc.label.c_str(), b.glyph_bytes, b.glyphs, b.blanks,
                  b.sgr_bytes, b.sgr_count, b.move_bytes, b.move_count, b.erase_bytes,
                  b.erase_count, floor);
    }
  }
  std::printf(
      "  floor: (non-blank glyph bytes + 5 bytes per colour change) / image length, what\n");
  std::printf("  any encoding with these colour changes needs before a single cursor move\n");

  std::printf("\nTargets\n");
  for (int m = 0; m < 2; ++m) {
    const Report& r = *both[m];
    const char* mode = m == 0 ? "UTF-8" : "CP437";
    size_t still_max = 0;
    for (const Row& k : r.menu_keys)
      if (k.still) still_max = std::max(still_max, k.bytes);
    double worst = 0;
    for (const Screen& sc : r.screens)
      worst = std::max(
          worst, static_cast<double>(sc.bytes.size()) / static_cast<double>(sc.image->length));
    auto target = [mode](const char* what, const std::string& figure, bool met) {
      std::printf("  %-5s %-46s %8s  %s\n", mode, what, figure.c_str(), verdict(met));
    };
    target("menu key that changes nothing: 0 bytes", num(still_max), still_max == 0);
    target("typed character: <= 16 bytes (max)", num(r.chars.max), r.chars.max <= 16);
    // A pass every 100 ms fits a 2400 bit/s line (240 bytes a second) in raw mode.
    const size_t wave_most = m == 1 ? 24 : 30;
    target(m == 1 ? "wave pass: <= 24 bytes (max)" : "wave pass: <= 30 bytes (max)",
           num(r.wave.max), r.wave.max <= wave_most);
    target("full screens: <= 2x their images (worst)", fixed2(worst) + "x", screens_met[m]);
  }
#ifdef VORLA_HAVE_NCURSES
  std::printf("\nThe same screens through ncurses %s (whole session, after start-up)\n",
              NCURSES_VERSION);
  const size_t cu = curses_bytes(u.shots, false);
  const size_t cc = curses_bytes(c.shots, true);
  std::printf("  %-46s %8s %8s\n", "", "UTF-8", "CP437");
  std::printf("  %-46s %8zu %8zu\n", "ncurses (xterm-256color / ansi)", cu, cc);
  std::printf("  %-46s %8zu %8zu\n", "this renderer (without setup and restore)",
              u.total - u.setup - u.restore - u.other, c.total - c.setup - c.restore - c.other);
  const std::vector<ScriptedDevice::Snapshot> first_u(u.shots.begin(), u.shots.begin() + 1);
  const std::vector<ScriptedDevice::Snapshot> first_c(c.shots.begin(), c.shots.begin() + 1);
  std::printf("  %-46s %8zu %8zu\n", "ncurses, first menu screen", curses_bytes(first_u, false),
              curses_bytes(first_c, true));
  std::printf("  %-46s %8zu %8zu\n", "this renderer, first menu screen", u.screens[0].bytes.size(),
              c.screens[0].bytes.size());
  std::printf("  %-46s %8s %8s\n", "  target: below ncurses",
              verdict(u.total - u.setup - u.restore - u.other < cu),
              verdict(c.total - c.setup - c.restore - c.other < cc));
#endif
  const std::string& first = u.screens[0].bytes;
  const size_t quits = first.rfind("Quits");
  std::printf("\nLast bytes of the first menu screen (UTF-8): %s\n",
              printable(quits == std::string::npos ? first : first.substr(quits)).c_str());
  if (u.wave_passes != WAVE_PASSES || c.wave_passes != WAVE_PASSES)
    std::printf("note: the wave ran %d / %d passes, not %d\n", u.wave_passes, c.wave_passes,
                WAVE_PASSES);
  return 0;
}
