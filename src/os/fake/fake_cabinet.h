// The fake machine's cabinet reader and the private folders made in its temporary folder.
//
// Extract reads the cabinet format itself: the header, the folder and file entries and the
// data blocks, with FDI's refusals (kErrorInvalidData for a cabinet that is damaged, cut short or
// continued in another). It reads folders stored without compression, as the tests write them;
// a compressed folder gives kErrorCallNotImplemented (which Windows never gives). A data block's
// checksum is not checked.
//
// The folders are folders of the fake disk. Fault names: "FDICopy" (with the error given), and
// the disk's own ("CreateDirectory", "DeleteFile", "RemoveDirectory", ...).
#pragma once

#include <deque>

#include "os/cabinet.h"
#include "os/fake/fake_file_system.h"
#include "os/fake/fault_plan.h"

namespace vx::os {

class FakeCabinet : public Cabinet {
 public:
  FakeCabinet(FakeFileSystem& files, FaultPlan& faults) : files_(files), faults_(faults) {}

  ErrorCode Extract(const Bytes& data, std::vector<CabinetFile>& files) override;
  Ansi SystemTemporaryFolder() const override { return "C:\\Windows\\Temp"; }
  // The next of `random_values`, while there are any; then a counter's digits.
  Ansi RandomHex(int bytes) override;
  ErrorCode CreateNewFolder(const Ansi& path, const Ansi& sddl) override;
  ErrorCode RemoveFolder(const Ansi& path) override;

  // What RandomHex gives next (a test that knows the folder's name beforehand).
  std::deque<Ansi> random_values;

 private:
  FakeFileSystem& files_;
  FaultPlan& faults_;
  uint64_t counter_ = 0;
};

}  // namespace vx::os
