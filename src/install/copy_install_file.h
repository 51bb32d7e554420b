// Copying one payload file into the installation.
#pragma once

#include "base/text.h"
#include "os/os.h"

namespace vx {

// Copies `source` (a bare payload name, taken from the working folder) to `destination`,
// overwriting it; the copy's result. Where the destination is the source file itself (however
// the two paths are written), nothing is done.
os::ErrorCode CopyInstallFile(os::Os& os, const Ansi& source, const Ansi& destination);

}  // namespace vx
