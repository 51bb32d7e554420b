// The registry under HKEY_LOCAL_MACHINE: the few operations the installation needs.
#pragma once

#include <cstdint>
#include <memory>

#include "base/text.h"
#include "os/errors.h"

namespace vx::os {

// Access rights asked for when a key is opened.
enum : uint32_t {
  kKeyRead = 0x20019,
  kKeyWrite = 0x20006,
  kKeyAllAccess = 0xF003F,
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
};

class Registry {
 public:
  virtual ~Registry() = default;
  // RegCreateKeyExA under HKEY_LOCAL_MACHINE: opens `subkey` with `access`, creating it and
  // the keys above it when missing. On failure `key` is left empty.
  virtual ErrorCode CreateKey(const Ansi& subkey, uint32_t access,
                              std::unique_ptr<RegistryKey>& key) = 0;
};

}  // namespace vx::os
