// Placeholder, replaced with the real implementation.
#include "os/fake/fake_os.h"

namespace vx::os {

ErrorCode FaultPlan::Check(std::string_view operation) {
  calls_.emplace_back(operation);
  return kErrorSuccess;
}
void FaultPlan::FailCall(std::string, ErrorCode, int) {}
void FaultPlan::FailAlways(std::string, ErrorCode) {}
void FaultPlan::FailLoggedCall(size_t, ErrorCode) {}
void FaultPlan::Clear() {}

}  // namespace vx::os
