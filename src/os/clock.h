// Time on the UI thread: the millisecond tick count, sleeping and the local time.
#pragma once

#include <cstdint>

namespace vx::os {

// A moment of the local time (GetLocalTime).
struct LocalTime {
  uint16_t year = 0, month = 0, day = 0;
  uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // GetTickCount: milliseconds since the system started, wrapping at 2^32.
  virtual uint32_t TickCount() const = 0;
  // Sleep: blocks the calling thread.
  virtual void Sleep(uint32_t milliseconds) = 0;
  // GetLocalTime: the date and time of day in the computer's time zone.
  virtual LocalTime Now() const = 0;
};

}  // namespace vx::os
