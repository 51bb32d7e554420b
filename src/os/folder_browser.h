// The shell's folder-browse dialog (SHBrowseForFolder) and the item lists around it.
// (Filled in with the folder browser component.)
#pragma once

namespace vx::os {

class FolderBrowser {
 public:
  virtual ~FolderBrowser() = default;
};

}  // namespace vx::os
