#include "install/transaction.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "install/run_lock.h"
#include "install/setup_keys.h"
#include "winsys/svc_manager.h"

namespace vx::install {
namespace {

// The journal's work items, one line each, fields separated by '|' (which no path, key or
// value name of the run holds). Each is stored with the run's identifier in front ("<run>|"):
// the items of the run that wrote item 1 are the journal, anything else is passed over.
//   folder|F            the run made the folder F
//   rights|F|SDDL       the rights of the folder F were these
//   new|P               no file was at P; the run makes one
//   security|P|SDDL     the file at P, about to be set aside, has rights of its own (an owner
//                       and a protected DACL); the undo gives them back once it is put back
//   backup|P|B          the file at P is copied aside to B ...
//   saved|P             ... and the copy is complete
//   key|K               the key K did not exist
//   value|K|N|-         the value N of the key K did not exist
//   value|K|N|T|HEX     it had the type T and these bytes
//   service|S|IMAGE     the service S is about to be registered with the command line IMAGE
//   registered|S        ... and it was
//   stopped|S           the running service S is about to be stopped
//   remove|S            the service S is to be removed once the run has succeeded
//   ended|P             the program P is about to be ended
//   commit              the run has succeeded; what is left is its commit
//
// The leftovers (kLeftoversKey) are files, one a value, that a commit could not delete:
//   leftover|P          the file P (a copy set aside or a staging file) is to be deleted
constexpr char kSeparator = '|';
constexpr char kBackupSuffix[] = ".vxbak";
constexpr char kStagingSuffix[] = ".vxnew";

std::vector<std::string_view> Fields(std::string_view item) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t end = item.find(kSeparator, start);
    fields.push_back(item.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

Ansi Item(std::initializer_list<std::string_view> fields) {
  Ansi item;
  for (std::string_view field : fields) {
    if (!item.empty()) item += kSeparator;
    item += field;
  }
  return item;
}

Ansi Upper(std::string_view text) {
  Ansi out(text);
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return out;
}

Ansi Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  Ansi text;
  for (uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  auto digit = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

std::optional<uint32_t> Number(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(ch - '0');
  }
  return value;
}

// --- What a journal read back may name ---------------------------------------------------

// The files the run writes, by name.
constexpr const char* kOwnFiles[] = {"Vexora.exe",
                                     "VexoraAdmin.exe",
                                     "InstallService.bat",
                                     "UninstallService.bat",
                                     "StartService.bat",
                                     "StopService.bat",
                                     "Uninstall.exe",
                                     "LICENSE.htm",
                                     "Settings.ini",
                                     "Admin.uac",
                                     "Preferences.ini",
                                     "Vexora Suite Online.url",
                                     "Uninstall.lnk",
                                     "LICENSE.lnk",
                                     "Vexora.lnk",
                                     "Vexora - Start Service.lnk",
                                     "Vexora - Stop Service.lnk",
                                     "Vexora Administration.lnk",
                                     "Vexora Suite FAQ.lnk"};

// A full path (a drive's or a share's) without "." or ".." on the way.
bool IsFullPath(std::string_view path) {
  const bool drive = path.size() > 3 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
                     path[1] == ':' && path[2] == '\\';
  const bool share = path.size() > 2 && path[0] == '\\' && path[1] == '\\';
  if (!drive && !share) return false;
  if (path.find('/') != std::string_view::npos) return false;
  for (size_t start = drive ? 3 : 2; start <= path.size();) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string_view NameOf(std::string_view path) {
  return path.substr(path.rfind('\\') + 1);
}

// A file of the run's own: one it installs, writes or makes under a staging name.
bool IsOwnFile(std::string_view path) {
  if (!IsFullPath(path)) return false;
  std::string_view name = NameOf(path);
  // A staging name: the file's own, the suffix and maybe a number.
  if (const size_t at = Upper(name).rfind(Upper(kStagingSuffix)); at != Ansi::npos) {
    const std::string_view number = name.substr(at + sizeof kStagingSuffix - 1);
    if (number.empty() || Number(number)) name = name.substr(0, at);
  }
  for (const char* own : kOwnFiles)
    if (Upper(name) == Upper(own)) return true;
  // "Vexora Suite FAQ (<LANGID>).htm"
  constexpr std::string_view kFaq = "VEXORA SUITE FAQ (", kFaqEnd = ").HTM";
  const Ansi upper = Upper(name);
  return upper.starts_with(kFaq) && upper.ends_with(kFaqEnd) &&
         Number(std::string_view(upper).substr(
             kFaq.size(), upper.size() - kFaq.size() - kFaqEnd.size())) != std::nullopt;
}

// The name a file of the run's is set aside under: its own with the suffix and maybe a number.
bool IsBackupOf(std::string_view backup, std::string_view path);

// A file the run sets aside or writes under a staging name: what a commit may leave over.
bool IsOwnLeftover(std::string_view path) {
  const Ansi upper = Upper(path);
  const size_t at = upper.rfind(Upper(kBackupSuffix));
  if (at != Ansi::npos && IsOwnFile(path.substr(0, at)) && IsBackupOf(path, path.substr(0, at)))
    return true;
  return upper.rfind(Upper(kStagingSuffix)) != Ansi::npos && IsOwnFile(path);
}

bool IsBackupOf(std::string_view backup, std::string_view path) {
  if (backup.size() <= path.size() || Upper(backup.substr(0, path.size())) != Upper(path))
    return false;
  std::string_view rest = backup.substr(path.size());
  if (Upper(rest.substr(0, sizeof kBackupSuffix - 1)) != Upper(kBackupSuffix)) return false;
  rest.remove_prefix(std::min(rest.size(), sizeof kBackupSuffix - 1));
  return rest.empty() || Number(rest) != std::nullopt;
}

// The keys whose values the run changes.
bool IsOwnKey(std::string_view key) {
  const Ansi upper = Upper(key);
  return upper == Upper(kRunKeyPath) || upper == Upper(kServiceKeyPath) ||
         upper == Upper(kUninstallKeyPath);
}

// Whether a work item read back from the journal names only what the run itself changes.
bool IsOwnItem(std::string_view item) {
  const std::vector<std::string_view> f = Fields(item);
  const std::string_view kind = f[0];
  if (kind == "commit") return f.size() == 1;
  if (kind == "folder") return f.size() == 2 && IsFullPath(f[1]);
  if (kind == "key") return f.size() == 2 && IsOwnKey(f[1]);
  if (kind == "rights") return f.size() == 3 && IsFullPath(f[1]) && f[2].starts_with("O:");
  if (kind == "new" || kind == "saved" || kind == "ended") return f.size() == 2 && IsOwnFile(f[1]);
  if (kind == "backup") return f.size() == 3 && IsOwnFile(f[1]) && IsBackupOf(f[2], f[1]);
  if (kind == "security")
    return f.size() == 3 && IsOwnFile(f[1]) && f[2].starts_with("O:") &&
           f[2].find("D:P") != std::string_view::npos;
  if (kind == "value")
    return (f.size() == 4 && f[3] == "-" && IsOwnKey(f[1])) ||
           (f.size() == 5 && IsOwnKey(f[1]) && Number(f[3]) && FromHex(f[4]));
  if (kind == "service") return f.size() == 3 && Upper(f[1]) == Upper(kServiceName);
  if (kind == "registered" || kind == "stopped" || kind == "remove")
    return f.size() == 2 && Upper(f[1]) == Upper(kServiceName);
  return false;
}

bool Has(const std::vector<Ansi>& items, std::initializer_list<std::string_view> fields) {
  return std::find(items.begin(), items.end(), Item(fields)) != items.end();
}

// Whether the file or folder is not there (any more): also where no file can have its name.
bool Gone(os::ErrorCode code) {
  return code == os::kErrorSuccess || code == os::kErrorFileNotFound ||
         code == os::kErrorPathNotFound || code == os::kErrorInvalidName;
}

// The read-only attribute of the file at `path` cleared, where Windows refused a change to it
// (`code`) because of it: whether it was (the change may then be tried again).
bool ClearedReadOnly(os::FileSystem& files, os::ErrorCode code, const Ansi& path) {
  uint32_t attributes = 0;
  return code == os::kErrorAccessDenied && !files.ReadAttributes(path, attributes) &&
         (attributes & os::kAttributeReadOnly) &&
         !files.WriteAttributes(path, attributes & ~os::kAttributeReadOnly);
}

// DeleteFile, read-only or not.
os::ErrorCode Delete(os::FileSystem& files, const Ansi& path) {
  os::ErrorCode code = files.DeleteFile(path);
  if (ClearedReadOnly(files, code, path)) code = files.DeleteFile(path);
  return code;
}

// MoveFile onto a file that may be read-only.
os::ErrorCode MoveOnto(os::FileSystem& files, const Ansi& source, const Ansi& target) {
  os::ErrorCode code = files.MoveFile(source, target);
  if (ClearedReadOnly(files, code, target)) code = files.MoveFile(source, target);
  return code;
}

// Carries out the undo or the commit of a list of work items.
class Finisher {
 public:
  Finisher(const InstallationContext& c, const std::vector<Ansi>& items) : c_(c), items_(items) {}

  // Every change undone, the last first; the services the run stopped are started again last,
  // once their programs are back. The first failure's message, or nothing.
  std::optional<Utf16> Undo() {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) UndoItem(*it);
    RestartStoppedServices();
    return failure_;
  }

  // The commit: the copies set aside deleted, the service to be removed removed, a stopped one
  // started again. The files that could not be deleted (another program holds them) are added
  // to `leftovers`.
  void Commit(std::vector<Ansi>& leftovers) {
    for (const Ansi& item : items_) {
      const std::vector<std::string_view> f = Fields(item);
      if (f[0] == "backup" && Has(items_, {"saved", f[1]})) {
        if (!Gone(Delete(c_.os.files, Ansi(f[2])))) leftovers.emplace_back(f[2]);
      } else if (f[0] == "new" && Upper(NameOf(f[1])).find(Upper(kStagingSuffix)) != Ansi::npos) {
        if (!Gone(DeleteIfThere(Ansi(f[1])))) leftovers.emplace_back(f[1]);
      } else if (f[0] == "remove" && c_.services) {
        try {
          // A running service is only marked for deletion; the system removes it when it stops.
          c_.services->UnregisterService(Ansi(f[1]));
        } catch (const Error&) {
          // No such service, or no rights: there is nothing more to do about it here.
        }
      }
    }
    RestartStoppedServices();
  }

 private:
  void Note(std::u16string_view text) {
    if (c_.unattended.log) c_.unattended.log->Note("Undo", text);
  }
  Utf16 Text(std::string_view ansi) const { return c_.os.locale.FromAnsi(Ansi(ansi)); }

  void Check(os::ErrorCode code, const char16_t* what, std::string_view path) {
    if (Gone(code) || failure_) return;
    Utf16 text = what;
    text += u" \"";
    text += Text(path);
    text += u"\". ";
    text += Text(c_.os.system.ErrorMessage(code));
    failure_ = text;
  }

  os::ErrorCode DeleteIfThere(const Ansi& path) {
    if (!c_.os.files.FileExists(path)) return os::kErrorSuccess;
    return Delete(c_.os.files, path);
  }

  void UndoItem(const Ansi& item) {
    os::Os& os = c_.os;
    const std::vector<std::string_view> f = Fields(item);
    const std::string_view kind = f[0];
    if (kind == "folder") {
      // A folder that holds something the run did not put there stays.
      const os::ErrorCode code = os.files.RemoveDirectory(Ansi(f[1]));
      if (!Gone(code) && code != os::kErrorDirNotEmpty)
        Note(u"The folder \"" + Text(f[1]) + u"\" could not be removed.");
    } else if (kind == "rights") {
      const os::ErrorCode code = os.files.WriteSecurity(Ansi(f[1]), Ansi(f[2]));
      if (code && !failure_) failure_ = u"Failed to set the rights of \"" + Text(f[1]) + u"\"";
    } else if (kind == "new") {
      Check(Delete(os.files, Ansi(f[1])), u"Cannot delete file", f[1]);
    } else if (kind == "security") {
      RestoreSecurity(Ansi(f[1]), Ansi(f[2]));
    } else if (kind == "backup") {
      const Ansi path(f[1]), backup(f[2]);
      if (Has(items_, {"saved", f[1]})) {
        // Gone already: put back by an undo before this one.
        if (!os.files.FileExists(backup)) return;
        // A file the run installed read-only gives way; the one put back has its own
        // attributes again, which its copy kept.
        const os::ErrorCode moved = MoveOnto(os.files, backup, path);
        // A file in use cannot have been changed by the run (a program whose question was
        // answered Abort): it is the kept one still, and the copy set aside goes.
        os::Bytes now, kept;
        if ((moved == os::kErrorAccessDenied || moved == os::kErrorSharingViolation) &&
            !os.files.ReadFile(path, now) && !os.files.ReadFile(backup, kept) && now == kept)
          Check(Delete(os.files, backup), u"Cannot delete file", backup);
        else
          Check(moved, u"Cannot create file", path);
      } else {
        // Cut short before it was complete: the file itself was not changed yet.
        Check(Delete(os.files, backup), u"Cannot delete file", backup);
      }
    } else if (kind == "value") {
      UndoValue(f);
    } else if (kind == "key") {
      const os::ErrorCode code = os.registry.RemoveKey(Ansi(f[1]), 0);
      if (!Gone(code) && !failure_) failure_ = u"Failed to delete the key " + Text(f[1]);
    } else if (kind == "service") {
      if (c_.services && (Has(items_, {"registered", f[1]}) || RegisteredWith(f[1], f[2]))) {
        try {
          c_.services->UnregisterService(Ansi(f[1]));
        } catch (const Error& e) {
          if (!failure_) failure_ = e.message();
        }
      }
    } else if (kind == "ended") {
      Note(u"The program \"" + Text(f[1]) + u"\" was ended by the setup; it is not started again.");
    }
  }

  // The file put back gets its own rights again: a copy has those of its folder. Where the owner
  // cannot be given back (the token may not set another owner), the DACL still is.
  void RestoreSecurity(const Ansi& path, const Ansi& sddl) {
    os::FileSystem& files = c_.os.files;
    if (!files.FileExists(path)) return;
    if (!files.WriteSecurity(path, sddl)) return;
    const os::ErrorCode code = files.WriteSecurity(path, sddl.substr(sddl.find("D:")));
    if (code && !failure_) failure_ = u"Failed to set the rights of \"" + Text(path) + u"\"";
    if (!code) Note(u"The rights of \"" + Text(path) + u"\" are back, its owner is not.");
  }

  // Whether the service `name` is registered with the command line `image`, as the run was
  // about to register it (a kill may have come right after the registration).
  bool RegisteredWith(std::string_view name, std::string_view image) {
    std::unique_ptr<os::RegistryKey> key;
    if (Upper(name) != Upper(kServiceName) ||
        c_.os.registry.OpenKey(kServiceKeyPath, os::kKeyRead, key))
      return false;
    Ansi image_path;
    return !key->ReadString("ImagePath", image_path) && image_path.starts_with(image);
  }

  void UndoValue(const std::vector<std::string_view>& f) {
    os::Registry& registry = c_.os.registry;
    const Ansi key_path(f[1]), name(f[2]);
    std::unique_ptr<os::RegistryKey> key;
    if (f.size() == 4) {
      const os::ErrorCode opened = registry.OpenKey(key_path, os::kKeyRead | os::kKeyWrite, key);
      if (opened == os::kErrorFileNotFound) return;
      os::ErrorCode code = opened;
      if (!code) code = key->DeleteValue(name);
      if (!Gone(code) && !failure_) failure_ = u"Failed to delete data for '" + Text(name) + u"'";
      return;
    }
    os::RegistryValue value{*Number(f[3]), *FromHex(f[4])};
    os::ErrorCode code = registry.CreateKey(key_path, os::kKeyRead | os::kKeyWrite, key);
    if (!code) code = key->WriteValue(name, value);
    if (code && !failure_) failure_ = u"Failed to set data for '" + Text(name) + u"'";
  }

  void RestartStoppedServices() {
    for (const Ansi& item : items_) {
      const std::vector<std::string_view> f = Fields(item);
      if (f[0] != "stopped" || Has(items_, {"remove", f[1]}) || !c_.services) continue;
      const Ansi name(f[1]);
      os::ServiceStatus status;
      try {
        if (c_.services->GetServiceStatus(name, status) &&
            status.current_state == os::kServiceRunning)
          continue;
      } catch (const Error&) {
        continue;  // no such service (any more): nothing to start
      }
      bool running = false;
      try {
        running = c_.services->LaunchService(name, {});
      } catch (const Error&) {
        // Said below.
      }
      if (!running) Note(u"The service \"" + Text(f[1]) + u"\" could not be started again.");
    }
  }

  const InstallationContext& c_;
  const std::vector<Ansi>& items_;
  std::optional<Utf16> failure_;
};

}  // namespace

Ansi FreeStagingName(const os::FileSystem& files, const Ansi& path) {
  Ansi name = path + kStagingSuffix;
  for (int n = 2; n < 100 && files.FileExists(name); ++n)
    name = path + kStagingSuffix + DecimalDigits(static_cast<unsigned>(n));
  return name;
}

namespace {

os::Registry& JournalRegistry(const InstallationContext& c) {
  return c.journal_registry ? *c.journal_registry : c.os.registry;
}

void RemoveJournal(const InstallationContext& c) {
  RemoveSetupKey(JournalRegistry(c), kJournalKey);
}

Utf16 JournalPlace() {
  return Utf16(u"HKEY_LOCAL_MACHINE\\") + AsciiToUtf16(kJournalKey);
}

// What an undo that could not be completed tells, after the step that failed: where its
// journal stays and what the administrator can do about it.
Utf16 StuckUndoText(const Utf16& failure) {
  return failure + u" The changes not undone are kept in the setup's journal (" + JournalPlace() +
         u"): end the program that holds the file, then run the setup again; it completes the "
         u"undo before anything else.";
}

// An identifier no other run has: the local time, the tick count and a number of the process's
// own.
Ansi NewRunId(const os::Os& os) {
  static unsigned runs = 0;
  const os::LocalTime t = os.clock.Now();
  Ansi id;
  for (unsigned part : {unsigned{t.year}, unsigned{t.month}, unsigned{t.day}, unsigned{t.hour},
                        unsigned{t.minute}, unsigned{t.second}, unsigned{t.milliseconds}}) {
    id += DecimalDigits(part);
    id += '.';
  }
  id += DecimalDigits(os.clock.TickCount());
  id += '.';
  id += DecimalDigits(++runs);
  return id;
}

// The values "1", "2", ... of `key` up to the first that is missing.
std::vector<Ansi> ReadNumbered(const os::RegistryKey& key) {
  std::vector<Ansi> values;
  for (unsigned n = 1;; ++n) {
    Ansi value;
    if (key.ReadString(DecimalDigits(n), value)) return values;
    values.push_back(std::move(value));
  }
}

// Writes the key `path` anew with the values "1", "2", ... (none: the key is removed). Whether
// it worked.
bool WriteNumbered(os::Os& os, os::Registry& registry, const char* path,
                   const std::vector<Ansi>& values) {
  const os::ErrorCode removed = RemoveSetupKey(registry, path);
  if (!Gone(removed)) return false;
  if (values.empty()) return true;
  std::unique_ptr<os::RegistryKey> key;
  if (CreateSetupKey(os, registry, path, key)) return false;
  for (size_t i = 0; i < values.size(); ++i)
    if (key->WriteString(DecimalDigits(i + 1), values[i])) return false;
  return true;
}

// Adds `files` to the leftovers of earlier commits. Whether they are noted.
bool NoteLeftovers(const InstallationContext& c, const std::vector<Ansi>& files) {
  if (files.empty()) return true;
  os::Registry& registry = JournalRegistry(c);
  std::vector<Ansi> all;
  std::unique_ptr<os::RegistryKey> key;
  const os::ErrorCode opened = OpenSetupKey(c.os, registry, kLeftoversKey, kSetupKeyRead, key);
  if (opened == os::kErrorInvalidOwner) {
    if (c.unattended.log) c.unattended.log->Note("Error", ForeignSetupKeyText(kLeftoversKey));
    return false;
  }
  if (!opened) all = ReadNumbered(*key);
  key.reset();
  for (const Ansi& file : files) {
    const Ansi item = Item({"leftover", file});
    if (std::find(all.begin(), all.end(), item) == all.end()) all.push_back(item);
  }
  const bool noted = WriteNumbered(c.os, registry, kLeftoversKey, all);
  if (InstallationLog* log = c.unattended.log)
    for (const Ansi& file : files)
      log->Note(noted ? "Leftover" : "Error",
                (noted ? u"Kept for a later setup to delete (another program holds it): "
                       : u"Cannot note the file for a later setup to delete: ") +
                    c.os.locale.FromAnsi(file));
  return noted;
}

// Deletes what earlier commits left over, where it can now; the rest stays noted.
void DeleteLeftovers(const InstallationContext& c) {
  os::Registry& registry = JournalRegistry(c);
  std::unique_ptr<os::RegistryKey> key;
  const os::ErrorCode opened = OpenSetupKey(c.os, registry, kLeftoversKey, kSetupKeyRead, key);
  if (opened == os::kErrorInvalidOwner) throw Error(ForeignSetupKeyText(kLeftoversKey));
  if (opened) return;
  const std::vector<Ansi> items = ReadNumbered(*key);
  key.reset();
  InstallationLog* log = c.unattended.log;
  std::vector<Ansi> kept;
  for (const Ansi& item : items) {
    const std::vector<std::string_view> f = Fields(item);
    if (f.size() != 2 || f[0] != "leftover" || !IsOwnLeftover(f[1])) {
      if (log)
        log->Note("Leftover",
                  u"Passed over, not one of the setup's own files: " + c.os.locale.FromAnsi(item));
      continue;
    }
    const Ansi path(f[1]);
    const os::ErrorCode code =
        c.os.files.FileExists(path) ? Delete(c.os.files, path) : os::kErrorSuccess;
    if (!Gone(code)) kept.push_back(item);
    if (log)
      log->Note("Leftover", (Gone(code) ? u"Deleted: " : u"Still held, kept for later: ") +
                                c.os.locale.FromAnsi(path));
  }
  if (kept.size() != items.size() && !WriteNumbered(c.os, registry, kLeftoversKey, kept) && log)
    log->Note("Error", u"Cannot note the leftovers of an earlier setup anew: " +
                           AsciiToUtf16(kLeftoversKey));
}

}  // namespace

Transaction::Transaction(const InstallationContext& context)
    : c_(context), run_(NewRunId(context.os)) {}

Transaction::~Transaction() = default;

void Transaction::Write(const Ansi& item) {
  const Ansi name = DecimalDigits(items_.size() + 1);
  if (!journal_) {
    // Made here, the key is removed again however the run ends.
    journal_made_ = true;
    const os::ErrorCode made = CreateSetupKey(c_.os, JournalRegistry(c_), kJournalKey, journal_);
    if (made == os::kErrorInvalidOwner) {
      // Not this run's: left as it is.
      journal_made_ = false;
      throw Error(ForeignSetupKeyText(kJournalKey));
    }
    if (made) {
      journal_failed_ = true;
      throw Error(u"Failed to set data for '" + c_.os.locale.FromAnsi(name) + u"'");
    }
  }
  if (journal_->WriteString(name, run_ + kSeparator + item)) {
    journal_failed_ = true;
    throw Error(u"Failed to set data for '" + c_.os.locale.FromAnsi(name) + u"'");
  }
  items_.push_back(item);
}

os::ErrorCode Transaction::CreateFolders(const Ansi& folder, const char* sddl) {
  os::FileSystem& files = c_.os.files;
  // The folders that are missing, the outermost first.
  std::vector<Ansi> missing;
  for (Ansi path = folder; !path.empty();) {
    while (path.size() > 1 && path.back() == '\\') path.pop_back();
    if (path.size() <= 3 || files.DirectoryExists(path)) break;
    missing.insert(missing.begin(), path);
    const size_t slash = path.rfind('\\');
    if (slash == Ansi::npos) break;
    path.resize(slash);
  }
  for (const Ansi& path : missing) Write(Item({"folder", path}));
  return sddl ? files.CreateDirectoriesWithSecurity(folder, sddl) : files.CreateDirectories(folder);
}

void Transaction::KeepKey(const Ansi& subkey) {
  std::unique_ptr<os::RegistryKey> key;
  if (c_.os.registry.OpenKey(subkey, os::kKeyRead, key) == os::kErrorFileNotFound)
    Write(Item({"key", subkey}));
}

void Transaction::KeepRights(const Ansi& folder, const Ansi& sddl) {
  Write(Item({"rights", folder, sddl}));
}

os::ErrorCode Transaction::KeepFile(const Ansi& path) {
  if (!kept_.insert(Upper(path)).second) return os::kErrorSuccess;
  os::FileSystem& files = c_.os.files;
  Ansi backup = path + kBackupSuffix;
  for (int n = 2; n < 100 && files.FileExists(backup); ++n)
    backup = path + kBackupSuffix + DecimalDigits(static_cast<unsigned>(n));
  // A file that cannot be looked at is set aside all the same: the copy tells whether it is
  // there, and it is looked at once more before it is changed.
  uint32_t attributes = 0;
  const os::ErrorCode looked = files.ReadAttributes(path, attributes);
  if (Gone(looked) && (looked || (attributes & os::kAttributeDirectory))) {
    Write(Item({"new", path}));
    return os::kErrorSuccess;
  }
  // A copy gets the rights of its folder: rights of the file's own are noted, to be given back.
  // Where they cannot be read, the file has those of its folder as far as the run can tell.
  Ansi security;
  if (!files.ReadSecurity(path, security) && security.starts_with("O:") &&
      security.find("D:P") != Ansi::npos)
    Write(Item({"security", path, security}));
  Write(Item({"backup", path, backup}));
  // The copy keeps the file's bytes and attributes; a file gone meanwhile is new.
  const os::ErrorCode code = files.CopyFile(path, backup, true);
  if (code == os::kErrorFileNotFound || code == os::kErrorPathNotFound) {
    Write(Item({"new", path}));
    return os::kErrorSuccess;
  }
  if (code) {
    kept_.erase(Upper(path));
    return code;
  }
  Write(Item({"saved", path}));
  if (looked && files.ReadAttributes(path, attributes)) attributes = 0;
  // A read-only file is replaced like any other: the one put back by the undo is its copy,
  // read-only again.
  if (attributes & os::kAttributeReadOnly) {
    if (const os::ErrorCode cleared =
            files.WriteAttributes(path, attributes & ~os::kAttributeReadOnly))
      return cleared;
  }
  return os::kErrorSuccess;
}

void Transaction::AddFile(const Ansi& path) {
  Write(Item({"new", path}));
}

void Transaction::KeepValue(os::RegistryKey& key, const Ansi& subkey, const Ansi& name) {
  if (!kept_.insert(Upper(subkey + "\\" + name)).second) return;
  os::RegistryValue value;
  const os::ErrorCode code = key.ReadValue(name, value);
  if (code == os::kErrorFileNotFound) {
    Write(Item({"value", subkey, name, "-"}));
  } else if (code) {
    kept_.erase(Upper(subkey + "\\" + name));
    throw Error(u"Failed to get data for '" + c_.os.locale.FromAnsi(name) + u"'");
  } else {
    Write(Item({"value", subkey, name, DecimalDigits(value.type), Hex(value.data)}));
  }
}

void Transaction::RegisteringService(const Ansi& name, const Ansi& image_path) {
  std::unique_ptr<os::RegistryKey> key;
  if (Upper(name) == Upper(kServiceName) &&
      c_.os.registry.OpenKey(kServiceKeyPath, os::kKeyRead, key) == os::kErrorFileNotFound)
    Write(Item({"service", name, image_path}));
}

void Transaction::ServiceRegistered(const Ansi& name) {
  Write(Item({"registered", name}));
}

void Transaction::StoppingService(const Ansi& name) {
  if (!Has(items_, {"stopped", name})) Write(Item({"stopped", name}));
}

void Transaction::RemoveServiceOnCommit(const Ansi& name) {
  Write(Item({"remove", name}));
}

void Transaction::EndingProgram(const Ansi& path) {
  Write(Item({"ended", path}));
}

void Transaction::Commit() {
  if (!journal_made_) return;
  if (items_.empty()) {
    journal_.reset();
    RemoveJournal(c_);
    return;
  }
  Write("commit");
  journal_.reset();
  // What cannot be deleted now is noted apart, for a later setup: the journal goes, so that no
  // later run ever finds this run's items.
  std::vector<Ansi> leftovers;
  Finisher(c_, items_).Commit(leftovers);
  if (NoteLeftovers(c_, leftovers)) RemoveJournal(c_);
  items_.clear();
  journal_made_ = false;
}

std::optional<Utf16> Transaction::Undo() {
  if (!journal_made_) return std::nullopt;
  journal_.reset();
  const std::optional<Utf16> failure = Finisher(c_, items_).Undo();
  if (failure) {
    const Utf16 text = StuckUndoText(*failure);
    if (c_.unattended.log) c_.unattended.log->Note("Error", text);
    return text;
  }
  RemoveJournal(c_);
  items_.clear();
  journal_made_ = false;
  return std::nullopt;
}

Ansi Transaction::StagingName(const Ansi& path) {
  const Ansi name = FreeStagingName(c_.os.files, path);
  AddFile(name);
  return name;
}

void FinishUnfinishedRun(const InstallationContext& context) {
  std::unique_ptr<os::RegistryKey> key;
  os::Registry& registry = JournalRegistry(context);
  if (registry.OpenKey(kJournalKey, kSetupKeyRead, key) == os::kErrorFileNotFound &&
      registry.OpenKey(kLeftoversKey, kSetupKeyRead, key) == os::kErrorFileNotFound)
    return;
  key.reset();
  const RunLock lock(context.os, context.app);
  FinishUnfinishedRunLocked(context, lock);
}

namespace {

// The journal's items (`key`), of the run that wrote its first item.
std::vector<Ansi> ReadJournal(const InstallationContext& context, const os::RegistryKey& key) {
  InstallationLog* log = context.unattended.log;
  std::vector<Ansi> items;
  std::string_view run;
  const std::vector<Ansi> values = ReadNumbered(key);
  for (const Ansi& value : values) {
    const size_t at = value.find(kSeparator);
    const std::string_view id = std::string_view(value).substr(0, at);
    if (run.empty()) run = id;
    const std::string_view item =
        at == Ansi::npos ? std::string_view() : std::string_view(value).substr(at + 1);
    if (id != run || item.empty()) {
      // Another run's: the journal ends here.
      if (log)
        log->Note("Unfinished run",
                  u"Passed over, written by another run: " + context.os.locale.FromAnsi(value));
      break;
    }
    if (IsOwnItem(item)) {
      items.emplace_back(item);
    } else if (log) {
      log->Note("Unfinished run", u"Passed over, not one of the setup's own changes: " +
                                      context.os.locale.FromAnsi(value));
    }
  }
  return items;
}

void FinishJournal(const InstallationContext& context, const RunLock& lock) {
  InstallationLog* log = context.unattended.log;
  std::vector<Ansi> items;
  {
    std::unique_ptr<os::RegistryKey> key;
    const os::ErrorCode opened =
        OpenSetupKey(context.os, JournalRegistry(context), kJournalKey, kSetupKeyRead, key);
    if (opened == os::kErrorFileNotFound) return;
    if (opened == os::kErrorInvalidOwner) throw Error(ForeignSetupKeyText(kJournalKey));
    // A journal that is there but cannot be read is not written over by a new run.
    if (opened) throw Error(u"Failed to get data for '1'");
    if (!lock.held()) {
      // Its run may be working right now: undoing it would undo a live run.
      Utf16 text = u"Another setup may be running: the lock \"" + AsciiToUtf16(kRunMutexName);
      text += lock.error() == os::kErrorInvalidOwner ? u"\" belongs to another user's program"
                                                     : u"\" cannot be had";
      text += u", and the journal of a setup's changes (" + JournalPlace() +
              u") is there. The setup leaves both alone: end the other setup (or the program "
              u"that holds the lock), then run the setup again.";
      throw Error(text);
    }
    items = ReadJournal(context, *key);
  }
  const bool committing = Has(items, {"commit"});
  if (log)
    log->Note("Unfinished run",
              committing
                  ? u"an earlier setup succeeded but had not finished deleting what it set "
                    u"aside; finishing that"
                  : u"an earlier setup stopped before it completed its changes; undoing them");
  Finisher finisher(context, items);
  if (committing) {
    std::vector<Ansi> leftovers;
    finisher.Commit(leftovers);
    if (!NoteLeftovers(context, leftovers))
      throw Error(u"Cannot note the files an earlier setup left over in HKEY_LOCAL_MACHINE\\" +
                  AsciiToUtf16(kLeftoversKey) + u"; its journal (" + JournalPlace() +
                  u") stays for the next setup.");
  } else if (const std::optional<Utf16> failure = finisher.Undo()) {
    throw Error(StuckUndoText(*failure));
  }
  RemoveJournal(context);
  if (log) log->Note("Unfinished run", u"done");
}

}  // namespace

void FinishUnfinishedRunLocked(const InstallationContext& context, const RunLock& lock) {
  try {
    FinishJournal(context, lock);
    if (lock.held()) DeleteLeftovers(context);
  } catch (const Error& e) {
    if (context.unattended.log) context.unattended.log->Note("Error", e.message());
    throw;
  }
}

}  // namespace vx::install
