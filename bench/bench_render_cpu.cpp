// The renderer's CPU per update, in-process: one typed character on a form,
// a menu key (the highlight moves), one pass of the farewell's wave, and a
// whole screen repainted (the terminal's contents unknown). Each figure is
// the best of five rounds of the thread's CPU time over many updates.
// Prints the figures; never fails on them.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "console/renderer.h"
#include "images/images.h"

namespace {

using namespace vorla;

double thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Microseconds of CPU per call of `update`, which changes the screen and
// renders it once.
double per_update(const std::function<void(int)>& update, int count) {
  double best = 1e300;
  for (int round = 0; round < 5; ++round) {
    const double t0 = thread_cpu_us();
    for (int k = 0; k < count; ++k) update(k);
    best = std::min(best, (thread_cpu_us() - t0) / count);
  }
  return best;
}

struct Figures {
  double typed, menu_key, wave, repaint;
};

Figures measure(bool cp437) {
  Renderer r(cp437);
  std::string out;
  TextScreen form{};
  paint_image(form, WRITER_FORM_SCREEN);
  r.render(form, 20, 13, {}, out);
  Figures f{};
  f.typed = per_update(
      [&](int k) {
        const int x = 20 + k % 50;
        form[cell_index(x, 13)] = ScreenCell{static_cast<uint8_t>('a' + k % 26), 0x0F};
        out.clear();
        r.render(form, x + 1, 13, {}, out);
      },
      20000);

  TextScreen menu{};
  paint_image(menu, MENU_SCREEN);
  r.render(menu, 80, 24, {}, out);
  f.menu_key = per_update(
      [&](int k) {
        const int row = 16 + k % 3;
        for (int x = 19; x <= 61; ++x) menu[cell_index(x, row)].attr ^= 0x08;
        out.clear();
        r.render(menu, 80, 24, {}, out);
      },
      20000);

  TextScreen wave{};
  for (ScreenCell& c : wave) c = ScreenCell{' ', 0x0A};
  const std::string text = "Press any key to end";
  for (size_t i = 0; i < text.size(); ++i)
    wave[cell_index(30 + static_cast<int>(i), 24)] =
        ScreenCell{static_cast<uint8_t>(text[i]), 0x0A};
  r.render(wave, 30, 24, {}, out);
  f.wave = per_update(
      [&](int k) {
        const int lit = static_cast<int>(static_cast<size_t>(k) % text.size());
        for (size_t i = 0; i < text.size(); ++i)
          wave[cell_index(30 + static_cast<int>(i), 24)].attr =
              static_cast<int>(i) == lit ? uint8_t{0x0F} : uint8_t{0x0A};
        out.clear();
        r.render(wave, 30, 24, {}, out);
      },
      20000);

  f.repaint = per_update(
      [&](int) {
        r.invalidate();
        out.clear();
        r.render(form, 20, 13, {}, out);
      },
      2000);
  return f;
}

}  // namespace

int main() {
  const Figures u = measure(false);
  const Figures c = measure(true);
  std::printf("Renderer CPU per update, in-process (best of 5 rounds), microseconds\n");
  std::printf("  %-44s %8s %8s\n", "update", "UTF-8", "CP437");
  std::printf("  %-44s %8s %8s\n", "------", "-----", "-----");
  auto row = [](const char* name, double a, double b) {
    std::printf("  %-44s %8.2f %8.2f\n", name, a, b);
  };
  row("typed character on the writer form", u.typed, c.typed);
  row("menu key (a highlight row changes colour)", u.menu_key, c.menu_key);
  row("wave pass (20 cells change colour)", u.wave, c.wave);
  row("whole writer form repainted", u.repaint, c.repaint);
  return 0;
}
