// The payload the setup program carries in itself (VexoraSuiteSetup.exe: the one file a package
// manager downloads and starts in any folder).
//
// The program's resource kPayloadResource is a Microsoft cabinet of the payload files, and
// kDigestsResource their SHA-256 digests, one line each as sha256sum writes them
// ("<64 hex digits>  <name>"). Both are written when the program is built. A program without
// them (Install.exe) takes its payload from its working folder, as it always did.
//
// The cabinet is read whole into memory and checked before anything is written: every name a
// bare file name, no name twice, each file's digest the one listed, every listed file there. The
// files then go into a new folder "VexoraSetup-<16 hex digits>" in the system's temporary folder,
// made with the program folders' rights from the start (SYSTEM and Administrators full control,
// Users read and execute, owner Administrators; never a folder that exists already). The folder
// is recorded under kPayloadFolderKey before it is made and its record deleted once it is
// removed at the end; a run that is killed leaves both, and the next setup removes the folder.
// The caller holds the run lock (run_lock.h) while the folder exists, so that a folder recorded
// is never one a live run still uses.
#pragma once

#include <memory>

#include "base/text.h"
#include "install/installation_log.h"
#include "os/os.h"

namespace vx::install {

inline constexpr char16_t kPayloadResource[] = u"SETUP_PAYLOAD";
inline constexpr char16_t kDigestsResource[] = u"SETUP_DIGESTS";
inline constexpr char kPayloadFolderKey[] = "Software\\Vexora Suite setup payload";
inline constexpr char kPayloadFolderPrefix[] = "VexoraSetup-";

// Whether the program carries a payload of its own.
bool CarriesPayload(const os::Os& os);

// The unpacked payload: its folder exists from construction to Remove() or destruction.
class UnpackedPayload {
 public:
  // Reads, checks and unpacks the program's payload. Raises vx::Error, with nothing left behind
  // (no folder, no record), when the payload is damaged, a file does not match its digest, or
  // the folder cannot be made or written.
  UnpackedPayload(os::Os& os, InstallationLog* log);
  UnpackedPayload(const UnpackedPayload&) = delete;
  UnpackedPayload& operator=(const UnpackedPayload&) = delete;
  ~UnpackedPayload();

  // The folder, with a trailing backslash.
  const Ansi& folder() const { return folder_; }
  // Removes the folder and then its record. A folder that cannot be removed (a file held open)
  // keeps its record for the next setup. Once only; later calls do nothing.
  void Remove();

 private:
  os::Os& os_;
  InstallationLog* log_;
  Ansi folder_;
  Ansi record_;  // the value's name under kPayloadFolderKey
};

// Removes the payload folders runs that were killed left behind, as their records say (a
// record that names anything but such a folder in the system's temporary folder is deleted and
// nothing else done). For a caller that holds the run lock.
void RemoveLeftPayloadFolders(os::Os& os, InstallationLog* log);

// Whether the folder `path` (a full path) is `folder` or lies inside it, letter case aside.
bool LiesInFolder(const Ansi& path, const Ansi& folder);

}  // namespace vx::install
