// Starting programs and opening documents through the shell, as the signed-in user.
#pragma once

#include <string_view>

#include "base/text.h"
#include "os/shell_links.h"

// <windows.h> maps these names to its W functions; the interface's methods keep their own names
// in every translation unit, whatever it included before.
#undef ShellExecute

namespace vx::os {

enum : int { kSwShowNormal = 1 };
// FindWindowSW's "no such window".
constexpr HResult kSFalse = 1;

// What became of a request to the desktop's shell.
struct ShellRequest {
  // S_OK when the desktop's shell took the request; else the result of the call that failed
  // (kSFalse where FindWindowSW found no desktop window).
  HResult result = kSOk;
  // That call, as Windows names it; empty when the request was taken.
  std::string_view failed_call;
  bool taken() const { return failed_call.empty(); }
};

class Launcher {
 public:
  virtual ~Launcher() = default;
  // ShellExecute ("open" and the like) as the signed-in user rather than as this (elevated)
  // process: the desktop's shell is asked to do it in its own process, through a chain of calls
  // (CoCreateInstance of IShellWindows, its FindWindowSW for the desktop window, that window's
  // top-level browser, its shell view's Application object, IShellDispatch2::ShellExecute), so
  // that the program started does not inherit an administrator's full rights. A relative `file`
  // is taken in `directory`. Where any call of the chain fails (no desktop shell in a service or
  // a session without Explorer, Explorer restarting, no desktop window, any error), nothing is
  // started: the request is never carried out with this process's own token.
  virtual ShellRequest ShellExecuteAsUser(const Ansi& verb, const Ansi& file,
                                          const Ansi& parameters, const Ansi& directory,
                                          int show_command) = 0;
};

}  // namespace vx::os
