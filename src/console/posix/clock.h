// The POSIX clock: milliseconds on the system's monotonic clock.
#pragma once

#include <time.h>

#include <cstdint>

#include "console/clock.h"

namespace vorla {

namespace posix {

inline uint64_t monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

}  // namespace posix

class PosixClock final : public Clock {
 public:
  uint64_t now_ms() override { return posix::monotonic_ms(); }
};

}  // namespace vorla
