// The shell's folder-browse dialog and item id lists, for real.
//
// The dialog is shown through SHBrowseForFolderW so that its title and the names in it read
// right whatever the system's ANSI code page; paths still come back through
// SHGetPathFromIDListA, as ANSI like every other path of the program.
#pragma once

#include "os/folder_browser.h"

namespace vx::os {

class Win32FolderBrowser : public FolderBrowser {
 public:
  std::unique_ptr<ShellAllocator> GetMalloc(ErrorCode& last_error) override;
  ShellResult SpecialFolderLocation(WindowHandle owner, int csidl, ItemIdList& list) override;
  ShellResult PathToItemIdList(const Ansi& path, ItemIdList& list) override;
  // COM must be initialised on the calling thread (apartment-threaded) for the new dialog
  // style.
  BrowseResult Browse(const BrowseRequest& request) override;
  bool PathFromItemIdList(ItemId item, Ansi& path) override;
  void FreeItemIdList(ItemId item) noexcept override;
  int ShowMessageBox(const Utf16& text, const Utf16& caption, uint32_t style) override;
};

}  // namespace vx::os
