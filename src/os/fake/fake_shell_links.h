// The fake machine's link objects: a saved shortcut is a file on the fake disk whose bytes
// hold the link's data (Read gives it back).
#pragma once

#include <optional>

#include "os/fake/fake_file_system.h"
#include "os/shell_links.h"

namespace vx::os {

class FakeShellLinks : public ShellLinks {
 public:
  FakeShellLinks(FakeFileSystem& files, FaultPlan& faults) : files_(files), faults_(faults) {}
  ShellLinkResult Save(const ShellLinkData& link, const Utf16& file) override;

  // The shortcut saved at `path`, or nothing when there is none.
  std::optional<ShellLinkData> Read(const Ansi& path) const;

 private:
  FakeFileSystem& files_;
  FaultPlan& faults_;
};

}  // namespace vx::os
