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
  // The same, but as the signed-in user rather than as this (elevated) process: the desktop's
  // shell is asked to do it in its own process (IShellWindows' desktop window, its shell view's
  // Application object, IShellDispatch2::ShellExecute), so that the program started does not
  // inherit an administrator's full rights. A relative `file` is taken in `directory`. Where
  // there is no desktop shell to ask (a service, a session without Explorer), ShellExecute.
  // Returns above 32 when the shell took the request or ShellExecute's result.
  virtual intptr_t ShellExecuteAsUser(const Ansi& verb, const Ansi& file, const Ansi& parameters,
                                      const Ansi& directory, int show_command) = 0;
};

}  // namespace vx::os
