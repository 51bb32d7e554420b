// The configuration files the installation leaves for the suite's programs: the server's
// administration account ("accounts\Admin.uac") and settings ("Settings.ini") in the server
// folder, the administration program's preferences ("Preferences.ini") in its folder.
//
// Each operation reads its file (when it exists), changes it as a list of lines and writes it
// back whole, in the system's ANSI code page with CR LF after every line. The new content goes
// to a temporary file of a new name in the same folder, flushed to the disk, which then replaces
// the old file in one step keeping what was set on it (its security and attributes), so a write
// that fails half way (a full disk, a power cut) leaves the old file as it was. Only a file that
// another program keeps open for writing, and so cannot be replaced, is written in place.
//
// Failures raise vx::Error: "Cannot open file "NAME". MESSAGE" when an existing file cannot be
// read, "Cannot create file "NAME". MESSAGE" when it cannot be written (MESSAGE: the system's
// text for the error).
#pragma once

#include "base/text.h"
#include "install/line_list.h"
#include "os/os.h"

namespace vx::lang {
class TLanguageCatalogue;
}

namespace vx::install {

class Transaction;

class SuiteConfigFiles {
 public:
  // `languages` gives the current LANGID and texts at each call. With `changes`, each file is
  // kept for the run's undo before it is written, and its new text's name noted.
  SuiteConfigFiles(os::Os& os, const lang::TLanguageCatalogue& languages,
                   Transaction* changes = nullptr)
      : os_(os), languages_(languages), changes_(changes) {}

  // Writes server_folder + "accounts\Admin.uac" anew: "Username=Admin", "Password=" and the
  // password as typed, "Realname=" and the current text of "SPsychic", "[Admin]". The folder
  // "accounts" must exist. Folders end in a backslash. The file is always a new one, with the
  // rights of its folder: an existing one is replaced (not written into), so that neither its
  // rights nor a program that holds it open can reach the password; one that cannot be replaced
  // is an error.
  void WriteAdminAccount(const Ansi& server_folder, const Utf16& password) const;
  // Updates server_folder + "Settings.ini": "[INI-Version]" 1 when missing; the administration
  // program's quoted path when it is being installed and no location is recorded yet; the
  // current LANGID under "[Vexora GUI Language]". Written also when nothing changed.
  void UpdateServerSettings(const Ansi& server_folder, const Ansi& admin_folder,
                            bool install_admin) const;
  // Updates admin_folder + "Preferences.ini": the current LANGID under "[Language]".
  void UpdateAdminPreferences(const Ansi& admin_folder) const;

 private:
  // The file's lines; none when it does not exist.
  LineList ReadIfExists(const Ansi& path) const;
  // Writes the file at `path`; `fresh`: as a new file (see WriteAdminAccount).
  void Write(const Ansi& path, const LineList& lines, bool fresh = false) const;
  Ansi CurrentLangId() const;
  // `what` ("Cannot open file") with the path in quotes and the system's text for `code`.
  Utf16 FileError(const char16_t* what, const Ansi& path, os::ErrorCode code) const;

  os::Os& os_;
  const lang::TLanguageCatalogue& languages_;
  Transaction* changes_;
};

}  // namespace vx::install
