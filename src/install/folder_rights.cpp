#include "install/folder_rights.h"

#include "base/error.h"
#include "install/transaction.h"
#include "os/sddl.h"

#include <array>
#include <string>
#include <utility>

namespace vx::install {

bool GrantsOthers(std::string_view sddl, uint32_t rights, std::string_view also_trusted) {
  auto trusted = [&](std::string_view sid) {
    return os::sddl::IsTrustedSid(sid) || (!also_trusted.empty() && sid == also_trusted);
  };
  const os::sddl::Parsed parsed = os::sddl::Parse(sddl);
  if (!parsed.owner.empty() && !trusted(parsed.owner)) return true;
  if (!parsed.has_dacl || parsed.malformed) return true;  // no DACL: everybody may do everything
  if (parsed.dacl_flags.find("NO_ACCESS_CONTROL") != std::string_view::npos) return true;
  for (const os::sddl::Entry& entry : parsed.entries) {
    if (!entry.Allows() || !(entry.rights & rights)) continue;
    // CREATOR OWNER and OWNER RIGHTS stand for the owner of what they come to.
    const std::string_view sid = entry.sid;
    if (sid == "CO" || sid == "S-1-3-0" || sid == "CG" || sid == "S-1-3-1" || sid == "OW" ||
        sid == "S-1-3-4")
      continue;
    if (!trusted(sid)) return true;
  }
  return false;
}

namespace {

Utf16 Quoted(os::Os& os, const Ansi& path) {
  return u"\"" + os.locale.FromAnsi(path) + u"\"";
}

// The text of the system's message for `code`.
Utf16 Message(os::Os& os, os::ErrorCode code) {
  return os.locale.FromAnsi(os.system.ErrorMessage(code));
}

}  // namespace

void RaiseLinkError(os::Os& os, const Ansi& path) {
  throw Error(Quoted(os, path) +
              u" is a link (a junction, a symbolic link or a mount point). The setup does not "
              u"install through links: remove it, or choose a folder that is reached without "
              u"one.");
}

namespace {

// Whether the folder's own entries (not those it only passes on) or its owner let someone who
// is not trusted have any of `rights` on it.
bool WayGrantsOthers(std::string_view sddl, uint32_t rights, std::string_view user) {
  auto trusted = [&](std::string_view sid) {
    return os::sddl::IsTrustedSid(sid) || (!user.empty() && sid == user);
  };
  const os::sddl::Parsed parsed = os::sddl::Parse(sddl);
  if (!parsed.owner.empty() && !trusted(parsed.owner)) return true;
  if (!parsed.has_dacl || parsed.malformed) return true;
  if (parsed.dacl_flags.find("NO_ACCESS_CONTROL") != std::string_view::npos) return true;
  for (const os::sddl::Entry& entry : parsed.entries)
    if (entry.Allows() && !entry.InheritOnly() && (entry.rights & rights) && !trusted(entry.sid))
      return true;
  return false;
}

// The folders of a full path from its root's first folder down, the root itself first.
std::vector<Ansi> FoldersOf(const Ansi& folder) {
  std::vector<Ansi> folders;
  Ansi path = folder;
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  size_t start = path.rfind("\\\\", 0) == 0 ? path.find('\\', path.find('\\', 2) + 1) : 2;
  if (start == Ansi::npos) return {path};
  folders.push_back(path.substr(0, start + 1));  // "C:\" or "\\server\share\"
  for (size_t at = start + 1; at < path.size();) {
    size_t end = path.find('\\', at);
    if (end == Ansi::npos) end = path.size();
    folders.push_back(path.substr(0, end));
    at = end + 1;
  }
  return folders;
}

}  // namespace

FolderWay CheckWay(os::Os& os, const Ansi& folder) {
  FolderWay way;
  const Ansi user = os.system.UserSid();
  const std::vector<Ansi> folders = FoldersOf(folder);
  for (size_t i = 0; i < folders.size(); ++i) {
    const Ansi& path = folders[i];
    const bool last = i + 1 == folders.size();
    os::PathFacts facts;
    const os::ErrorCode looked = os.files.Inspect(path, facts);
    if (looked == os::kErrorFileNotFound || looked == os::kErrorPathNotFound) break;
    if (looked)
      throw Error(u"Cannot open folder " + Quoted(os, path) + u". " + Message(os, looked));
    if (facts.link) RaiseLinkError(os, path);
    if (last) {
      way.exists = facts.directory;
      way.identity = facts.identity;
      break;
    }
    Ansi rights;
    if (const os::ErrorCode read = os.files.ReadSecurity(path, rights))
      throw Error(u"Cannot read the rights of " + Quoted(os, path) + u". " + Message(os, read));
    // A drive's root is never deleted or renamed; the rest counts there too.
    const bool root = i == 0;
    if (WayGrantsOthers(rights, root ? kWayRights & ~0x10000u : kWayRights, user))
      way.weak.push_back(path);
  }
  return way;
}

namespace {

// The names the suite puts into its program folders (and its setup's own backups and new
// texts beside them); the server's accounts in its account folder.
bool IsSuiteName(std::string_view folder_name, std::string_view name) {
  static constexpr const char* kNames[] = {
      "Vexora.exe",           "VexoraAdmin.exe",  "InstallService.bat",
      "UninstallService.bat", "StartService.bat", "StopService.bat",
      "Uninstall.exe",        "LICENSE.htm",      "Settings.ini",
      "Preferences.ini",      "accounts"};
  auto upper = [](std::string_view text) {
    Ansi out(text);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  };
  const Ansi n = upper(name);
  if (upper(folder_name) == "ACCOUNTS" && n.ends_with(".UAC")) return true;
  for (std::string_view suffix : {".VXBAK", ".VXNEW"})
    if (const size_t at = n.rfind(suffix); at != Ansi::npos && at > 0) return true;
  if (n.starts_with("VEXORA SUITE FAQ (") && n.ends_with(").HTM")) return true;
  for (const char* own : kNames)
    if (n == upper(own)) return true;
  return false;
}

// What a file or folder inside gets: owner Administrators and the entries the folder above
// passes on to it, marked inherited (Windows computes them from the folder itself; Wine keeps
// them as given).
Ansi InheritedRights(const char* top, bool directory) {
  const os::sddl::Parsed parsed = os::sddl::Parse(top);
  Ansi sddl = "O:BAD:AI";
  const std::string_view text(top);
  size_t at = text.find('(');
  for (const os::sddl::Entry& entry : parsed.entries) {
    const size_t end = text.find(')', at);
    const std::string_view ace = text.substr(at + 1, end - at - 1);
    at = end + 1;
    const bool objects = entry.flags.find("OI") != std::string_view::npos;
    const bool containers = entry.flags.find("CI") != std::string_view::npos;
    if (directory ? !containers && !objects : !objects) continue;
    // The type, the flags it keeps, and the rest as it is.
    const size_t flags_end = ace.find(';', ace.find(';') + 1);
    Ansi flags = directory ? Ansi(entry.flags) : Ansi();
    if (directory && !containers) flags += "IO";
    sddl += "(" + Ansi(entry.type) + ";" + flags + "ID" + Ansi(ace.substr(flags_end)) + ")";
  }
  return sddl;
}

class TreeRepair {
 public:
  TreeRepair(os::Os& os, uint32_t rights, InstallationLog* log, Transaction* changes)
      : os_(os), rights_(rights), log_(log), changes_(changes), user_(os.system.UserSid()) {}

  // Gives `path` the descriptor `sddl` where its own lets others have any of the rights.
  void Repair(const Ansi& path, const Ansi& sddl, bool top) {
    Ansi rights;
    const os::ErrorCode read = os_.files.ReadSecurity(path, rights);
    if (read == os::kErrorSuccess && !GrantsOthers(rights, rights_, user_)) return;
    if (log_ && top) {
      Utf16 text = os_.locale.FromAnsi(path);
      if (read) {
        text += u": its rights cannot be read";
      } else {
        text += u": users who are not administrators may change it (";
        text += os_.locale.FromAnsi(rights);
        text += u')';
      }
      text += u"; it gets the rights of a program folder";
      log_->Note("Folder rights", text);
    } else if (log_) {
      log_->Note("Folder rights", os_.locale.FromAnsi(path) +
                                      u": owned by Administrators now, "
                                      u"with the rights of its folder");
    }
    if (changes_ && !read) changes_->KeepRights(path, rights);
    if (const os::ErrorCode code = os_.files.TakeOverSecurity(path, sddl)) {
      if (code == os::kErrorReparsePoint) RaiseLinkError(os_, path);
      throw Error(u"Failed to set the rights of " + Quoted(os_, path) + u". " + Message(os_, code));
    }
  }

  // Everything inside `folder`, each before what is below it.
  void Inside(const Ansi& folder, const char* top) {
    std::vector<os::FolderEntry> entries;
    if (const os::ErrorCode code = os_.files.ListFolder(folder, entries))
      throw Error(u"Cannot open folder " + Quoted(os_, folder) + u". " + Message(os_, code));
    const std::string_view folder_name = std::string_view(folder).substr(folder.rfind('\\') + 1);
    for (const os::FolderEntry& entry : entries) {
      const Ansi path = folder + "\\" + entry.name;
      if (entry.link) RaiseLinkError(os_, path);
      if (log_ && !IsSuiteName(folder_name, entry.name))
        log_->Note("Warning", os_.locale.FromAnsi(path) +
                                  u": not a file of the suite; it stays, with the rights of the "
                                  u"program folder");
      Repair(path, InheritedRights(top, entry.directory), false);
      if (entry.directory) Inside(path, top);
    }
  }

 private:
  os::Os& os_;
  const uint32_t rights_;
  InstallationLog* log_;
  Transaction* changes_;
  const Ansi user_;  // the administrator running the setup
};

// The folder and every missing folder above it, made with `sddl` (none: inherited rights).
os::ErrorCode Create(os::Os& os, const Ansi& folder, const char* sddl, Transaction* changes) {
  if (changes) return changes->CreateFolders(folder, sddl);
  return sddl ? os.files.CreateDirectoriesWithSecurity(folder, sddl)
              : os.files.CreateDirectories(folder);
}

// Sets the folder's rights, the ones it had kept first for the undo where they could be read.
// A folder whose rights cannot be set stops the run.
void SetRights(os::Os& os, const Ansi& folder, os::ErrorCode read, const Ansi& rights,
               const char* sddl, Transaction* changes) {
  if (changes && !read) changes->KeepRights(folder, rights);
  if (const os::ErrorCode code = os.files.WriteSecurity(folder, sddl))
    throw Error(u"Failed to set the rights of " + Quoted(os, folder) + u". " + Message(os, code));
}

}  // namespace

void RepairTree(os::Os& os, const Ansi& folder, const char* top, uint32_t rights,
                InstallationLog* log, Transaction* changes) {
  Ansi bare = folder;
  while (bare.size() > 3 && bare.back() == '\\') bare.pop_back();
  TreeRepair repair(os, rights, log, changes);
  repair.Repair(bare, top, true);
  repair.Inside(bare, top);
}

os::ErrorCode MakeProgramFolder(os::Os& os, const Ansi& folder, bool existing, InstallationLog* log,
                                Transaction* changes) {
  if (existing && os.files.DirectoryExists(folder)) {
    RepairTree(os, folder, kProgramFolderRights, kChangeRights, log, changes);
    return os::kErrorSuccess;
  }
  return Create(os, folder, kProgramFolderRights, changes);
}

os::ErrorCode MakeAccountFolder(os::Os& os, const Ansi& folder, bool service, InstallationLog* log,
                                Transaction* changes) {
  const bool existed = os.files.DirectoryExists(folder);
  if (!existed) return Create(os, folder, service ? kAccountFolderRights : nullptr, changes);
  if (service) {
    Ansi rights;
    if (!os.files.ReadSecurity(folder, rights) && GrantsOthers(rights, kAnyRight) && log)
      log->Note("Folder rights", os.locale.FromAnsi(folder) +
                                     u": the account folder of the service gets the rights of "
                                     u"SYSTEM and Administrators only");
    RepairTree(os, folder, kAccountFolderRights, kAnyRight, nullptr, changes);
    return os::kErrorSuccess;
  }
  Ansi rights;
  const os::ErrorCode read = os.files.ReadSecurity(folder, rights);
  if (read == os::kErrorSuccess && !GrantsOthers(rights, kAnyRight)) {
    // Left by an installation with the service: the signed-in user's server must read it.
    if (log)
      log->Note("Folder rights", os.locale.FromAnsi(folder) +
                                     u": the account folder gets back the rights of its parent");
    SetRights(os, folder, read, rights, "D:", changes);
  }
  return os::kErrorSuccess;
}

}  // namespace vx::install
