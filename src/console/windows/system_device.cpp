// The Windows system device: the console the program was started in, the
// tick clock and answer files in the current directory.
#include "console/system_device.h"

#include "console/windows/file_store.h"
#include "console/windows/terminal.h"

namespace vorla {

struct SystemDevice::Parts {
  WindowsTerminal terminal;
  WindowsClock clock;
  WindowsFileStore files;
};

SystemDevice::SystemDevice() : parts_(std::make_unique<Parts>()) {}
SystemDevice::~SystemDevice() = default;

Platform SystemDevice::platform() {
  return Platform{parts_->terminal, parts_->clock, parts_->files};
}

}  // namespace vorla
