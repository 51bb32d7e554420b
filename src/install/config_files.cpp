#include "install/config_files.h"

#include "base/error.h"
#include "install/transaction.h"
#include "lang/catalogue.h"

namespace vx::install {

void SuiteConfigFiles::WriteAdminAccount(const Ansi& server_folder, const Utf16& password) const {
  LineList lines;
  lines.emplace_back("Username=Admin");
  lines.push_back("Password=" + os_.locale.ToAnsi(password));
  lines.push_back("Realname=" + os_.locale.ToAnsi(languages_.GetConstant("SPsychic")));
  lines.emplace_back("[Admin]");
  Write(server_folder + "accounts\\Admin.uac", lines, true);
}

void SuiteConfigFiles::UpdateServerSettings(const Ansi& server_folder, const Ansi& admin_folder,
                                            bool install_admin) const {
  const Ansi path = server_folder + "Settings.ini";
  LineList lines = ReadIfExists(path);
  AddHeaderIfMissing(os_.locale, lines, "[INI-Version]", "1");
  // A location recorded before is kept, also when the program now goes elsewhere.
  if (install_admin)
    AddHeaderIfMissing(os_.locale, lines, "[Vexora Administration Location]",
                       "\"" + admin_folder + "VexoraAdmin.exe\"");
  SetHeaderValue(os_.locale, lines, "[Vexora GUI Language]", CurrentLangId());
  Write(path, lines);
}

void SuiteConfigFiles::UpdateAdminPreferences(const Ansi& admin_folder) const {
  const Ansi path = admin_folder + "Preferences.ini";
  LineList lines = ReadIfExists(path);
  SetHeaderValue(os_.locale, lines, "[Language]", CurrentLangId());
  Write(path, lines);
}

LineList SuiteConfigFiles::ReadIfExists(const Ansi& path) const {
  // Read straight away rather than after an existence test: only a file that is surely not
  // there counts as empty, so that a file that merely could not be looked at is never
  // replaced by a new one without the programs' own settings.
  os::Bytes bytes;
  const os::ErrorCode code = os_.files.ReadFile(path, bytes);
  if (code == os::kErrorFileNotFound || code == os::kErrorPathNotFound) return {};
  if (code) throw Error(FileError(u"Cannot open file", path, code));
  return SplitLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void SuiteConfigFiles::Write(const Ansi& path, const LineList& lines, bool fresh) const {
  const Ansi text = JoinLines(lines);
  const os::Bytes data(text.begin(), text.end());
  if (changes_)
    if (const os::ErrorCode code = changes_->KeepFile(path))
      throw Error(FileError(u"Cannot create file", path, code));
  // The new text goes to a file of a new name beside the old one (on its volume, so that the
  // replacement is one step), and is on the disk before it takes the old file's place.
  const Ansi temporary = changes_ ? changes_->StagingName(path) : FreeStagingName(os_.files, path);
  os::ErrorCode code = os_.files.WriteFile(temporary, data);
  if (fresh) {
    // A new file under a new name, which then takes the old one's place as a new object.
    if (!code) code = os_.files.MoveFile(temporary, path);
    if (!code) return;
    os_.files.DeleteFile(temporary);
    throw Error(FileError(u"Cannot create file", path, code));
  }
  bool refused = false;
  if (!code) {
    code = os_.files.ReplaceFile(temporary, path);
    if (!code) return;  // the temporary file is the file now
    refused = code == os::kErrorSharingViolation || code == os::kErrorAccessDenied ||
              code == os::kErrorUnableToRemoveReplaced;
  }
  os_.files.DeleteFile(temporary);
  if (refused) {
    // Another program keeps the file open, sharing writing but not deleting (a backup or
    // indexing program, a viewer): it cannot be replaced, but it can be written in place.
    // That write is not one step (an interruption half way would leave the file partly
    // written), so it is only the way out where the replacement is refused. A file held
    // without any sharing refuses this too, and stays an error.
    const os::ErrorCode in_place = os_.files.RewriteFile(path, data);
    if (in_place != os::kErrorFileNotFound) code = in_place;
  }
  if (code) throw Error(FileError(u"Cannot create file", path, code));
}

Ansi SuiteConfigFiles::CurrentLangId() const {
  return DecimalDigits(languages_.CurrentLangId());
}

Utf16 SuiteConfigFiles::FileError(const char16_t* what, const Ansi& path,
                                  os::ErrorCode code) const {
  Utf16 text = what;
  text += u" \"";
  text += os_.locale.FromAnsi(path);
  text += u"\". ";
  text += os_.locale.FromAnsi(os_.system.ErrorMessage(code));
  return text;
}

}  // namespace vx::install
