// The fake machine's link objects: a saved shortcut is a file on the fake disk whose bytes
// hold the link's data (Read gives it back).
//
// Calls checked with the fault plan, in the order a save makes them: "CoCreateInstance",
// "QueryInterface(IShellLinkA)", "QueryInterface(IPersistFile)" (these three only where a new
// link object is made: on the first save, and on the one after a save that failed),
// "IPersistFile::Save". An injected error with its top bit set is taken as the HRESULT itself;
// any other is a Win32 code and becomes HRESULT_FROM_WIN32 of it. The file is written with the fake
// disk's rules (a missing folder, a folder in the way or a file held by another program fails the
// save with HRESULT_FROM_WIN32 of that error).
#pragma once

#include <optional>

#include "os/fake/fake_file_system.h"
#include "os/shell_links.h"

namespace vx::os {

class FakeShellLinks : public ShellLinks {
 public:
  FakeShellLinks(FakeFileSystem& files, FaultPlan& faults) : files_(files), faults_(faults) {}
  ShellLinkResult Save(const ShellLinkData& link, const Utf16& file) override;
  // Checked with the fault plan as "IPersistFile::Load".
  std::optional<Ansi> Target(const Utf16& file) override;

  // The shortcut saved at `path`, or nothing when there is no such file or it holds no
  // shortcut.
  std::optional<ShellLinkData> Read(const Ansi& path) const;

 private:
  FakeFileSystem& files_;
  FaultPlan& faults_;
  // Whether a link object from an earlier save is held.
  bool object_ = false;
};

}  // namespace vx::os
