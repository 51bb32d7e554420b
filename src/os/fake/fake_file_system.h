// The fake machine's disk: folders and files in memory, with Windows' rules.
//
// Paths are taken as Windows takes them: "/" is a separator like "\", repeated separators count
// as one, "." and ".." components are resolved, letters A-Z compare without regard to case. A
// path without a drive is taken relative to `current_directory` ("\x" to its drive's root).
// The drive root "C:\" always exists; other roots exist once something was added on them. A
// name holding one of < > " | ? * (or a ":" past the drive) is kErrorInvalidName.
//
// Errors, as Windows gives them: a missing file in an existing folder is kErrorFileNotFound, a
// missing folder on the way kErrorPathNotFound, a folder where a file is expected (or a file
// where a folder is to be made) kErrorAccessDenied (kErrorAlreadyExists). A file can be held by
// another program (Hold): then deleting or writing it fails with the hold's error, replacing it
// (ReplaceFile onto it) with kErrorAccessDenied. Held with kErrorSharingViolation (open without
// sharing) it cannot be read, copied or moved away either; held with kErrorAccessDenied (a
// running program's file) it can, and a moved file takes its hold along. Held by a program that
// shares reading and writing but not deleting (HoldSharingWrites: a viewer, a backup program),
// it can be read and rewritten in place (RewriteFile), but not deleted, replaced or truncated.
//
// A file with the read-only attribute (SetAttributes, WriteAttributes) is what Windows makes of
// it: deleting it, renaming another file onto it (MoveFile, ReplaceFile), copying over it and
// opening it for writing (WriteFile, RewriteFile, OpenForAppending, the other fakes' writes) fail
// with kErrorAccessDenied; it can be read, copied, renamed itself, and its attributes changed.
//
// Windows' other names for a file are modelled too: the trailing dots and blanks of the last
// name (and a single trailing dot of a folder's name on the way) are dropped, and a folder can be
// reached through a link (AddLink: a junction, a short 8.3 name, a drive letter given to a folder).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/fake/fault_plan.h"
#include "os/file_system.h"

namespace vx::os {

// Rights: every file and folder has a security descriptor in SDDL text (owner and DACL), or none
// of its own: then it has its parent's (an owner of Administrators, the parent's DACL marked
// inherited). The drive root C:\ has the rights of Windows' system drive: SYSTEM and
// Administrators full control, Users read and execute, Authenticated Users modify (on what is
// made below it, by inheritance).
//
// Calls checked with the fault plan, each with its path: "GetFileAttributes" (FileExists,
// DirectoryExists), "CreateDirectory" (once per folder CreateDirectories or
// CreateDirectoriesWithSecurity makes), "CopyFile", "DeleteFile", "GetFileInformationByHandle"
// (SameFile), "ReadFile", "WriteFile" (also RewriteFile), "GetTempFileName", "ReplaceFile",
// "SetFileAttributes" (WriteAttributes; ReadAttributes is "GetFileAttributes"),
// "CreateFile" (OpenForAppending), "AppendFile" (each append through it),
// "GetNamedSecurityInfo", "SetNamedSecurityInfo", "MoveFile", "RemoveDirectory". A write or copy
// that the plan cuts short writes half its data, then fails with kErrorDiskFull (a copy then
// removes its destination, as Windows does).
class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(FaultPlan& faults);

  bool FileExists(const Ansi& path) const override;
  bool DirectoryExists(const Ansi& path) const override;
  // Checked as "GetFileAttributes".
  ErrorCode FileSize(const Ansi& path, uint64_t& size) const override;
  // A folder's have FILE_ATTRIBUTE_DIRECTORY among them.
  ErrorCode ReadAttributes(const Ansi& path, uint32_t& attributes) const override;
  ErrorCode WriteAttributes(const Ansi& path, uint32_t attributes) override;
  // LexicalPath, keeping a trailing backslash that was given.
  Ansi FullPathName(const Ansi& path) const override;
  ErrorCode CreateDirectories(const Ansi& path) override;
  // A copy that does not fit on the disk fails with kErrorDiskFull and leaves no destination. A
  // new destination gets the source's attributes; one that existed keeps its security.
  ErrorCode CopyFile(const Ansi& source, const Ansi& destination, bool fail_if_exists) override;
  ErrorCode DeleteFile(const Ansi& path) override;
  bool SameFile(const Ansi& a, const Ansi& b) const override;
  ErrorCode ReadFile(const Ansi& path, Bytes& data) const override;
  ErrorCode WriteFile(const Ansi& path, const Bytes& data) override;
  // Names "<prefix><hex number>.tmp", the first number whose name is free.
  ErrorCode CreateTemporaryFile(const Ansi& folder, const Ansi& prefix, Ansi& path) override;
  // Between drives: kErrorNotSameDevice. The replaced file's attributes and security stay.
  ErrorCode ReplaceFile(const Ansi& source, const Ansi& target) override;
  ErrorCode RewriteFile(const Ansi& path, const Bytes& data) override;
  // Refused where the file is held without write sharing. A file reached through a link of its
  // own last name (AddLink on the file's path) is a reparse point; one with AddHardLink names
  // has more than one link; one reached through a link in a folder above is not the file named
  // (kErrorNotTheFileNamed), and nothing is made. (A short name, modelled as a link, is refused
  // too, where Windows takes it as its long name.)
  ErrorCode OpenForAppending(const Ansi& path, std::unique_ptr<AppendedFile>& file) override;
  // A text that is no SDDL of an owner and a DACL: kErrorInvalidParameter.
  ErrorCode CreateDirectoriesWithSecurity(const Ansi& path, const Ansi& sddl) override;
  ErrorCode ReadSecurity(const Ansi& path, Ansi& sddl) const override;
  // An unprotected DACL without entries ("D:") gives the file back its parent's rights.
  // Refused (kErrorAccessDenied) where the rights in force do not let an administrator
  // (Administrators, Users, Authenticated Users, Everyone) change the DACL, or set the owner
  // named. The process has no privilege enabled for it.
  ErrorCode WriteSecurity(const Ansi& path, const Ansi& sddl) override;
  // Checked as "GetFileInformationByHandle". A link's own identity is its own; a hard link's is
  // its file's. The volume's serial number is the drive letter's number (C: 3).
  ErrorCode Inspect(const Ansi& path, PathFacts& facts) const override;
  // Checked as "FindFirstFile". In order of the names without regard to case.
  ErrorCode ListFolder(const Ansi& folder, std::vector<FolderEntry>& entries) const override;
  // Checked as "CreateFile". While held, the folder cannot be removed (kErrorSharingViolation).
  ErrorCode HoldFolder(const Ansi& path, std::unique_ptr<HeldFolder>& folder) override;
  // Checked as "SetNamedSecurityInfo". Ownership is taken whatever the rights say.
  ErrorCode TakeOverSecurity(const Ansi& path, const Ansi& sddl) override;
  // Between drives: kErrorNotSameDevice. The file keeps its own attributes and security.
  ErrorCode MoveFile(const Ansi& source, const Ansi& target) override;
  ErrorCode RemoveDirectory(const Ansi& path) override;

  // --- For tests and the other fakes (no faults, no log) -------------------------------
  // ReadFile and WriteFile with all their rules but without asking the fault plan: for the
  // other fakes, whose own call has asked it already (a profile or shortcut written to disk).
  ErrorCode LoadFile(const Ansi& path, Bytes& data) const;
  ErrorCode StoreFile(const Ansi& path, const Bytes& data);
  // Puts a file there, creating its folders (and replacing a file of that name).
  void AddFile(const Ansi& path, std::string_view contents);
  void AddFile(const Ansi& path, const Bytes& contents);
  // Creates the folder and every folder above it.
  void AddDirectory(const Ansi& path);
  // The file's bytes, or nothing when there is no such file.
  std::optional<Bytes> Contents(const Ansi& path) const;
  std::optional<std::string> Text(const Ansi& path) const;
  // Every file and folder, by full path as created (folders end in a backslash), in order of
  // their paths without regard to case.
  std::vector<Ansi> List() const;
  // Another program holds the file: deleting, writing and replacing it fail with `error`
  // (see above for reading).
  void Hold(const Ansi& path, ErrorCode error);
  // Another program holds the file open sharing reading and writing, but not deleting.
  void HoldSharingWrites(const Ansi& path);
  void Release(const Ansi& path);
  // `link` (a folder path) names the folder `target` from now on (a junction); a file path
  // names the file `target` (a symbolic link).
  void AddLink(const Ansi& link, const Ansi& target);
  // `alias` is another name Windows gives the folder `target` that is no link of the file
  // system: a short 8.3 name, a drive letter given to a folder. Followed like a link, but the
  // name itself is the folder (no reparse point) and a listing does not show it.
  void AddAlias(const Ansi& alias, const Ansi& target);
  // `link` is another name of the existing file `target` (a hard link).
  void AddHardLink(const Ansi& link, const Ansi& target);
  // What an administrator set on a file: its attribute bits and its security descriptor (an
  // opaque text here). Set on an existing file; a missing file has 0 and "".
  void SetAttributes(const Ansi& path, uint32_t attributes);
  uint32_t Attributes(const Ansi& path) const;
  void SetSecurity(const Ansi& path, const Ansi& descriptor);
  // The descriptor of the file's own; "" where it has its parent's.
  Ansi Security(const Ansi& path) const;
  // The rights a user of the SID `sid` (also a member of Users, Authenticated Users, Everyone
  // and Interactive) has on the file or folder, by the rights in force on it (os/sddl.h's
  // Granted). 0 where there is no such file.
  uint32_t UserRights(const Ansi& path, const Ansi& sid) const;
  // What another program does right before a folder is opened with HoldFolder (a user racing
  // the run): called with the folder's full path.
  std::function<void(const Ansi& full_path)> before_hold_folder;
  // The full path a (possibly relative) path stands for: resolved (links followed), without a
  // trailing backslash unless it is a root.
  Ansi FullPath(const Ansi& path) const;

  // The process's working folder, without a trailing backslash. Not created by itself.
  Ansi current_directory = "C:\\Setup";
  // Whether the process's token holds SeRestorePrivilege (an administrator's does): without it,
  // WriteSecurity refuses an owner other than Administrators (the caller's own) with
  // kErrorInvalidOwner and changes nothing.
  bool restore_privilege = true;
  // Bytes the disk may still take in all; a write beyond it fails with kErrorDiskFull after
  // writing what fitted. Deleting, truncating or replacing a file gives its bytes back.
  size_t free_space = static_cast<size_t>(-1);

 private:
  struct Entry {
    Ansi path;  // full path as first created
    bool directory = false;
    Bytes data;
    uint32_t attributes = 0;
    Ansi security;
    mutable uint64_t id = 0;  // the file's index on its volume, given when first asked for
  };
  struct HoldState {
    ErrorCode error;
    bool shares_writes = false;
  };
  static bool ReadOnly(const Entry* entry) {
    return entry && !entry->directory && (entry->attributes & kAttributeReadOnly);
  }
  static Ansi Key(const Ansi& full_path);
  const Entry* Find(const Ansi& path) const;
  Entry* Find(const Ansi& path);
  // What opening `full_path` for a file finds missing: kErrorFileNotFound when only the file
  // is missing, kErrorPathNotFound when a folder on the way is.
  ErrorCode MissingError(const Ansi& full_path) const;
  // The error of making a file at `full_path` other than it being held: invalid name, missing
  // folder, a folder in the way; kErrorSuccess when a file may be put there.
  ErrorCode FilePlaceError(const Ansi& full_path) const;
  std::optional<ErrorCode> HeldError(const Ansi& path) const;
  bool HeldSharingWrites(const Ansi& path) const;
  // The full path with the text's own resolution only (no links).
  Ansi LexicalPath(const Ansi& path) const;
  // The descriptor in force on the entry of `full_path`: its own, or its parent's inherited.
  Ansi EffectiveSecurity(const Ansi& full_path) const;
  // ReplaceFile (`keep_replaced`: the replaced file's attributes and security stay) and MoveFile,
  // checked as `call`.
  ErrorCode Rename(const Ansi& source, const Ansi& target, std::string_view call,
                   bool keep_replaced);
  // Stores `data` as the file, within the free space; kErrorDiskFull when it did not fit.
  ErrorCode Store(const Ansi& full_path, const Bytes& data);
  void Remove(const Ansi& full_path);
  void GiveBack(size_t bytes);
  // The name itself of `path`: the folder above it resolved, its last name not followed.
  Ansi OwnName(const Ansi& path) const;
  FileIdentity IdentityOf(const Entry& entry) const;
  // Sets the descriptor as it is (no access check).
  ErrorCode SetSecurityAs(const Ansi& full_path, const Ansi& sddl);

  FaultPlan& faults_;
  std::map<Ansi, Entry> entries_;      // by Key()
  std::map<Ansi, HoldState> held_;     // by Key()
  std::map<Ansi, Ansi> links_;         // by Key() of the link: the full target path
  std::map<Ansi, bool> hard_links_;    // Key()s of the links_ that are hard links
  std::map<Ansi, uint64_t> link_ids_;  // by Key() of the link: its own index
  std::map<Ansi, Ansi> link_paths_;    // by Key() of the link: its full path as given
  std::map<Ansi, bool> aliases_;       // Key()s of the links_ that are aliases
  std::map<Ansi, int> held_folders_;   // by Key(): how often the folder is held open
  mutable uint64_t next_id_ = 1;
  class Held;
  class Appended;
};

}  // namespace vx::os
