// The shell's special folders.
#pragma once

#include "common/text.h"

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
};

}  // namespace vx::os
