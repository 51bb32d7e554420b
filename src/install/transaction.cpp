#include "install/transaction.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "install/run_lock.h"
#include "winsys/svc_manager.h"

namespace vx::install {
namespace {

// The journal's work items, one line each, fields separated by '|' (which no path, key or
// value name of the run holds):
//   folder|F            the run made the folder F
//   rights|F|SDDL       the rights of the folder F were these
//   new|P               no file was at P; the run makes one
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
constexpr char kSeparator = '|';
constexpr char kBackupSuffix[] = ".vxbak";
constexpr char kStagingSuffix[] = ".vxnew";
constexpr uint32_t kJournalAccess = os::kKeyRead | os::kKeyWrite;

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
  // started again. Whether everything was done.
  bool Commit() {
    for (const Ansi& item : items_) {
      const std::vector<std::string_view> f = Fields(item);
      if (f[0] == "backup" && Has(items_, {"saved", f[1]})) {
        Check(c_.os.files.DeleteFile(Ansi(f[2])), u"Cannot delete file", f[2]);
      } else if (f[0] == "new" && Upper(NameOf(f[1])).find(Upper(kStagingSuffix)) != Ansi::npos) {
        Check(DeleteIfThere(Ansi(f[1])), u"Cannot delete file", f[1]);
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
    return !failure_;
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
    return c_.os.files.DeleteFile(path);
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
      Check(os.files.DeleteFile(Ansi(f[1])), u"Cannot delete file", f[1]);
    } else if (kind == "backup") {
      const Ansi path(f[1]), backup(f[2]);
      if (Has(items_, {"saved", f[1]})) {
        // Gone already: put back by an undo before this one.
        if (!os.files.FileExists(backup)) return;
        const os::ErrorCode moved = os.files.MoveFile(backup, path);
        // A file in use cannot have been changed by the run (a program whose question was
        // answered Abort): it is the kept one still, and the copy set aside goes.
        os::Bytes now, kept;
        if ((moved == os::kErrorAccessDenied || moved == os::kErrorSharingViolation) &&
            !os.files.ReadFile(path, now) && !os.files.ReadFile(backup, kept) && now == kept)
          Check(os.files.DeleteFile(backup), u"Cannot delete file", backup);
        else
          Check(moved, u"Cannot create file", path);
      } else {
        // Cut short before it was complete: the file itself was not changed yet.
        Check(os.files.DeleteFile(backup), u"Cannot delete file", backup);
      }
    } else if (kind == "value") {
      UndoValue(f);
    } else if (kind == "key") {
      const os::ErrorCode code = os.registry.RemoveKey(Ansi(f[1]));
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
  JournalRegistry(c).RemoveKey(kJournalKey);
}

}  // namespace

Transaction::Transaction(const InstallationContext& context) : c_(context) {}

Transaction::~Transaction() = default;

void Transaction::Write(const Ansi& item) {
  const Ansi name = DecimalDigits(items_.size() + 1);
  if (!journal_) {
    // Made here, the key is removed again however the run ends.
    journal_made_ = true;
    if (JournalRegistry(c_).CreateKey(kJournalKey, kJournalAccess, journal_)) {
      journal_failed_ = true;
      throw Error(u"Failed to set data for '" + c_.os.locale.FromAnsi(name) + u"'");
    }
  }
  if (journal_->WriteString(name, item)) {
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
  if (!files.FileExists(path)) {
    Write(Item({"new", path}));
    return os::kErrorSuccess;
  }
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
  if (Finisher(c_, items_).Commit()) RemoveJournal(c_);
  items_.clear();
  journal_made_ = false;
}

std::optional<Utf16> Transaction::Undo() {
  if (!journal_made_) return std::nullopt;
  journal_.reset();
  const std::optional<Utf16> failure = Finisher(c_, items_).Undo();
  if (failure) {
    if (c_.unattended.log) c_.unattended.log->Note("Error", *failure);
    return failure;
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
  if (JournalRegistry(context).OpenKey(kJournalKey, os::kKeyRead, key) == os::kErrorFileNotFound)
    return;
  key.reset();
  const RunLock lock(context.os, context.app);
  FinishUnfinishedRunLocked(context);
}

void FinishUnfinishedRunLocked(const InstallationContext& context) {
  os::Os& os = context.os;
  InstallationLog* log = context.unattended.log;
  std::vector<Ansi> items;
  {
    std::unique_ptr<os::RegistryKey> key;
    const os::ErrorCode opened = JournalRegistry(context).OpenKey(kJournalKey, os::kKeyRead, key);
    if (opened == os::kErrorFileNotFound) return;
    // A journal that is there but cannot be read is not written over by a new run.
    if (opened) throw Error(u"Failed to get data for '1'");
    for (unsigned n = 1;; ++n) {
      Ansi item;
      if (key->ReadString(DecimalDigits(n), item)) break;
      if (IsOwnItem(item)) {
        items.push_back(std::move(item));
      } else if (log) {
        log->Note("Unfinished run",
                  u"Passed over, not one of the setup's own changes: " + os.locale.FromAnsi(item));
      }
    }
  }
  const bool committing = Has(items, {"commit"});
  if (log)
    log->Note("Unfinished run",
              committing ? u"a setup was ended while it completed its changes; completing them"
                         : u"a setup was ended before it completed; undoing its changes");
  Finisher finisher(context, items);
  if (committing) {
    if (!finisher.Commit()) return;  // the journal stays for the next run
  } else if (const std::optional<Utf16> failure = finisher.Undo()) {
    throw Error(*failure);
  }
  RemoveJournal(context);
  if (log) log->Note("Unfinished run", u"done");
}

}  // namespace vx::install
