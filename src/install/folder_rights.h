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
bool GrantsOthers(std::string_view sddl, uint32_t rights);

// The folder a program is installed into, made with every missing parent: missing folders
// with kProgramFolderRights. Where `existing` is true and the folder was there already, its
// rights are read and, where GrantsOthers(kChangeRights), replaced with kProgramFolderRights,
// with a line in `log` (may be null). Returns the creation's error, which the run passes over
// as it always did.
// With `changes`, the folders made and the rights replaced are part of the run's undo.
os::ErrorCode MakeProgramFolder(os::Os& os, const Ansi& folder, bool existing, InstallationLog* log,
                                Transaction* changes = nullptr);

// The server's account folder. With the service, made with kAccountFolderRights, and an
// existing one that anyone else may read is given them. Without it the server runs as the
// signed-in user, who must read it: the folder keeps what it inherits, as always (and one left
// with the service's rights by an earlier installation gets them back).
os::ErrorCode MakeAccountFolder(os::Os& os, const Ansi& folder, bool service, InstallationLog* log,
                                Transaction* changes = nullptr);

}  // namespace vx::install
