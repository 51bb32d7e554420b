// Placeholder, replaced with the real implementation.
#include <windows.h>

#include "os/win32/win32_os.h"

namespace vx::os {

std::unique_ptr<RunningProcess> Win32Processes::FindByProgramFile(const Ansi&) {
  return nullptr;
}

}  // namespace vx::os
