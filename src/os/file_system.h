// Files and folders, by ANSI paths in the system's code page (the A functions of Win32).
#pragma once

#include <cstdint>
#include <vector>

#include "base/text.h"
#include "os/errors.h"

// <windows.h> maps these names to its W functions; the interface's methods keep their own names
// in every translation unit, whatever it included before.
#undef CopyFile
#undef DeleteFile
#undef ReplaceFile

namespace vx::os {

using Bytes = std::vector<uint8_t>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // GetFileAttributesA: whether a file (not a folder) of that path exists.
  virtual bool FileExists(const Ansi& path) const = 0;
  // Whether a folder of that path exists.
  virtual bool DirectoryExists(const Ansi& path) const = 0;

  // Creates the folder and every missing folder above it (a trailing backslash is allowed).
  // Success when the folder exists afterwards, also when it existed before; otherwise the
  // error of the first creation that failed (a file in the way: kErrorAlreadyExists).
  virtual ErrorCode CreateDirectories(const Ansi& path) = 0;
  // CopyFileA. Overwrites an existing destination unless `fail_if_exists`.
  virtual ErrorCode CopyFile(const Ansi& source, const Ansi& destination, bool fail_if_exists) = 0;
  // DeleteFileA. A program file that runs, or a file open without delete sharing, gives
  // kErrorAccessDenied or kErrorSharingViolation as Windows does.
  virtual ErrorCode DeleteFile(const Ansi& path) = 0;

  // Reads the whole file into `data`; on failure `data` is left unchanged.
  virtual ErrorCode ReadFile(const Ansi& path, Bytes& data) const = 0;
  // Creates or truncates the file and writes `data`; on failure the file may hold part of it.
  virtual ErrorCode WriteFile(const Ansi& path, const Bytes& data) = 0;
  // MoveFileExA with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH: `source` takes the
  // place of `target` in one step when both are on one volume; `source` is gone afterwards.
  // On failure `target` is unchanged.
  virtual ErrorCode ReplaceFile(const Ansi& source, const Ansi& target) = 0;
};

}  // namespace vx::os
