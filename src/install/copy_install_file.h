// Copying one payload file into the installation.
#pragma once

#include "base/text.h"
#include "os/os.h"

namespace vx {

// Copies `source` (a bare payload name, taken from the working folder) to `destination`,
// overwriting it. The result is deliberately not looked at: a missing payload file, a locked
// destination or a full disk leave the destination as the copy left it. Where the destination
// is the source file itself (however the two paths are written), nothing is done.
void CopyInstallFile(os::Os& os, const Ansi& source, const Ansi& destination);

}  // namespace vx
