/*
 * Creates, opens and removes registry keys in the 64-bit view. Creating and opening both end in
 * CheckOwner, which empties the caller's pointer when it refuses a key. A refused owner is
 * reported as kErrorInvalidOwner, for which ForeignSetupKeyText supplies the message.
 */
#include "install/setup_keys.h"

#include "os/sddl.h"

namespace vx::install {
namespace {

// kErrorInvalidOwner where the open key's owner is not to be trusted (or cannot be read).
os::ErrorCode CheckOwner(os::Os& os, std::unique_ptr<os::RegistryKey>& key) {
  Ansi owner;
  const os::ErrorCode read = key->ReadOwner(owner);
  if (!read && (os::sddl::IsTrustedSid(owner) || owner == os.system.UserSid()))
    return os::kErrorSuccess;
  key.reset();
  // A failed read keeps its own error code, so kErrorInvalidOwner from here normally means the
  // owner was read and not accepted.
  return read ? read : os::ErrorCode{os::kErrorInvalidOwner};
}

}  // namespace

os::ErrorCode CreateSetupKey(os::Os& os, os::Registry& registry, const char* subkey,
                             std::unique_ptr<os::RegistryKey>& key) {
  if (os::ErrorCode error =
          registry.CreateKeyWithSecurity(subkey, kSetupKeyAccess, kSetupKeyRights, key))
    return error;
  // The key may have existed before this call with another owner, so a successful creation does
  // not settle whose it is.
  return CheckOwner(os, key);
}

os::ErrorCode OpenSetupKey(os::Os& os, os::Registry& registry, const char* subkey, uint32_t access,
                           std::unique_ptr<os::RegistryKey>& key) {
  if (os::ErrorCode error = registry.OpenKey(subkey, access | os::kKey64BitView, key)) return error;
  return CheckOwner(os, key);
}

os::ErrorCode RemoveSetupKey(os::Registry& registry, const char* subkey) {
  return registry.RemoveKey(subkey, os::kKey64BitView);
}

Utf16 ForeignSetupKeyText(const char* subkey) {
  return u"The key HKEY_LOCAL_MACHINE\\" + AsciiToUtf16(subkey) +
         u" is not owned by SYSTEM or Administrators: another user may have made it. The setup "
         u"does not act on it. Delete the key (or check what made it), then run the setup again.";
}

}  // namespace vx::install
