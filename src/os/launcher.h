// Starting programs and opening documents through the shell.
#pragma once

#include <cstdint>

#include "base/text.h"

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
