// vorla-apply: the VORLA membership application.
#include "console/terminal_device.h"
#include "forms/menu.h"

int main() {
  vorla::TerminalDevice terminal;
  return vorla::run_program(terminal);
}
