// The rights of the folders the installation makes and uses.
//
// The server runs as the service under the system's account, and both programs start at an
// administrator's logon: whoever can change their folders can change what runs with those
// rights (swap a program, put a DLL beside it, edit a batch file). Every folder the run makes
// is therefore made with the rights of the program-files folder, from the start, not set
// after: SYSTEM and Administrators may do anything, Users may read and run, the owner is
// Administrators, and nothing is inherited from the parent (which may be a drive's root, where
// every user may change what others made). A program folder that exists before the run and
// lets anyone else change it is given those rights, and the log says so.
//
// The rights are SDDL text (see os/file_system.h).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "install/installation_log.h"
#include "os/os.h"

namespace vx::install {

class Transaction;

// SYSTEM and Administrators full control, Users read and execute; owner Administrators;
// protected from inheritance, passed on to every folder and file below.
inline constexpr char kProgramFolderRights[] =
    "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// SYSTEM and Administrators full control, nobody else anything: the account folder of a server
// that runs as the service (the account file holds the administrator's password).
inline constexpr char kAccountFolderRights[] = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// What a right is for, as a mask of access rights.
inline constexpr uint32_t kChangeRights = 0x2 | 0x4 | 0x10 | 0x40 | 0x100  // write, append,
                                                                           // attributes, delete
                                                                           // children
                                          | 0x10000 | 0x40000 | 0x80000    // delete, change
                                                                           // rights, take ownership
                                          | 0x10000000 | 0x40000000;       // generic all, write
inline constexpr uint32_t kAnyRight = 0xFFFFFFFF;

// Whether the descriptor lets someone other than SYSTEM, Administrators or TrustedInstaller
// have any of `rights` on the folder or on what is (or will be) in it: an owner who is someone
// else (an owner may always change the rights), no DACL at all, or an entry that allows it,
// inherit-only ones included. Entries for CREATOR OWNER count as their owner's. Text that
// cannot be read counts as open.
// `also_trusted`: the SID of the administrator who runs the setup, trusted as well.
bool GrantsOthers(std::string_view sddl, uint32_t rights, std::string_view also_trusted = {});

// What a folder above a program folder must not let anyone but SYSTEM, Administrators and
// TrustedInstaller do: delete or rename it, delete or rename what is in it, change its rights,
// take it over. (Making new folders and files in it, as users may in a drive's root, is fine.)
inline constexpr uint32_t kWayRights = 0x10000 | 0x40 | 0x40000 | 0x80000;

// The way to a program folder: each folder above it that exists, and the folder itself.
struct FolderWay {
  // The folders above it that others may change (see kWayRights), the outermost first.
  std::vector<Ansi> weak;
  // Whether the folder exists, and then what it is.
  bool exists = false;
  os::FileIdentity identity;
};

// Looks at the way to the program folder `folder` (a full path) without changing anything.
// Raises vx::Error naming the first folder on the way, or the folder itself, that is a link
// (a junction, a symbolic link, a mount point), or whose rights cannot be read.
FolderWay CheckWay(os::Os& os, const Ansi& folder);

// Raises the error of a link where the run does not install through one, naming `path`.
[[noreturn]] void RaiseLinkError(os::Os& os, const Ansi& path);

// The folder a program is installed into, made with every missing parent: missing folders
// with kProgramFolderRights. Where `existing` is true and the folder was there already, the
// whole of it is taken over (RepairTree with kProgramFolderRights and kChangeRights). Returns
// the creation's error, which the run passes over as it always did; a repair that fails raises
// vx::Error. With `changes`, the folders made and the rights replaced are part of the run's
// undo.
os::ErrorCode MakeProgramFolder(os::Os& os, const Ansi& folder, bool existing, InstallationLog* log,
                                Transaction* changes = nullptr);

// The server's account folder. With the service, made with kAccountFolderRights, and an
// existing one is taken over with them (RepairTree with kAnyRight). Without it the server runs
// as the signed-in user, who must read it: the folder keeps what it inherits, as always (and
// one left with the service's rights by an earlier installation gets them back).
os::ErrorCode MakeAccountFolder(os::Os& os, const Ansi& folder, bool service, InstallationLog* log,
                                Transaction* changes = nullptr);

// Takes over the existing folder and everything in it, links not followed: where its rights
// let others have any of `rights`, the folder gets `top` (owner Administrators, protected), and
// every file and folder inside whose rights let others have any of them gets owner
// Administrators and only what the folder passes on. Each descriptor replaced is kept for the
// undo first. A link inside, a descriptor that cannot be set: vx::Error naming it, before
// anything below it is looked at. Names in it that the suite does not install are named in
// the log as a warning; they stay.
void RepairTree(os::Os& os, const Ansi& folder, const char* top, uint32_t rights,
                InstallationLog* log, Transaction* changes);

}  // namespace vx::install
