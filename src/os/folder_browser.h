// The shell's folder-browse dialog (SHBrowseForFolder) and the item id lists around it.
//
// Item id lists (PIDLs) and windows cross this interface as opaque numbers: an ItemId is the
// address of a list the shell allocated, a WindowHandle an HWND. The core never looks inside
// them; it only hands them back to the same FolderBrowser.
#pragma once

#include <cstdint>
#include <memory>

#include "base/closure.h"
#include "base/text.h"
#include "os/errors.h"

namespace vx::os {

using ItemId = uintptr_t;        // 0: no list
using WindowHandle = uintptr_t;  // 0: no window

// HRESULT of a shell call; negative values are failures.
using ShellResult = int32_t;
constexpr ShellResult kShellOk = 0;
constexpr ShellResult kShellFail = static_cast<ShellResult>(0x80004005u);         // E_FAIL
constexpr ShellResult kShellInvalidArg = static_cast<ShellResult>(0x80070057u);   // E_INVALIDARG
constexpr ShellResult kShellOutOfMemory = static_cast<ShellResult>(0x8007000Eu);  // E_OUTOFMEMORY
// HRESULT_FROM_WIN32 of a Win32 error code.
constexpr ShellResult ShellResultFromError(ErrorCode code) {
  return code == 0 ? kShellOk : static_cast<ShellResult>((code & 0xFFFFu) | 0x80070000u);
}

// Notifications of the open dialog, by their BFFM_ numbers.
enum BrowseMessage : uint32_t {
  kBffmInitialized = 1,
  kBffmSelChanged = 2,
  // The name typed into the edit box names no item (BIF_VALIDATE). The implementation reports
  // the dialog's UTF-16 notification under this number as well, with the typed text.
  kBffmValidateFailed = 3,
};

// BIF_ flags of the request.
enum BrowseFlag : uint32_t {
  kBifReturnOnlyFsDirs = 0x0001,
  kBifDontGoBelowDomain = 0x0002,
  kBifStatusText = 0x0004,
  kBifReturnFsAncestors = 0x0008,
  kBifEditBox = 0x0010,
  kBifValidate = 0x0020,
  kBifNewDialogStyle = 0x0040,
  kBifBrowseIncludeUrls = 0x0080,
  kBifBrowseForComputer = 0x1000,
  kBifBrowseForPrinter = 0x2000,
  kBifBrowseIncludeFiles = 0x4000,
  kBifShareable = 0x8000,
};

// MessageBox styles the program uses.
constexpr uint32_t kMbIconError = 0x10;

class FolderBrowser;

// Owns one item id list and frees it with the shell's allocator exactly once (when reset,
// replaced or destroyed). Movable, not copyable.
class ItemIdList {
 public:
  ItemIdList() = default;
  ItemIdList(FolderBrowser& browser, ItemId id) : browser_(id ? &browser : nullptr), id_(id) {}
  ~ItemIdList() { reset(); }
  ItemIdList(ItemIdList&& other) noexcept : browser_(other.browser_), id_(other.id_) {
    other.browser_ = nullptr;
    other.id_ = 0;
  }
  ItemIdList& operator=(ItemIdList&& other) noexcept {
    if (this != &other) {
      reset();
      browser_ = other.browser_;
      id_ = other.id_;
      other.browser_ = nullptr;
      other.id_ = 0;
    }
    return *this;
  }
  ItemIdList(const ItemIdList&) = delete;
  ItemIdList& operator=(const ItemIdList&) = delete;

  ItemId get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  inline void reset() noexcept;

 private:
  FolderBrowser* browser_ = nullptr;
  ItemId id_ = 0;
};

// The shell's allocator (IMalloc from SHGetMalloc), held until the owner goes (Release).
class ShellAllocator {
 public:
  virtual ~ShellAllocator() = default;
};

// One notification of the open dialog.
struct BrowseEvent {
  WindowHandle dialog = 0;
  uint32_t message = 0;  // BrowseMessage, or any other BFFM_ number, passed on as it came
  // kBffmSelChanged: the new selection, owned by the dialog (valid during the call only).
  ItemId item = 0;
  // kBffmValidateFailed: the text the user typed.
  Utf16 typed_text;
};

// Runs on each notification, on the calling thread, inside Browse. Its result goes back to the
// dialog (for kBffmValidateFailed: non-zero keeps the dialog open). An exception that leaves it
// does not reach the dialog: the dialog is closed as if cancelled, no later notification is
// delivered, and Browse rethrows it once the dialog is gone.
using BrowseCallback = Closure<int(const BrowseEvent& event)>;

// What SHBrowseForFolder's BROWSEINFO carries in.
struct BrowseRequest {
  WindowHandle owner = 0;  // the dialog is modal to this window
  ItemId root = 0;         // 0: the desktop
  Utf16 title;             // shown above the tree (the implementation shows it as UTF-16)
  uint32_t flags = 0;      // BrowseFlag bits
  BrowseCallback callback;
};

// What the dialog hands back.
struct BrowseResult {
  ItemIdList item;       // the chosen item; empty when the dialog was cancelled
  Utf16 display_name;    // the chosen item's display name (at most MAX_PATH - 1 characters)
  int image_index = -1;  // the chosen item's icon in the system image list
};

class FolderBrowser {
 public:
  virtual ~FolderBrowser() = default;

  // SHGetMalloc. On failure null, and `last_error` holds GetLastError's code.
  virtual std::unique_ptr<ShellAllocator> GetMalloc(ErrorCode& last_error) = 0;
  // SHGetSpecialFolderLocation with `owner` as the window for any user interaction. On
  // failure `list` is left empty and the call's HRESULT is returned.
  virtual ShellResult SpecialFolderLocation(WindowHandle owner, int csidl, ItemIdList& list) = 0;
  // The item id list of a path: the shell's allocator and the desktop folder
  // (SHGetDesktopFolder), the path in UTF-16 (at most MAX_PATH - 1 characters), then the
  // desktop folder's ParseDisplayName with no owner window and no bind context. Returns the
  // first failing HRESULT or that of ParseDisplayName; `list` stays empty on failure.
  virtual ShellResult PathToItemIdList(const Ansi& path, ItemIdList& list) = 0;
  // Shows the dialog modally and returns when the user closed it.
  virtual BrowseResult Browse(const BrowseRequest& request) = 0;
  // SHGetPathFromIDListA into MAX_PATH characters: false when the item has no file-system path
  // (`path` is then left unchanged).
  virtual bool PathFromItemIdList(ItemId item, Ansi& path) = 0;
  // Frees a list with the shell's allocator. Only ItemIdList calls it.
  virtual void FreeItemIdList(ItemId item) noexcept = 0;
  // A message box with no owner window; returns the button pressed.
  virtual int ShowMessageBox(const Utf16& text, const Utf16& caption, uint32_t style) = 0;
};

inline void ItemIdList::reset() noexcept {
  if (browser_ && id_) browser_->FreeItemIdList(id_);
  browser_ = nullptr;
  id_ = 0;
}

}  // namespace vx::os
