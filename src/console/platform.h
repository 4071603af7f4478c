// What the console runs on: a byte terminal, a clock and a file store, and,
// for tests and tools only, something that watches each update of the screen.
#pragma once

#include "console/byte_terminal.h"
#include "console/clock.h"
#include "console/file_store.h"
#include "console/screen.h"

namespace vorla {

// Sees what the console is about to show each time it brings the terminal
// up to date. Production devices have none.
class ScreenProbe {
 public:
  virtual ~ScreenProbe() = default;
  virtual void on_present(const TextScreen& cells, int cursor_x, int cursor_y,
                          TextAttribute attr) = 0;
};

struct Platform {
  ByteTerminal& terminal;
  Clock& clock;
  FileStore& files;
  ScreenProbe* probe = nullptr;
};

}  // namespace vorla
