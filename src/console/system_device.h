// The device of the system the program was built for: its terminal, clock
// and file store. The build compiles one system's implementation
// (src/console/<system>/), chosen by CMake.
#pragma once

#include <memory>

#include "console/platform.h"

namespace vorla {

class SystemDevice {
 public:
  // Reads what the system's terminal needs (TERM on POSIX), nothing else.
  SystemDevice();
  ~SystemDevice();
  SystemDevice(const SystemDevice&) = delete;
  SystemDevice& operator=(const SystemDevice&) = delete;

  Platform platform();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vorla
