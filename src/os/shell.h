// The shell's special folders.
#pragma once

#include "base/text.h"

namespace vx::os {

// CSIDL values the program asks for.
enum Csidl : int {
  kCsidlPrograms = 0x02,
  kCsidlStartup = 0x07,
  kCsidlDesktopDirectory = 0x10,
  kCsidlProgramFiles = 0x26,
};

class Shell {
 public:
  virtual ~Shell() = default;
  // The file-system path of a special folder, as the shell gives it (normally without a
  // trailing backslash; a drive root keeps its backslash), or empty when it has none.
  virtual Ansi SpecialFolderPath(int csidl) const = 0;
  // The path of a shell folder through its item list (SHGetSpecialFolderLocation, then
  // SHGetPathFromIDListA into MAX_PATH characters); empty when the shell cannot locate it.
  virtual Ansi ShellFolderPath(int csidl) const = 0;
};

}  // namespace vx::os
