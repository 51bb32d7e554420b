// The message of the program's error that a call raises.
#pragma once

#include <functional>

#include "base/error.h"

namespace vx::test {

// The message the call raises; empty when it raises nothing.
inline Utf16 Raised(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.message();
  }
  return {};
}

}  // namespace vx::test
