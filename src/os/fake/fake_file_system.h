// The fake machine's disk: folders and files in memory, with Windows' rules.
//
// Paths compare without regard to the case of A-Z; "/" is not a separator. A path without a
// drive is taken relative to `current_directory`. The drive root "C:\" always exists. A file
// can be created only in an existing folder (else kErrorPathNotFound). A file can be held by
// another program (Hold): then it cannot be deleted, written or replaced, as Windows refuses
// a running program's file (kErrorAccessDenied) or a file open without sharing
// (kErrorSharingViolation).
#pragma once

#include <map>
#include <optional>
#include <set>

#include "os/fake/fault_plan.h"
#include "os/file_system.h"

namespace vx::os {

class FakeFileSystem : public FileSystem {
 public:
  explicit FakeFileSystem(FaultPlan& faults) : faults_(faults) {}

  bool FileExists(const Ansi& path) const override;
  bool DirectoryExists(const Ansi& path) const override;
  ErrorCode CreateDirectories(const Ansi& path) override;
  ErrorCode CopyFile(const Ansi& source, const Ansi& destination, bool fail_if_exists) override;
  ErrorCode DeleteFile(const Ansi& path) override;
  ErrorCode ReadFile(const Ansi& path, Bytes& data) const override;
  ErrorCode WriteFile(const Ansi& path, const Bytes& data) override;
  ErrorCode ReplaceFile(const Ansi& source, const Ansi& target) override;

  // --- For tests and the other fakes (no faults, no log) -------------------------------
  // Puts a file there, creating its folders.
  void AddFile(const Ansi& path, std::string_view contents);
  void AddFile(const Ansi& path, const Bytes& contents);
  void AddDirectory(const Ansi& path);
  // The file's bytes, or nothing when there is no such file.
  std::optional<Bytes> Contents(const Ansi& path) const;
  std::optional<std::string> Text(const Ansi& path) const;
  // Every file and folder, by full path as created (folders end in a backslash).
  std::vector<Ansi> List() const;
  // Another program holds the file: deleting, writing and replacing it fail with `error`.
  void Hold(const Ansi& path, ErrorCode error);
  void Release(const Ansi& path);
  // The full path a (possibly relative) path stands for, as the fake keys it.
  Ansi FullPath(const Ansi& path) const;

  // The process's working folder, without a trailing backslash.
  Ansi current_directory = "C:\\Setup";
  // Bytes a write may still add in all; a write beyond it fails with kErrorDiskFull after
  // writing what fitted.
  size_t free_space = static_cast<size_t>(-1);

 private:
  struct Entry {
    Ansi path;  // as first created
    bool directory = false;
    Bytes data;
  };
  static Ansi Key(const Ansi& full_path);
  const Entry* Find(const Ansi& path) const;
  bool ParentExists(const Ansi& full_path) const;
  std::optional<ErrorCode> HeldError(const Ansi& path) const;

  FaultPlan& faults_;
  std::map<Ansi, Entry> entries_;  // by Key()
  std::map<Ansi, ErrorCode> held_;
};

}  // namespace vx::os
