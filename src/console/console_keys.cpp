// The console's key path: key_pressed and read_key over the keyboard, the
// keys dropped while the size notice shows, and the updates held back while
// more typed input waits.
#include "console/console.h"

namespace vorla {

bool Console::too_small() const { return size_.cols < SCREEN_COLS || size_.rows < SCREEN_ROWS; }

void Console::act_on_input_break() {
  if (keyboard_.take_break()) break_pending_ = true;
  if (break_pending_) act_on_break();
}

void Console::present_while_typing() {
  // More typed input waits: the screen goes out once it is taken (the next
  // wait), or every UPDATE_BOUND_MS of a stream that never pauses. The
  // clock is looked at every few keys only: a key takes microseconds.
  constexpr unsigned CLOCK_EVERY = 32;
  if (!coalescing_) {
    coalescing_ = true;
    coalesce_from_ = clock_.now_ms();
    keys_unseen_ = 0;
    return;
  }
  if (++keys_unseen_ % CLOCK_EVERY != 0) return;
  const uint64_t now = clock_.now_ms();
  if (now - coalesce_from_ >= UPDATE_BOUND_MS) {
    present();
    coalescing_ = true;
    coalesce_from_ = now;
  }
}

bool Console::key_pressed() {
  for (;;) {
    if (keyboard_.key_waiting()) {
      check_break();
      if (too_small()) {
        keyboard_.take_key();  // typed at the size notice: reaches nothing
        continue;
      }
      present_while_typing();
      return true;
    }
    check_break();
    // A look that finds nothing returns at once and the program goes on: a
    // move of the cursor alone is left to the next present.
    present(false);
    switch (keyboard_.look()) {
      case Keyboard::Look::Key:
      case Keyboard::Look::Break:
        break;  // taken at the top
      case Keyboard::Look::Nothing:
        return false;
      case Keyboard::Look::Idle:
        // Everything, the cursor included, is on screen while it waits.
        present();
        if (keyboard_.wait_for_key() == Keyboard::Waited::Event) handle_events();
        break;
      case Keyboard::Look::Event:
        handle_events();
        break;
    }
  }
}

uint8_t Console::read_key() {
  touch();
  bool presented = false;
  for (;;) {
    if (keyboard_.key_waiting()) {
      check_break();
      const uint8_t key = keyboard_.take_key();
      if (too_small()) continue;  // typed at the size notice: reaches nothing
      if (!presented) present_while_typing();
      return key;
    }
    // The wait tells the terminal's events itself.
    act_on_input_break();
    present();
    presented = true;
    switch (keyboard_.wait_for_key()) {
      case Keyboard::Waited::Key:
      case Keyboard::Waited::Break:
        break;  // taken at the top
      case Keyboard::Waited::Event:
        handle_events();
        break;
    }
  }
}

}  // namespace vorla
