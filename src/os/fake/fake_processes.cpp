// Placeholder, replaced with the real implementation.
#include "os/fake/fake_os.h"

namespace vx::os {

std::unique_ptr<RunningProcess> FakeProcesses::FindByProgramFile(const Ansi&) {
  return nullptr;
}

}  // namespace vx::os
