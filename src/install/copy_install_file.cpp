#include "install/copy_install_file.h"

namespace vx {

void CopyInstallFile(os::Os& os, const Ansi& source, const Ansi& destination) {
  os.files.CopyFile(source, destination, false);
}

}  // namespace vx
