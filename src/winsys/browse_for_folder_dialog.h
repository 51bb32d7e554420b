// TBrowseForFolderDialog: a window-less component around the shell's folder-browse dialog.
//
// Set the root (SystemFolder, or CustomFolder), Title and Options, call Execute; when it returns
// true the chosen item is in FolderPath (when it has a file-system path), DisplayName,
// ImageIndex and SelectedItemIDList. A cancelled dialog changes none of these. The events run
// inside Execute, on the calling thread, while the dialog is open.
//
// Texts: Title, DisplayName and the typed name of OnValidateFailed are UTF-16 (the dialog is
// shown through the shell's UTF-16 interface so that any translated title reads right);
// CustomFolder and FolderPath are paths in the system's ANSI code page.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/closure.h"
#include "base/text.h"
#include "os/os.h"
#include "ui/widgets.h"

namespace vx {

// The root of the tree. Every value but sfCustom stands for a shell folder (SystemFolderCsidl).
enum TSystemFolder : uint8_t {
  sfDesktop,
  sfIE,
  sfPrograms,
  sfControlPanel,
  sfPrinters,
  sfPersonal,
  sfFavorites,
  sfStartup,
  sfRecent,
  sfSendTo,
  sfRecycleBin,
  sfStartMenu,
  sfDesktopDir,
  sfDrives,
  sfNetwork,
  sfNethood,
  sfFonts,
  sfTemplates,
  sfCommonStartMenu,
  sfCommonPrograms,
  sfCommonStartup,
  sfCommonDesktopDir,
  sfAppdata,
  sfPrintHood,
  sfLocalAppdata,
  sfAltStartup,
  sfCommonAltStartup,
  sfCommonFavorites,
  sfIECache,
  sfCookies,
  sfHistory,
  sfCommonAppData,
  sfWindows,
  sfSystem,
  sfProgramFiles,
  sfMyPictures,
  sfProfile,
  sfx86System,
  sfx86ProgramFiles,
  sfCommonFiles,
  sfx86CommonFiles,
  sfCommonTemplates,
  sfCommonDocuments,
  sfCommonAdminTools,
  sfAdminTools,
  sfConnections,
  sfCustom,
};

// The shell folder identifier (CSIDL) of a root: the values up to sfStartMenu are the CSIDLs
// 0 to 0x0B, the following ones skip the four CSIDLs 0x0C to 0x0F (sfDesktopDir is 0x10).
// -1 for sfCustom, whose root is a path.
int SystemFolderCsidl(TSystemFolder folder);

enum TBrowseOption : uint8_t {
  bfReturnOnlyFSDirs,
  bfDontGoBelowDomain,
  bfStatusText,
  bfReturnFSAncestors,
  bfEditBox,
  bfValidate,
  bfNewStyle,
  bfIncludeURLs,
  bfComputer,
  bfPrinter,
  bfIncludeFiles,
  bfShareable,
};

// Bit n of a set stands for option n.
using TBrowseOptions = uint16_t;
constexpr TBrowseOptions BrowseOptions(std::initializer_list<TBrowseOption> members) {
  TBrowseOptions set = 0;
  for (TBrowseOption o : members) set = static_cast<TBrowseOptions>(set | (1u << o));
  return set;
}
constexpr bool HasOption(TBrowseOptions set, TBrowseOption option) {
  return (set >> option) & 1u;
}

// The BIF_ flags of a set of options.
uint32_t BrowseFlags(TBrowseOptions options);

class TBrowseForFolderDialog;

// The dialog has been created.
using TOnInitializedEvent =
    Closure<void(TBrowseForFolderDialog& Sender, os::WindowHandle BrowserHWND)>;
// The selection in the tree changed. ItemID is the dialog's (valid during the call);
// aFolderPath is empty when the selection has no file-system path.
using TOnSelectionChanged =
    Closure<void(TBrowseForFolderDialog& Sender, os::WindowHandle BrowserHWND, os::ItemId ItemID,
                 const Ansi& aFolderPath)>;
// The name typed into the edit box names no item. KeepExecuting is true on entry; leaving it
// true keeps the dialog open.
using TOnValidateFailed = Closure<void(TBrowseForFolderDialog& Sender, os::WindowHandle BrowserHWND,
                                       const Utf16& InvalidName, bool& KeepExecuting)>;

class TBrowseForFolderDialog : public ui::Component {
 public:
  // The owner is the control whose window the dialog is modal to (the form); without a
  // window of its own (or none yet) the dialog has no owner window.
  TBrowseForFolderDialog(std::string_view name, ui::Control* owner, os::Os& os);
  ~TBrowseForFolderDialog() override;

  // Every setter raises the program's Error while Execute runs ("Can't change folder during
  // Execute!", "... title ...", "... options ...") and the property keeps its value.

  TSystemFolder SystemFolder() const { return system_folder_; }
  // Any value but sfCustom also empties CustomFolder.
  void SetSystemFolder(TSystemFolder folder);
  const Ansi& CustomFolder() const { return custom_folder_; }
  // Takes only the path of an existing folder, and then makes SystemFolder sfCustom; any other
  // value (an empty one too) is ignored without a word.
  void SetCustomFolder(const Ansi& path);
  // The dialog shows at most its first kTitleLimit characters.
  const Utf16& Title() const { return title_; }
  void SetTitle(const Utf16& title);
  TBrowseOptions Options() const { return options_; }
  // Stores the set with the options the given ones need: bfShareable adds bfNewStyle,
  // bfValidate adds bfEditBox, bfIncludeURLs adds bfNewStyle, bfEditBox and bfIncludeFiles.
  void SetOptions(TBrowseOptions options);

  TOnInitializedEvent OnInitialized;
  TOnSelectionChanged OnSelectionChanged;
  TOnValidateFailed OnValidateFailed;

  // Shows the dialog modally; true when the user chose an item, false when cancelled. Raises
  // "Dialog is already executing" when called from inside itself, "The specified folder does
  // not exists!" when the root cannot be located, the system's message when the shell's
  // allocator cannot be obtained, and whatever an event handler raises (the dialog is then
  // closed and no result changes).
  bool Execute();

  // File-system path of the last chosen item that had one; empty until then.
  const Ansi& FolderPath() const { return folder_path_; }
  const Utf16& DisplayName() const { return display_name_; }
  // -1 until an item has been chosen.
  int ImageIndex() const { return image_index_; }
  // The last chosen item, owned by the component; 0 until an item has been chosen.
  os::ItemId SelectedItemIDList() const { return selected_.get(); }
  // The open dialog's window, as its last notification gave it; 0 before the first.
  os::WindowHandle BrowserHWND() const { return browser_hwnd_; }
  bool Executing() const { return executing_; }

  // Handles one notification of the open dialog; the result goes back to the dialog.
  int BrowseCallback(const os::BrowseEvent& event);

  static constexpr size_t kTitleLimit = 1000;

 private:
  os::WindowHandle OwnerWindow() const;
  void RefuseWhileExecuting(const char16_t* message) const;

  os::Os& os_;
  TSystemFolder system_folder_ = sfDesktop;
  Ansi custom_folder_;
  Utf16 title_;
  TBrowseOptions options_ = 0;
  Ansi folder_path_;
  Utf16 display_name_;
  int image_index_ = -1;
  os::ItemIdList selected_;
  os::WindowHandle browser_hwnd_ = 0;
  bool executing_ = false;
};

}  // namespace vx
