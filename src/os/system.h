// The process and its place in the system.
#pragma once

#include <string_view>

#include "base/text.h"
#include "os/errors.h"

namespace vx::os {

class System {
 public:
  virtual ~System() = default;
  // The system's text for an error code (FormatMessageA, FORMAT_MESSAGE_FROM_SYSTEM), without
  // the line break at its end; empty when the system has none.
  virtual Ansi ErrorMessage(ErrorCode code) const = 0;
  // The full path of the running program's own executable file.
  virtual Ansi ModulePath() const = 0;
  // Whether the system is of the NT family (VER_PLATFORM_WIN32_NT).
  virtual bool IsNtPlatform() const = 0;
  // The program's file version from its version resource ("1.0.0.0"); empty without one.
  virtual Ansi ProgramVersion() const = 0;
  // A text of the program's version resource by its name ("CompanyName", "ProductVersion"),
  // from its first string table; empty where there is none.
  virtual Ansi VersionString(std::string_view name) const = 0;
  // Writes `text` to the standard error handle the program was given (a console, a pipe or a
  // file a caller redirected it to). False where there is none or the write fails: a program
  // started from a window has no such handle.
  virtual bool WriteStandardError(std::string_view text) = 0;
  // The SID of the user the process runs as, in SDDL's text ("S-1-5-21-..."); empty where it
  // cannot be told. The administrator who runs the setup may own what the run looks at.
  virtual Ansi UserSid() const = 0;
  // Ends the process at once with `exit_code` (ExitProcess). Does not return.
  [[noreturn]] virtual void ExitProcess(uint32_t exit_code) = 0;
};

}  // namespace vx::os
