// Placeholder, replaced with the real implementation.
#include <windows.h>

#include "os/win32/win32_os.h"

namespace vx::os {

ShellLinkResult Win32ShellLinks::Save(const ShellLinkData&, const Utf16&) {
  return {ShellLinkResult::Stage::CreateFailed, static_cast<HResult>(0x80004005)};
}

}  // namespace vx::os
