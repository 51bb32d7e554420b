/*
 * Makes chosen calls of the fake OS fail, or ends the process at one of them. The fakes report
 * their operations to Check, which logs each one, its place in the log being its index, and
 * answers with the planned error or success. A plan made for an index overrides one made for an
 * operation's name.
 */
#include <algorithm>
#include <exception>
#include <utility>

#include "os/fake/fault_plan.h"

namespace vx::os {

void FaultPlan::FailCall(std::string operation, ErrorCode error, int nth, std::string target) {
  // remaining counts the matching calls still let through: nth 3 is stored as 2, two calls bring
  // it to 0 and the third fails.
  pending_[std::move(operation)].push_back({error, std::max(nth, 1) - 1, std::move(target)});
}

void FaultPlan::FailAlways(std::string operation, ErrorCode error) {
  pending_[std::move(operation)].push_back({error, -1, {}});
}

void FaultPlan::FailLoggedCall(size_t index, ErrorCode error) {
  by_index_[index] = error;
}

void FaultPlan::CutShortLoggedCall(size_t index) {
  by_index_[index] = kErrorDiskFull;
  cut_short_at_.insert(index);
}

void FaultPlan::KillAtLoggedCall(size_t index) {
  kill_at_ = index;
}

void FaultPlan::Clear() {
  kill_at_.reset();
  killed_ = false;
  pending_.clear();
  by_index_.clear();
  cut_short_at_.clear();
  cut_short_ = false;
  calls_.clear();
  targets_.clear();
}

bool FaultPlan::TakeCutShort() {
  return std::exchange(cut_short_, false);
}

ErrorCode FaultPlan::Check(std::string_view operation, std::string_view target) {
  const size_t index = calls_.size();
  calls_.emplace_back(operation);
  targets_.emplace_back(target);
  // Belongs to the latest call alone, so TakeCutShort must be asked before the next Check.
  cut_short_ = false;
  if (kill_at_ == index) {
    kill_at_.reset();
    killed_ = true;
  }
  if (killed_) {
    const bool release = operation == "CloseServiceHandle" || operation == "ReleaseMutex" ||
                         operation == "UnlockServiceDatabase";
    // An exception leaving a destructor during unwinding would terminate the program, so such
    // calls get an error instead.
    if (release || std::uncaught_exceptions() > 0) return kErrorAccessDenied;
    throw ProcessKilled{index};
  }

  ErrorCode result = kErrorSuccess;
  if (auto it = pending_.find(operation); it != pending_.end()) {
    std::vector<Pending>& plans = it->second;
    constexpr int kUsedUp = -2;
    for (Pending& plan : plans) {
      if (!plan.target.empty() && target.find(plan.target) == std::string_view::npos) continue;
      if (plan.remaining == -1 || plan.remaining == 0) {
        // Later plans still count this call when an earlier one has given the error.
        if (result == kErrorSuccess) result = plan.error;
        if (plan.remaining == 0) plan.remaining = kUsedUp;
      } else {
        --plan.remaining;
      }
    }
    std::erase_if(plans, [](const Pending& plan) { return plan.remaining == kUsedUp; });
    if (plans.empty()) pending_.erase(it);
  }
  if (auto it = by_index_.find(index); it != by_index_.end()) {
    result = it->second;
    by_index_.erase(it);
    cut_short_ = cut_short_at_.erase(index) > 0;
  }
  return result;
}

}  // namespace vx::os
