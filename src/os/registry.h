// The registry under HKEY_LOCAL_MACHINE: the few operations the installation needs.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/text.h"
#include "os/errors.h"

namespace vx::os {

// Access rights asked for when a key is opened.
enum : uint32_t {
  kKeyRead = 0x20019,
  kKeyWrite = 0x20006,
  kKeyAllAccess = 0xF003F,
  // KEY_WOW64_64KEY: the key of the 64-bit view, for a 32-bit program too (not its
  // WOW6432Node copy). The fake machine has one view and takes the flag as it is.
  kKey64BitView = 0x0100,
};

// Value types (REG_*).
enum : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegExpandSz = 2,
  kRegBinary = 3,
  kRegDword = 4,
  kRegMultiSz = 7,
};

// A value as the registry keeps it: its type and its bytes (a string's with its terminating
// zero, as RegQueryValueEx gives them).
struct RegistryValue {
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
  bool operator==(const RegistryValue&) const = default;
};

// An open key; closed when the object goes.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  // A REG_SZ (or REG_EXPAND_SZ) value without its terminating zero. kErrorFileNotFound when
  // there is no value of that name; on failure `value` is unchanged.
  virtual ErrorCode ReadString(const Ansi& name, Ansi& value) const = 0;
  // Writes a REG_SZ value.
  virtual ErrorCode WriteString(const Ansi& name, const Ansi& value) = 0;
  virtual ErrorCode DeleteValue(const Ansi& name) = 0;
  // Any value, of any type, exactly as stored; kErrorFileNotFound when there is none. On failure
  // `value` is unchanged.
  virtual ErrorCode ReadValue(const Ansi& name, RegistryValue& value) const = 0;
  // Writes the value with its type and bytes as they are.
  virtual ErrorCode WriteValue(const Ansi& name, const RegistryValue& value) = 0;
  // The key's owner as a SID string ("S-1-5-32-544"; the fake may give SDDL's short form).
  // Needs READ_CONTROL (part of kKeyRead), else kErrorAccessDenied; on failure `sid` is
  // unchanged.
  virtual ErrorCode ReadOwner(Ansi& sid) const = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;
  // RegCreateKeyExA under HKEY_LOCAL_MACHINE: opens `subkey` with `access`, creating it and
  // the keys above it when missing. On failure `key` is left empty.
  virtual ErrorCode CreateKey(const Ansi& subkey, uint32_t access,
                              std::unique_ptr<RegistryKey>& key) = 0;
  // As CreateKey; a key it makes gets the descriptor `sddl` (owner and DACL), one that exists
  // keeps its own, as RegCreateKeyExA does.
  virtual ErrorCode CreateKeyWithSecurity(const Ansi& subkey, uint32_t access, const char* sddl,
                                          std::unique_ptr<RegistryKey>& key) = 0;
  // RegOpenKeyExA under HKEY_LOCAL_MACHINE: opens an existing key only (kErrorFileNotFound when
  // it is missing). On failure `key` is left empty.
  virtual ErrorCode OpenKey(const Ansi& subkey, uint32_t access,
                            std::unique_ptr<RegistryKey>& key) = 0;
  // RegDeleteKeyExA under HKEY_LOCAL_MACHINE in the view `view` (0: the program's own, or
  // kKey64BitView): deletes `subkey` with its values; a key that has keys below it is refused
  // (kErrorAccessDenied), a missing one is kErrorFileNotFound.
  virtual ErrorCode RemoveKey(const Ansi& subkey, uint32_t view) = 0;
};

}  // namespace vx::os
