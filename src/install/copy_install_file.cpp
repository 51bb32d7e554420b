#include "install/copy_install_file.h"

namespace vx {

os::ErrorCode CopyInstallFile(os::Os& os, const Ansi& source, const Ansi& destination) {
  // Installed into the folder the payload comes from: the file is in place already.
  if (os.files.SameFile(source, destination)) return os::kErrorSuccess;
  return os.files.CopyFile(source, destination, false);
}

}  // namespace vx
