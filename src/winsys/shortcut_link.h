// TShortcutLink: the shell shortcut (.lnk) writer, a component owned by its form.
//
// One instance writes any number of shortcuts: set the properties of one, call
// CreateShortcut, change what differs for the next. Properties keep their values after a save,
// so a caller must set or clear every property that differs between two shortcuts.
// All texts are ANSI text in the system's code page, handed to the shell as they are.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "os/os.h"
#include "ui/widgets.h"

namespace vx {

// The window state a shortcut starts its program in.
enum TShowCmd : int { scShowMaximized = 0, scShowMinimized = 1, scShowNormal = 2 };

// A shortcut file that could not be saved.
class EShortcutError : public Error {
 public:
  using Error::Error;
};

class TShortcutLink : public ui::Component {
 public:
  // A new instance: every text empty, IconNumber 0, no hot key, ShowCmd scShowNormal.
  TShortcutLink(std::string_view name, ui::Control* owner, os::Os& os);

  // Full path of the .lnk file to write; its folder must exist.
  const Ansi& ShortcutFile() const { return shortcut_file_; }
  void SetShortcutFile(Ansi value) { shortcut_file_ = std::move(value); }
  // The file the shortcut starts or opens.
  const Ansi& Target() const { return link_.path; }
  void SetTarget(Ansi value) { link_.path = std::move(value); }
  const Ansi& WorkingDir() const { return link_.working_directory; }
  void SetWorkingDir(Ansi value) { link_.working_directory = std::move(value); }
  // The shortcut's comment.
  const Ansi& Description() const { return link_.description; }
  void SetDescription(Ansi value) { link_.description = std::move(value); }
  const Ansi& Arguments() const { return link_.arguments; }
  void SetArguments(Ansi value) { link_.arguments = std::move(value); }
  // The file holding the icon; empty means the target's own icon.
  const Ansi& IconLocation() const { return link_.icon_location; }
  void SetIconLocation(Ansi value) { link_.icon_location = std::move(value); }
  // Index of the icon within IconLocation.
  uint16_t IconNumber() const { return static_cast<uint16_t>(link_.icon_index); }
  void SetIconNumber(uint16_t value) { link_.icon_index = value; }

  // The key that starts the shortcut together with Ctrl and Alt, as one character; a space
  // means none. Setting keeps the first character only, with a-z upper-cased; an empty value
  // or a control character (below the space) is stored as a space.
  Ansi HotKey() const;
  void SetHotKey(const Ansi& value);

  // Stored as the show command the shortcut carries: SW_SHOWMAXIMIZED (3) for
  // scShowMaximized, SW_SHOWMINNOACTIVE (7) for scShowMinimized, SW_RESTORE (9) for
  // scShowNormal.
  TShowCmd ShowCmd() const;
  void SetShowCmd(TShowCmd value);

  // Writes ShortcutFile (overwriting an existing file) from the properties. A hot key other
  // than a space becomes Ctrl+Alt+that character. Raises EShortcutError "Unable to create
  // .lnk file" when the file cannot be saved, and Error with the system's COM error text when
  // the shell's link object cannot be had. Leaves the properties as they are.
  void CreateShortcut();

  // The user's desktop, start-menu programs and Startup folders, as the shell gives them
  // (normally without a trailing backslash); empty when the shell cannot locate the folder.
  Ansi DesktopFolder() const;
  Ansi ProgramsFolder() const;
  Ansi StartupFolder() const;

 private:
  Ansi GetShellFolder(int csidl) const;
  // The program's message for a COM failure: the system's text of `result`, or one naming
  // its code when the system has none.
  Utf16 ComErrorMessage(os::HResult result) const;

  os::Os& os_;
  Ansi shortcut_file_;
  // The properties as the link object takes them: the hot key with Ctrl and Alt (0 for none),
  // the show command as the shell stores it.
  os::ShellLinkData link_;
};

}  // namespace vx
