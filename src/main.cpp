// vorla-apply: the VORLA membership application.
#include "console/system_device.h"
#include "forms/menu.h"

int main() {
  vorla::SystemDevice system;
  return vorla::run_program(system.platform());
}
