#include "install/folder_rights.h"

#include "install/transaction.h"
#include "os/sddl.h"

#include <array>
#include <string>
#include <utility>

namespace vx::install {

bool GrantsOthers(std::string_view sddl, uint32_t rights) {
  const os::sddl::Parsed parsed = os::sddl::Parse(sddl);
  if (!parsed.owner.empty() && !os::sddl::IsTrustedSid(parsed.owner)) return true;
  if (!parsed.has_dacl || parsed.malformed) return true;  // no DACL: everybody may do everything
  if (parsed.dacl_flags.find("NO_ACCESS_CONTROL") != std::string_view::npos) return true;
  for (const os::sddl::Entry& entry : parsed.entries) {
    if (!entry.Allows() || !(entry.rights & rights)) continue;
    // CREATOR OWNER and OWNER RIGHTS stand for the owner of what they come to.
    const std::string_view sid = entry.sid;
    if (sid == "CO" || sid == "S-1-3-0" || sid == "CG" || sid == "S-1-3-1" || sid == "OW" ||
        sid == "S-1-3-4")
      continue;
    if (!os::sddl::IsTrustedSid(sid)) return true;
  }
  return false;
}

namespace {

// The folder and every missing folder above it, made with `sddl` (none: inherited rights).
os::ErrorCode Create(os::Os& os, const Ansi& folder, const char* sddl, Transaction* changes) {
  if (changes) return changes->CreateFolders(folder, sddl);
  return sddl ? os.files.CreateDirectoriesWithSecurity(folder, sddl)
              : os.files.CreateDirectories(folder);
}

// Sets the folder's rights, the ones it had kept first for the undo where they could be read.
void SetRights(os::Os& os, const Ansi& folder, os::ErrorCode read, const Ansi& rights,
               const char* sddl, Transaction* changes) {
  if (changes && !read) changes->KeepRights(folder, rights);
  os.files.WriteSecurity(folder, sddl);
}

}  // namespace

os::ErrorCode MakeProgramFolder(os::Os& os, const Ansi& folder, bool existing, InstallationLog* log,
                                Transaction* changes) {
  if (existing && os.files.DirectoryExists(folder)) {
    Ansi rights;
    const os::ErrorCode read = os.files.ReadSecurity(folder, rights);
    if (read == os::kErrorSuccess && !GrantsOthers(rights, kChangeRights)) return read;
    if (log) {
      Utf16 text = os.locale.FromAnsi(folder);
      if (read) {
        text += u": its rights cannot be read";
      } else {
        text += u": users who are not administrators may change it (";
        text += os.locale.FromAnsi(rights);
        text += u')';
      }
      text += u"; it gets the rights of a program folder";
      log->Note("Folder rights", text);
    }
    // A folder whose rights cannot be set stays as it was; the installation goes on.
    SetRights(os, folder, read, rights, kProgramFolderRights, changes);
    return os::kErrorSuccess;
  }
  return Create(os, folder, kProgramFolderRights, changes);
}

os::ErrorCode MakeAccountFolder(os::Os& os, const Ansi& folder, bool service, InstallationLog* log,
                                Transaction* changes) {
  const bool existed = os.files.DirectoryExists(folder);
  if (!existed) return Create(os, folder, service ? kAccountFolderRights : nullptr, changes);
  Ansi rights;
  const os::ErrorCode read = os.files.ReadSecurity(folder, rights);
  if (service) {
    if (read == os::kErrorSuccess && !GrantsOthers(rights, kAnyRight)) return read;
    if (log)
      log->Note("Folder rights", os.locale.FromAnsi(folder) +
                                     u": the account folder of the service gets the rights of "
                                     u"SYSTEM and Administrators only");
    SetRights(os, folder, read, rights, kAccountFolderRights, changes);
  } else if (read == os::kErrorSuccess && !GrantsOthers(rights, kAnyRight)) {
    // Left by an installation with the service: the signed-in user's server must read it.
    if (log)
      log->Note("Folder rights", os.locale.FromAnsi(folder) +
                                     u": the account folder gets back the rights of its parent");
    SetRights(os, folder, read, rights, "D:", changes);
  }
  return os::kErrorSuccess;
}

}  // namespace vx::install
