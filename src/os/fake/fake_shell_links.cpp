// Placeholder, replaced with the real implementation.
#include "os/fake/fake_os.h"

namespace vx::os {

ShellLinkResult FakeShellLinks::Save(const ShellLinkData&, const Utf16&) {
  return {ShellLinkResult::Stage::CreateFailed, static_cast<HResult>(0x80004005)};
}
std::optional<ShellLinkData> FakeShellLinks::Read(const Ansi&) const {
  return std::nullopt;
}

}  // namespace vx::os
