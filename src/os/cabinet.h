// Windows' cabinet files (cabinet.dll's FDI functions) and the private folder in the system's
// temporary folder that the setup unpacks the files it carries into.
//
// None of these operations raises: failures are reported through the results.
#pragma once

#include <vector>

#include "base/text.h"
#include "os/errors.h"
#include "os/resources.h"

namespace vx::os {

struct CabinetFile {
  Ansi name;  // as the cabinet holds it (the system's ANSI code page; not checked here)
  Bytes bytes;
};

class Cabinet {
 public:
  virtual ~Cabinet() = default;

  // Reads every file of the cabinet `data`, held in memory (FDICopy with memory streams), in
  // the cabinet's order. kErrorInvalidData when `data` is no cabinet or a damaged one (a header,
  // folder or file entry out of place, a data block that does not decompress or whose checksum
  // does not match, a file cut short, a cabinet continued in another); kErrorNotEnoughMemory;
  // the error of loading cabinet.dll (from the system folder only). On failure `files` is empty.
  virtual ErrorCode Extract(const Bytes& data, std::vector<CabinetFile>& files) = 0;

  // The system's temporary folder, %SystemRoot%\Temp (GetSystemWindowsDirectory), without a
  // trailing backslash: where only administrators can replace what another made.
  virtual Ansi SystemTemporaryFolder() const = 0;
  // `bytes` bytes from the system's random number generator (RtlGenRandom) as lower-case hex
  // digits.
  virtual Ansi RandomHex(int bytes) = 0;
  // Makes the new folder `path` with the security descriptor `sddl` from the start (one
  // CreateDirectoryA with it): kErrorAlreadyExists where anything has that name already, which is
  // never taken over; kErrorPathNotFound where its parent is missing.
  virtual ErrorCode CreateNewFolder(const Ansi& path, const Ansi& sddl) = 0;
  // Deletes the files directly in the folder `path` (read-only ones too; a link is removed,
  // never followed) and then the folder. kErrorSuccess also where it is not there; otherwise the
  // first error, with what could be deleted deleted.
  virtual ErrorCode RemoveFolder(const Ansi& path) = 0;
};

}  // namespace vx::os
