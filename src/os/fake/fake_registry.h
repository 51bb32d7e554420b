// The fake machine's registry under HKEY_LOCAL_MACHINE.
//
// Key paths and value names compare without regard to the case of A-Z; separators at the ends
// and repeated ones are ignored. Values have a type and bytes as in Windows; the string calls
// read REG_SZ and REG_EXPAND_SZ values (others: kErrorInvalidDatatype) and write REG_SZ. The
// empty name is the key's default value. A key can be denied (Deny): opening it, or creating a key
// below it, then fails with kErrorAccessDenied as for a user without rights. An open key allows
// what its access asked for: reading values needs KEY_QUERY_VALUE, writing and deleting them
// KEY_SET_VALUE (else kErrorAccessDenied); a key deleted while open gives kErrorKeyDeleted.
//
// A key has an owner: "BA" (Administrators, an elevated administrator's own) where nothing else
// made it, the owner of its descriptor where CreateKeyWithSecurity made it, or what SetOwner
// gave it. Reading it needs READ_CONTROL. The fake has one view: kKey64BitView changes nothing.
//
// Calls checked with the fault plan: "RegCreateKey", "RegQueryValue", "RegSetValue",
// "RegDeleteValue", "RegOpenKey", "RegDeleteKey".
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "os/fake/fault_plan.h"
#include "os/registry.h"

namespace vx::os {

class FakeRegistry : public Registry {
 public:
  explicit FakeRegistry(FaultPlan& faults) : faults_(faults) {}

  ErrorCode CreateKey(const Ansi& subkey, uint32_t access,
                      std::unique_ptr<RegistryKey>& key) override;
  ErrorCode OpenKey(const Ansi& subkey, uint32_t access,
                    std::unique_ptr<RegistryKey>& key) override;
  ErrorCode CreateKeyWithSecurity(const Ansi& subkey, uint32_t access, const char* sddl,
                                  std::unique_ptr<RegistryKey>& key) override;
  ErrorCode RemoveKey(const Ansi& subkey, uint32_t view) override;

  // --- For tests and the other fakes (no faults, no log) -------------------------------
  bool KeyExists(const Ansi& subkey) const;
  // A string value (REG_SZ or REG_EXPAND_SZ, up to its first zero), or nothing.
  std::optional<Ansi> Value(const Ansi& subkey, const Ansi& name) const;
  // Any value with its type, or nothing.
  std::optional<RegistryValue> RawValue(const Ansi& subkey, const Ansi& name) const;
  // Every key, by path as first created, in order without regard to case.
  std::vector<Ansi> Keys() const;
  // Every value name of the key, as first written, in order without regard to case.
  std::vector<Ansi> ValueNames(const Ansi& subkey) const;
  // Writes the value, creating the key and the keys above it.
  void SetValue(const Ansi& subkey, const Ansi& name, const Ansi& value);
  void SetValue(const Ansi& subkey, const Ansi& name, const RegistryValue& value);
  // Deletes the key with its values and every key below it.
  void DeleteKey(const Ansi& subkey);
  void Deny(const Ansi& subkey);
  // Gives the key (made when missing) the owner `sid`, as another user's program could.
  void SetOwner(const Ansi& subkey, const Ansi& sid);
  // The descriptor the key was made with (CreateKeyWithSecurity), or nothing.
  std::optional<Ansi> Security(const Ansi& subkey) const;

  FaultPlan& faults() { return faults_; }

 private:
  friend class FakeRegistryKey;
  static Ansi Key(const Ansi& subkey);
  struct StoredValue {
    Ansi name;  // as first written
    RegistryValue value;
  };
  struct KeyData {
    Ansi path;
    std::map<Ansi, StoredValue> values;  // by lower-cased name
    Ansi owner = "BA";
    std::optional<Ansi> security;  // as made by CreateKeyWithSecurity
  };
  // The key, creating it and the keys above it.
  KeyData& Create(const Ansi& subkey);
  const KeyData* Find(const Ansi& key) const;
  // Whether the key (by Key()) or one above it is denied.
  bool Denied(const Ansi& key) const;
  KeyData* Find(const Ansi& key);

  FaultPlan& faults_;
  std::map<Ansi, KeyData> keys_;  // by Key()
  std::set<Ansi> denied_;         // by Key()
};

}  // namespace vx::os
