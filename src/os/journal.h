// What a record of the program's changes to the machine is told: one entry per call, with
// what was done, to what, and how Windows answered.
#pragma once

#include <string_view>

#include "base/text.h"
#include "os/errors.h"
#include "os/shell_links.h"

namespace vx::os {

class Journal {
 public:
  virtual ~Journal() = default;
  // A call with a Win32 error code as its result (kErrorSuccess when it worked).
  virtual void Record(std::string_view action, const Utf16& target, ErrorCode result) = 0;
  // A COM call with an HRESULT as its result.
  virtual void RecordHResult(std::string_view action, const Utf16& target, HResult result) = 0;
  // A call whose outcome is no error code ("2 removed", "ended").
  virtual void RecordOutcome(std::string_view action, const Utf16& target,
                             std::string_view outcome) = 0;
};

}  // namespace vx::os
