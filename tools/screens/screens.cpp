/*
 * Runs the program once per shot on a fresh scripted device that types the shot's keys and then
 * either presses break or types a last key, keeping every screen update in its history. Each
 * shot's pick function then chooses the one snapshot worth showing. take_pictures keeps that
 * snapshot's cells only if the run ended with the expected exit code. ansi_art turns such cells
 * into escape text, blanking control codes through shown_code and reordering colour bits through
 * ansi_color.
 */
#include "screens/screens.h"

#include <functional>
#include <initializer_list>
#include <stdexcept>

#include "forms/menu.h"
#include "support/scripted_device.h"

namespace vorla::screens {
namespace {

using Snapshot = ScriptedDevice::Snapshot;
using History = std::vector<Snapshot>;

const std::string UP = "\x1b[A";
const std::string DOWN = "\x1b[B";
const std::string ENTER = "\r";

// How long the applicant sits still on a screen before the run is stopped.
constexpr uint64_t STILL_MS = 10000;

// The answers of a form as typed: each finished with Enter but the last,
// which is left typed at its question.
std::string answers(std::initializer_list<std::string_view> lines) {
  std::string keys;
  // Counting the lines left adds Enter after every line but the last: answers({"a", "b"}) gives
  // "a\rb".
  size_t left = lines.size();
  for (std::string_view line : lines) {
    keys += line;
    if (--left > 0) keys += ENTER;
  }
  return keys;
}

const std::string WRITER_ANSWERS = answers({
    "Dana Whitfield",
    "Night Owl",
    "19",
    "312)555-0147",
    "Springfield, IL",
    "386/33, 4 MB",
    "none yet",
    "The Rusty Modem 555-0112",
    "Neon Basement 555-0168",
    "Static Garden 555-0133",
    "two new texts",
});

const std::string COURIER_ANSWERS = answers({
    "Rafael Ortega",
    "Quicksilver",
    "21",
    "602)555-0181",
    "Mesa, AZ",
    "3",
    "USR Dual Standard 16.8k",
    "Y",
    "Harbor Lights (602) 555-0124",
    "Midnight Express (602) 555-0190",
    "N",
});

const std::string SITE_PAGE_1_ANSWERS = answers({
    "Lena Marsh",
    "Cellar Door",
    "24",
    "503)555-0156",
    "Salem, OR",
    "486/66, 8 MB",
    "none",
    "Lighthouse 555-0102",
    "The Vault 555-0177",
    "Blue Harbor 555-0139",
    "The Cellar Door",
});

const std::string SITE_PAGE_2_ANSWERS = answers({
    "4",
    "1.2G",
    "HST 14.4",
    "230",
    "35",
    "Custom",
    "Y",
    "Y",
    "N",
    "Y",
    "FidoNet",
    "Salem's scene board since 1991,",
    "four nodes, all HST, open to every",
    "group that wants a home in Oregon.",
});

// The screen the applicant is looking at when the run is stopped: the last
// update before the break, which comes after a long still moment.
const Snapshot* before_the_break(const History& history) {
  if (history.empty()) return nullptr;
  // The last update is taken as the break itself, and the pick is the latest snapshot strictly
  // earlier: with times 0, 400 and 10400 it is the one at 400. If every snapshot shares the end
  // time, nothing is found and take_pictures throws.
  const uint64_t end = history.back().time_ms;
  const Snapshot* found = nullptr;
  for (const Snapshot& s : history)
    if (s.time_ms < end) found = &s;
  return found;
}

// The credit in white, the bright step of its flash.
const Snapshot* credit_in_white(const History& history) {
  for (const Snapshot& s : history) {
    // The first snapshot whose cell at cell_index(60, 18) holds 'C' in foreground 15 is the one
    // kept.
    const ScreenCell& c = s.cells[cell_index(60, 18)];
    if (c.ch == 'C' && fg_of(c.attr) == 15) return &s;
  }
  return nullptr;
}

struct Shot {
  std::string_view name;
  std::function<void(ScriptedDevice&)> script;
  std::function<const Snapshot*(const History&)> pick;
  int exit_code;  // how the run ends: 255 after the break, 0 after the credit
};

std::vector<Shot> shots() {
  // Types the keys, then presses break after STILL_MS, so before_the_break lands on the screen
  // those keys left.
  auto still_after = [](std::string keys) {
    return [keys](ScriptedDevice& dev) { dev.type(keys).press_break(STILL_MS); };
  };
  return {
      {"menu-writer", still_after(""), before_the_break, 255},
      {"menu-courier", still_after(DOWN), before_the_break, 255},
      {"menu-site", still_after(UP), before_the_break, 255},
      {"form-writer", still_after(ENTER + WRITER_ANSWERS), before_the_break, 255},
      {"form-courier", still_after(DOWN + ENTER + COURIER_ANSWERS), before_the_break, 255},
      {"form-site-1", still_after(UP + ENTER + SITE_PAGE_1_ANSWERS), before_the_break, 255},
      {"form-site-2", still_after(UP + ENTER + SITE_PAGE_1_ANSWERS + ENTER + SITE_PAGE_2_ANSWERS),
       before_the_break, 255},
      {"joining", [](ScriptedDevice& dev) { dev.esc().press_break(850); }, before_the_break, 255},
      {"credit", [](ScriptedDevice& dev) { dev.esc().type("x", 1000); }, credit_in_white, 0},
  };
}

}  // namespace

std::vector<Picture> take_pictures() {
  std::vector<Picture> pictures;
  for (const Shot& shot : shots()) {
    // Each shot gets its own device. keep_history must be set before the run, or pick has no
    // snapshots to choose from.
    ScriptedDevice dev;
    dev.keep_history = true;
    shot.script(dev);
    const int code = run_program(dev);
    const Snapshot* snap = shot.pick(dev.history);
    // A wrong exit code or no picked snapshot throws. make_screens catches this, prints the
    // message and exits with 1.
    if (code != shot.exit_code || snap == nullptr)
      throw std::runtime_error("no picture of " + std::string(shot.name) +
                               " was taken (exit code " + std::to_string(code) + ")");
    pictures.push_back({shot.name, snap->cells});
  }
  return pictures;
}

uint8_t shown_code(uint8_t code) {
  switch (code) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 26:
    case 27:
      return ' ';
    default:
      return code;
  }
}

int ansi_color(int pc_color) {
  // Only the low three bits count: PC 1 gives 4, and PC 6 (binary 110) gives 3.
  const int c = pc_color & 7;
  return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2);
}

std::string ansi_art(const TextScreen& cells) {
  std::string out;
  // -1 matches no attribute, so the first cell always writes its colours. Later cells write them
  // only when the attribute changes.
  int shown_attr = -1;
  for (const ScreenCell& cell : cells) {
    if (cell.attr != shown_attr) {
      shown_attr = cell.attr;
      out += "\x1b[0";
      // Foregrounds 8 to 15 are written as bold (1), with their low three bits as the colour.
      if (fg_of(cell.attr) >= 8) out += ";1";
      if (blink_of(cell.attr)) out += ";5";
      out += ";3" + std::to_string(ansi_color(fg_of(cell.attr)));
      out += ";4" + std::to_string(ansi_color(bg_of(cell.attr)));
      out += 'm';
    }
    out += static_cast<char>(shown_code(cell.ch));
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace vorla::screens
