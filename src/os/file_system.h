// Files and folders, by ANSI paths in the system's code page (the A functions of Win32).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/text.h"
#include "os/errors.h"

// <windows.h> maps these names to its W functions; the interface's methods keep their own names
// in every translation unit, whatever it included before.
#undef CopyFile
#undef DeleteFile
#undef ReplaceFile
#undef MoveFile
#undef RemoveDirectory

namespace vx::os {

using Bytes = std::vector<uint8_t>;

// FILE_ATTRIBUTE_READONLY and FILE_ATTRIBUTE_DIRECTORY.
inline constexpr uint32_t kAttributeReadOnly = 0x1;
inline constexpr uint32_t kAttributeDirectory = 0x10;

// A file's or folder's identity: the serial number of its volume and its index on that volume
// (GetFileInformationByHandle). Two names with one identity name one object.
struct FileIdentity {
  uint32_t volume = 0;
  uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a name is, the name itself looked at: a link is not followed but reported as one.
struct PathFacts {
  bool directory = false;
  // A reparse point: a junction, a symbolic link (of a file or a folder), a mount point.
  bool link = false;
  FileIdentity identity;
};

// One name in a folder (FindFirstFileA / FindNextFileA), "." and ".." left out.
struct FolderEntry {
  Ansi name;
  bool directory = false;
  bool link = false;
};

// A folder kept open: while it is held no other program can rename, move or delete it (it is
// open without delete sharing); its files can be made, changed and deleted as before.
class HeldFolder {
 public:
  virtual ~HeldFolder() = default;
  // What was opened (links on the way followed).
  virtual const FileIdentity& Identity() const = 0;
  // GetFinalPathNameByHandleA: the full path of the folder opened, every link on the way
  // resolved, as a drive path ("C:\...") or a network path ("\\server\share\...").
  virtual ErrorCode FinalPath(Ansi& path) const = 0;
};

// A file kept open for appending (see FileSystem::OpenForAppending); closed when it goes.
class AppendedFile {
 public:
  virtual ~AppendedFile() = default;
  // Appends `data` at the file's end; `lead` is written first where the file is empty. Each
  // write goes through to the disk, so a process killed right after leaves it in the file.
  virtual ErrorCode Append(const Bytes& lead, const Bytes& data) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // GetFileAttributesA: whether a file (not a folder) of that path exists.
  virtual bool FileExists(const Ansi& path) const = 0;
  // Whether a folder of that path exists.
  virtual bool DirectoryExists(const Ansi& path) const = 0;
  // GetFileAttributesExA: the size in bytes of the file.
  virtual ErrorCode FileSize(const Ansi& path, uint64_t& size) const = 0;
  // GetFileAttributesA: the attribute bits (FILE_ATTRIBUTE_*) of the file or folder.
  virtual ErrorCode ReadAttributes(const Ansi& path, uint32_t& attributes) const = 0;
  // SetFileAttributesA. Windows refuses to delete a read-only file, to rename another onto it,
  // to copy over it and to open it for writing (kErrorAccessDenied): the attribute is cleared
  // first where such a file is to be replaced, and set again where it is put back.
  virtual ErrorCode WriteAttributes(const Ansi& path, uint32_t attributes) = 0;
  // GetFullPathNameA: the full path that a path names, a relative one taken from the working
  // folder ("." and ".." resolved, "/" made "\\", the trailing dots and blanks of the last name
  // dropped; links are not followed). The text unchanged where the system cannot tell.
  virtual Ansi FullPathName(const Ansi& path) const = 0;

  // Creates the folder and every missing folder above it (a trailing backslash is allowed).
  // Success when the folder exists afterwards, also when it existed before; otherwise the
  // error of the first creation that failed (a file in the way: kErrorAlreadyExists).
  virtual ErrorCode CreateDirectories(const Ansi& path) = 0;
  // CopyFileA. Overwrites an existing destination unless `fail_if_exists`.
  virtual ErrorCode CopyFile(const Ansi& source, const Ansi& destination, bool fail_if_exists) = 0;
  // DeleteFileA. A program file that runs, or a file open without delete sharing, gives
  // kErrorAccessDenied or kErrorSharingViolation as Windows does.
  virtual ErrorCode DeleteFile(const Ansi& path) = 0;

  // MoveFileExA, replacing an existing target and written through: `source` (a file) takes the
  // name `target` on the same volume with everything set on it, and is gone from its old name.
  // A running program's file can be moved; one open without delete sharing cannot, nor can a
  // target that is in use. On failure both are unchanged.
  virtual ErrorCode MoveFile(const Ansi& source, const Ansi& target) = 0;
  // RemoveDirectoryA: removes an empty folder (kErrorDirNotEmpty when it holds anything).
  virtual ErrorCode RemoveDirectory(const Ansi& path) = 0;

  // Whether `a` and `b` name one and the same existing file, decided by the file's identity
  // (GetFileInformationByHandle: volume serial number and file index), not by the texts: other
  // letter case, a short 8.3 name, a trailing dot, another drive letter or a junction on the way
  // all name the same file. False when either is missing or cannot be looked at.
  virtual bool SameFile(const Ansi& a, const Ansi& b) const = 0;

  // Reads the whole file into `data`; on failure `data` is left unchanged.
  virtual ErrorCode ReadFile(const Ansi& path, Bytes& data) const = 0;
  // Creates or truncates the file, writes `data` and flushes it to the disk (FlushFileBuffers);
  // on failure the file may hold part of it.
  virtual ErrorCode WriteFile(const Ansi& path, const Bytes& data) = 0;
  // GetTempFileNameA: creates an empty file of a name no other file in `folder` has
  // (`prefix`, up to three characters, then a number, ".tmp") and gives its path.
  virtual ErrorCode CreateTemporaryFile(const Ansi& folder, const Ansi& prefix, Ansi& path) = 0;
  // `source` takes the place of `target` in one step (both on one volume) and is gone
  // afterwards. An existing target is replaced with ReplaceFileA, so that the file keeps what
  // was set on it (its security descriptor and attributes); where there is no target yet, a
  // rename (MoveFileExA, written through). On failure `target` is unchanged.
  virtual ErrorCode ReplaceFile(const Ansi& source, const Ansi& target) = 0;
  // Writes `data` into the existing file in place: opened for writing while sharing reading and
  // writing with other programs that hold it open, the room for `data` taken first, then the
  // data written, the end set and the file flushed. Only for a file that cannot be replaced:
  // an interruption half way leaves it partly written.
  virtual ErrorCode RewriteFile(const Ansi& path, const Bytes& data) = 0;
  // Opens the file for appending only (created when missing, never truncated), sharing reading,
  // writing and deleting with others, and keeps it open in `file` for every later write. The
  // path's own last name is not followed: a file that is a reparse point gives
  // kErrorReparsePoint, one with more than one name (a hard link) kErrorTooManyLinks, and
  // nothing is opened. The file opened must be the file named (its final path the full path
  // asked for, short names taken as their long ones): one that a link in a folder above puts
  // elsewhere (a junction, a symbolic link, a mount point, a drive letter given to a folder)
  // gives kErrorNotTheFileNamed, and nothing is opened (the folder is checked before the file is
  // made).
  virtual ErrorCode OpenForAppending(const Ansi& path, std::unique_ptr<AppendedFile>& file) = 0;

  // The rights of files and folders, as SDDL text of an owner ("O:") and a DACL ("D:", "P" among
  // its flags when it is protected from inheritance).
  //
  // CreateDirectories, with every folder it makes created with the descriptor `sddl` from the
  // start (CreateDirectoryA with it); folders that exist keep their rights.
  virtual ErrorCode CreateDirectoriesWithSecurity(const Ansi& path, const Ansi& sddl) = 0;
  // GetNamedSecurityInfoA: the owner and the DACL of the file or folder in force, inherited
  // entries included.
  virtual ErrorCode ReadSecurity(const Ansi& path, Ansi& sddl) const = 0;
  // SetNamedSecurityInfoA: sets the DACL of `sddl` (protected or not as its flags say) and,
  // where it names one, the owner; for that step SeRestorePrivilege and SeTakeOwnershipPrivilege
  // are enabled where the token has them (another owner than the caller's own needs them). An
  // owner that cannot be set fails the whole call (kErrorInvalidOwner, kErrorAccessDenied).
  // where it names one, the owner. Refused (kErrorAccessDenied) where the rights in force deny
  // administrators changing them (or the owner), as a user who owns a folder may.
  virtual ErrorCode WriteSecurity(const Ansi& path, const Ansi& sddl) = 0;

  // --- Links, identities and taking over what others own -----------------------------------
  //
  // The name itself, opened without following it (FILE_FLAG_OPEN_REPARSE_POINT): whether it is
  // a folder, a link, and its identity. Links on the way to it are followed.
  virtual ErrorCode Inspect(const Ansi& path, PathFacts& facts) const = 0;
  // The names in the folder, each as the name itself is (a link is reported, not followed).
  // A folder that is not there: kErrorPathNotFound; a file: kErrorDirectory.
  virtual ErrorCode ListFolder(const Ansi& folder, std::vector<FolderEntry>& entries) const = 0;
  // Opens the folder (links followed) and keeps it open in `folder` (see HeldFolder). A file:
  // kErrorDirectory; a folder another program holds without delete sharing can still be held.
  virtual ErrorCode HoldFolder(const Ansi& path, std::unique_ptr<HeldFolder>& folder) = 0;
  // An administrator takes the file or folder over: `sddl`'s owner is set first, taking
  // ownership where the rights in force refuse it (SeTakeOwnershipPrivilege), then its DACL, as
  // WriteSecurity does. What a file is to inherit is best given as entries marked inherited
  // ("ID"): Windows then computes them from the parent itself, Wine keeps them as given (it
  // passes nothing on from the parent). The name itself only: a link gives kErrorReparsePoint
  // and nothing is changed.
  virtual ErrorCode TakeOverSecurity(const Ansi& path, const Ansi& sddl) = 0;
};

}  // namespace vx::os
