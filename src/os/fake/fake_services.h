// The fake machine's service control manager.
#pragma once

#include "os/fake/fake_registry.h"
#include "os/fake/fake_system.h"
#include "os/services.h"

namespace vx::os {

class FakeServiceControl : public ServiceControl {
 public:
  FakeServiceControl(FakeRegistry& registry, FakeClock& clock, FaultPlan& faults)
      : registry_(registry), clock_(clock), faults_(faults) {}
  std::unique_ptr<ServiceLibrary> LoadLibrary(const char* file) override;

 private:
  FakeRegistry& registry_;
  FakeClock& clock_;
  FaultPlan& faults_;
};

}  // namespace vx::os
