// The fake machine's running processes.
#pragma once

#include "os/fake/fake_file_system.h"
#include "os/processes.h"

namespace vx::os {

class FakeProcesses : public Processes {
 public:
  FakeProcesses(FakeFileSystem& files, FaultPlan& faults) : files_(files), faults_(faults) {}
  std::unique_ptr<RunningProcess> FindByProgramFile(const Ansi& program_path) override;

 private:
  FakeFileSystem& files_;
  FaultPlan& faults_;
};

}  // namespace vx::os
