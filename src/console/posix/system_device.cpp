// The POSIX system device: the process's terminal, the monotonic clock and
// answer files in the current directory.
#include "console/system_device.h"

#include "console/posix/file_store.h"
#include "console/posix/terminal.h"

namespace vorla {

struct SystemDevice::Parts {
  PosixTerminal terminal;
  PosixClock clock;
  PosixFileStore files;
};

SystemDevice::SystemDevice() : parts_(std::make_unique<Parts>()) {}
SystemDevice::~SystemDevice() = default;

Platform SystemDevice::platform() {
  return Platform{parts_->terminal, parts_->clock, parts_->files};
}

}  // namespace vorla
