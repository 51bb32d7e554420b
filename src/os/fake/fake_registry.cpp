// Placeholder, replaced with the real implementation.
#include "os/fake/fake_os.h"

namespace vx::os {

ErrorCode FakeRegistry::CreateKey(const Ansi&, uint32_t, std::unique_ptr<RegistryKey>&) {
  return kErrorAccessDenied;
}
bool FakeRegistry::KeyExists(const Ansi&) const {
  return false;
}
std::optional<Ansi> FakeRegistry::Value(const Ansi&, const Ansi&) const {
  return std::nullopt;
}
std::vector<Ansi> FakeRegistry::ValueNames(const Ansi&) const {
  return {};
}
void FakeRegistry::SetValue(const Ansi&, const Ansi&, const Ansi&) {}
void FakeRegistry::DeleteKey(const Ansi&) {}
void FakeRegistry::Deny(const Ansi&) {}

}  // namespace vx::os
