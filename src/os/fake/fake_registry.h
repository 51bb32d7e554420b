// The fake machine's registry under HKEY_LOCAL_MACHINE.
//
// Key paths compare without regard to letter case. A key can be denied (Deny): opening it, or
// creating it below, then fails with kErrorAccessDenied as for a user without rights.
#pragma once

#include <map>
#include <optional>
#include <set>

#include "os/fake/fault_plan.h"
#include "os/registry.h"

namespace vx::os {

class FakeRegistry : public Registry {
 public:
  explicit FakeRegistry(FaultPlan& faults) : faults_(faults) {}

  ErrorCode CreateKey(const Ansi& subkey, uint32_t access,
                      std::unique_ptr<RegistryKey>& key) override;

  // --- For tests and the other fakes ---------------------------------------------------
  bool KeyExists(const Ansi& subkey) const;
  // A string value, or nothing.
  std::optional<Ansi> Value(const Ansi& subkey, const Ansi& name) const;
  // Every value name of the key.
  std::vector<Ansi> ValueNames(const Ansi& subkey) const;
  void SetValue(const Ansi& subkey, const Ansi& name, const Ansi& value);
  void DeleteKey(const Ansi& subkey);
  void Deny(const Ansi& subkey);

  FaultPlan& faults() { return faults_; }

 private:
  friend class FakeRegistryKey;
  static Ansi Key(const Ansi& subkey);
  struct KeyData {
    Ansi path;
    std::map<Ansi, std::pair<Ansi, Ansi>> values;  // lower-cased name -> (name, data)
  };
  FaultPlan& faults_;
  std::map<Ansi, KeyData> keys_;
  std::set<Ansi> denied_;
};

}  // namespace vx::os
