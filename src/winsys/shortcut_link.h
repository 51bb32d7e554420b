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
  const Ansi& Target() const { return target_; }
  void SetTarget(Ansi value) { target_ = std::move(value); }
  const Ansi& WorkingDir() const { return working_dir_; }
  void SetWorkingDir(Ansi value) { working_dir_ = std::move(value); }
  // The shortcut's comment.
  const Ansi& Description() const { return description_; }
  void SetDescription(Ansi value) { description_ = std::move(value); }
  const Ansi& Arguments() const { return arguments_; }
  void SetArguments(Ansi value) { arguments_ = std::move(value); }
  // The file holding the icon; empty means the target's own icon.
  const Ansi& IconLocation() const { return icon_location_; }
  void SetIconLocation(Ansi value) { icon_location_ = std::move(value); }
  // Index of the icon within IconLocation.
  uint16_t IconNumber() const { return icon_number_; }
  void SetIconNumber(uint16_t value) { icon_number_ = value; }

  // The key that starts the shortcut together with Ctrl and Alt, as one character; a space
  // means none. Setting keeps the first character only, with a-z upper-cased; an empty value
  // or a control character (below the space) is stored as a space.
  Ansi HotKey() const { return Ansi(1, hot_key_); }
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
  Ansi target_;
  Ansi working_dir_;
  Ansi description_;
  Ansi arguments_;
  Ansi icon_location_;
  char hot_key_ = ' ';
  int show_command_ = 9;
  uint16_t icon_number_ = 0;
};

}  // namespace vx
