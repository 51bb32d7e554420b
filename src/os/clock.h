// Time on the UI thread: the millisecond tick count and sleeping.
#pragma once

#include <cstdint>

namespace vx::os {

class Clock {
 public:
  virtual ~Clock() = default;
  // GetTickCount: milliseconds since the system started, wrapping at 2^32.
  virtual uint32_t TickCount() const = 0;
  // Sleep: blocks the calling thread.
  virtual void Sleep(uint32_t milliseconds) = 0;
};

}  // namespace vx::os
