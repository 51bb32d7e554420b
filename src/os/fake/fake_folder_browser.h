// The fake machine's shell namespace and folder-browse dialog, played by a scripted user.
//
// The shell knows the special folders in `special_folders` and parses the paths added with
// AddParsablePath (without regard to the case of A-Z, a trailing backslash ignored). Every
// item id list it hands out is a fresh allocation that must be freed exactly once; the fake
// counts the lists still allocated and records every free of a list it does not hold.
//
// A dialog first notifies BFFM_INITIALIZED, then plays the steps in `user` from the front,
// consuming them, until a step closes it: Choose (OK on an item), Cancel, or a validate failure
// the callback answers with 0. When the steps run out the user cancels. Steps the dialog's
// flags do not allow (typing without BIF_EDITBOX; without BIF_VALIDATE a typed name is not
// checked) are skipped, as a real dialog offers no way to do them.
//
// Calls checked with the fault plan: "SHGetMalloc", "SHGetSpecialFolderLocation",
// "SHGetDesktopFolder" and "ParseDisplayName" (PathToItemIdList), "SHBrowseForFolder" (the
// dialog cannot be shown: returns no item without notifying), "SHGetPathFromIDList",
// "MessageBox".
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "os/fake/fault_plan.h"
#include "os/folder_browser.h"

namespace vx::os {

// An item of the fake shell namespace.
struct FakeShellItem {
  Ansi path;  // file-system path; empty for items without one (the computer, the printers)
  Utf16 display_name;
  int image_index = 0;
  bool operator==(const FakeShellItem&) const = default;
};

class FakeFolderBrowser : public FolderBrowser {
 public:
  explicit FakeFolderBrowser(FaultPlan& faults);
  ~FakeFolderBrowser() override;

  std::unique_ptr<ShellAllocator> GetMalloc(ErrorCode& last_error) override;
  ShellResult SpecialFolderLocation(WindowHandle owner, int csidl, ItemIdList& list) override;
  ShellResult PathToItemIdList(const Ansi& path, ItemIdList& list) override;
  BrowseResult Browse(const BrowseRequest& request) override;
  bool PathFromItemIdList(ItemId item, Ansi& path) override;
  void FreeItemIdList(ItemId item) noexcept override;
  int ShowMessageBox(const Utf16& text, const Utf16& caption, uint32_t style) override;

  // --- The machine ----------------------------------------------------------------------
  // By CSIDL: the desktop (0), the computer (0x11, no path), the program files (0x26), the
  // personal folder (0x05), the recycle bin (0x0A, no path) and the desktop folder (0x10).
  std::map<int, FakeShellItem> special_folders;
  // Adds a path the shell parses (normally a folder the test also put on the fake disk). Its
  // display name is the path's last component.
  void AddParsablePath(const Ansi& path);

  // --- The user in the dialog ------------------------------------------------------------
  struct Step {
    enum class Kind { Select, Type, Notify, Choose, Cancel } kind = Kind::Cancel;
    FakeShellItem item;    // Select, Choose
    Utf16 text;            // Type
    uint32_t message = 0;  // Notify
  };
  // Selects an item in the tree: BFFM_SELCHANGED with a list the dialog owns.
  static Step Select(FakeShellItem item);
  // Types a name that names no item and presses OK: BFFM_VALIDATEFAILED.
  static Step Type(Utf16 text);
  // Any other notification number (BFFM_IUNKNOWN, ...), with nothing attached.
  static Step Notify(uint32_t message);
  // Presses OK with this item selected: the dialog returns a fresh list of it.
  static Step Choose(FakeShellItem item);
  static Step Cancel();
  std::vector<Step> user;

  // --- What happened ------------------------------------------------------------------
  struct Request {
    WindowHandle owner;
    std::optional<FakeShellItem> root;  // nothing: no root (the desktop) or not a live list
    Utf16 title;
    uint32_t flags;
  };
  std::vector<Request> requests;
  struct Box {
    Utf16 text, caption;
    uint32_t style;
  };
  std::vector<Box> message_boxes;
  // Frees of lists that were not allocated or already freed (the program's fault).
  std::vector<ItemId> bad_frees;
  // Lists allocated and not yet freed.
  size_t live_lists() const { return live_.size(); }
  // The item behind a live list.
  std::optional<FakeShellItem> ItemOf(ItemId item) const;
  // Allocators obtained and not yet released.
  int held_allocators = 0;
  // The window handle the next dialog gets; every dialog gets a new one.
  WindowHandle next_dialog = 0x5100;

 private:
  class Allocator;
  ItemId Allocate(FakeShellItem item);

  FaultPlan& faults_;
  std::map<ItemId, FakeShellItem> live_;
  std::map<Ansi, FakeShellItem> parsable_;  // by normalized path
  ItemId next_id_ = 0x10000;
};

}  // namespace vx::os
