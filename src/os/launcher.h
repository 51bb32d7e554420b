// Starting programs and opening documents through the shell.
#pragma once

#include <cstdint>

#include "base/text.h"

// <windows.h> maps these names to its W functions; the interface's methods keep their own names
// in every translation unit, whatever it included before.
#undef ShellExecute

namespace vx::os {

enum : int { kSwShowNormal = 1 };

class Launcher {
 public:
  virtual ~Launcher() = default;
  // ShellExecuteA with no owner window. Returns the shell's result (above 32 on success).
  virtual intptr_t ShellExecute(const Ansi& verb, const Ansi& file, const Ansi& parameters,
                                const Ansi& directory, int show_command) = 0;
};

}  // namespace vx::os
