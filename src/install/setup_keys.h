// The setup's own keys under HKEY_LOCAL_MACHINE: the journal, the leftovers and the records of
// payload folders.
//
// What they hold tells a later run what to delete and put back, so they are trusted only as
// far as nobody but SYSTEM and Administrators can have written them: a key the setup makes gets
// a descriptor of its own (owner Administrators, SYSTEM and Administrators full control,
// nothing inherited), always in the 64-bit view (a 32-bit build would otherwise use its
// WOW6432Node copy, which the 64-bit one does not see), and before one is read or acted on its
// owner must be SYSTEM, Administrators or the administrator running the setup (whose own keys
// some systems give that user). A key of another owner was made by someone else: it is left
// alone and the run ends with an error naming it.
#pragma once

#include <cstdint>
#include <memory>

#include "base/text.h"
#include "os/os.h"

namespace vx::install {

inline constexpr uint32_t kSetupKeyRead = os::kKeyRead | os::kKey64BitView;
inline constexpr uint32_t kSetupKeyAccess = os::kKeyRead | os::kKeyWrite | os::kKey64BitView;
inline constexpr char kSetupKeyRights[] = "O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)";

// Creates (or opens) the key with kSetupKeyAccess and kSetupKeyRights; the system's error, or
// kErrorInvalidOwner for a key of another owner (then `key` is empty).
os::ErrorCode CreateSetupKey(os::Os& os, os::Registry& registry, const char* subkey,
                             std::unique_ptr<os::RegistryKey>& key);
// Opens an existing key with `access` (kSetupKeyRead or kSetupKeyAccess); as CreateSetupKey.
os::ErrorCode OpenSetupKey(os::Os& os, os::Registry& registry, const char* subkey, uint32_t access,
                           std::unique_ptr<os::RegistryKey>& key);
// Deletes the key in the 64-bit view.
os::ErrorCode RemoveSetupKey(os::Registry& registry, const char* subkey);
// What the run says of a key of another owner.
Utf16 ForeignSetupKeyText(const char* subkey);

}  // namespace vx::install
