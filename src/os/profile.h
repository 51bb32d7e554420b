// The system's profile-string writer (INI files).
#pragma once

#include "base/text.h"
#include "os/errors.h"

namespace vx::os {

class Profile {
 public:
  virtual ~Profile() = default;
  // WritePrivateProfileStringA(section, key, value, file): creates the file when missing and
  // keeps every other section and key.
  virtual ErrorCode WriteString(const Ansi& section, const Ansi& key, const Ansi& value,
                                const Ansi& file) = 0;
  // WritePrivateProfileStringA(NULL, NULL, NULL, file): flushes the system's cache of it.
  virtual ErrorCode Flush(const Ansi& file) = 0;
};

}  // namespace vx::os
