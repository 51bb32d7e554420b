// Driving the system's folder browser (SHBrowseForFolder) of a program under test, as Wine
// shows it: a "#32770" dialog with a tree, a title and, in the new style, an edit box.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "driver.h"

namespace vx::e2e {

inline constexpr int kFolderTreeId = 14145;
inline constexpr int kFolderTitleId = 14146;
inline constexpr int kFolderEditId = 14149;

// The dialog's control `id`; DriverError when it has none.
inline Window FolderDialogItem(const Window& dialog, int id) {
  HWND item = GetDlgItem(dialog.handle(), id);
  if (!item) throw DriverError("the folder browser has no control " + std::to_string(id));
  return Window(item);
}

// The shown folder browser of `program`, other than `previous` (which may still be closing).
inline Window WaitForFolderDialog(const Program& program, const Window& previous = Window()) {
  Window found;
  WaitUntil([&] {
    for (const Window& w : program.TopWindows()) {
      if (w.handle() == previous.handle() || !IsWindowVisible(w.handle())) continue;
      HWND tree = GetDlgItem(w.handle(), kFolderTreeId);
      if (w.ClassName() == L"#32770" && tree && Window(tree).ClassName() == L"SysTreeView32") {
        found = w;
        return true;
      }
    }
    return false;
  });
  if (!found) throw DriverError("the folder browser did not show");
  return found;
}

// Selects `path` in the dialog as a program does it (BFFM_SETSELECTIONW). Wine's dialog finds
// an item only once the item above it is open, so `root` (the drive holding `path`) goes
// first. The new-style dialog shows the selection's name in its edit box (hidden without
// BIF_EDITBOX), which tells when the selection has arrived.
inline void SelectFolder(const Window& dialog, const std::wstring& root, const std::wstring& path) {
  dialog.SendWithText(BFFM_SETSELECTIONW, TRUE, root);
  if (path == root) return;
  const std::wstring name = path.substr(path.find_last_of(L'\\') + 1);
  Window edit = FolderDialogItem(dialog, kFolderEditId);
  if (!WaitUntil([&] {
        dialog.SendWithText(BFFM_SETSELECTIONW, TRUE, path);
        return edit.Text() == name;
      }))
    throw DriverError("the folder browser did not select " + Narrow(path) + " (it shows " +
                      Narrow(edit.Text()) + ")");
}

}  // namespace vx::e2e
