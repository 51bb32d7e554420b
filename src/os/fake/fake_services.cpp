// Placeholder, replaced with the real implementation.
#include "os/fake/fake_os.h"

namespace vx::os {

std::unique_ptr<ServiceLibrary> FakeServiceControl::LoadLibrary(const char*) {
  return nullptr;
}

}  // namespace vx::os
