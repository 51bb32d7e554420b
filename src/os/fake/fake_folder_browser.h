// The fake machine's folder-browse dialog.
#pragma once

#include "os/folder_browser.h"

namespace vx::os {

class FakeFolderBrowser : public FolderBrowser {};

}  // namespace vx::os
