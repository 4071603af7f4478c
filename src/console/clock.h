// The program's clock: milliseconds on a monotonic clock.
#pragma once

#include <cstdint>

namespace vorla {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t now_ms() = 0;
};

}  // namespace vorla
