// Failures a test injects into the fake machine, and the log of the calls it served.
//
// Every fake OS call is named after the Win32 function it stands for, without the A/W suffix
// ("DeleteFile", "RegCreateKey", "CreateService", ...), and asks the plan before it acts. A test
// can make any single call fail with the error Windows would give, or every call of one kind; it
// can also read which calls were made, to fail each of them in turn in later runs.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "os/errors.h"

namespace vx::os {

// What a call planned to be the last of the process throws: the process is killed there (a
// deployment tool's time-out, a power cut), before the call acts. Nothing of the program
// catches it. From then on no call acts any more: those made while it unwinds (and the
// releases of handles and locks, which destructors make) fail without a word, any other throws
// again; the machine stays as the kill left it.
struct ProcessKilled {
  size_t at_call;
};

class FaultPlan {
 public:
  // The `nth` call (1-based) of `operation` from now on fails with `error`. Several planned
  // failures of one operation count independently; when two fall on one call the one planned
  // first gives the error and both are used up.
  // With `target`, only calls whose target holds that text count.
  void FailCall(std::string operation, ErrorCode error, int nth = 1, std::string target = {});
  // Every call of `operation` from now on fails with `error`.
  void FailAlways(std::string operation, ErrorCode error);
  // The `index`th call (0-based) of any kind, counted from the start of the log, fails with
  // `error`. It takes precedence over the failures planned by operation.
  void FailLoggedCall(size_t index, ErrorCode error);
  // The `index`th call, a write or a copy, fails half way: the fake writes part of the data and
  // then reports a full disk (kErrorDiskFull). Any other call so planned simply fails with it.
  void CutShortLoggedCall(size_t index);
  // The process is killed at the `index`th call (0-based, as above): it throws ProcessKilled.
  void KillAtLoggedCall(size_t index);
  // Forgets every planned failure and empties the log.
  void Clear();

  // Called by the fakes on each call: logs it with what it acts on (a path, a key; may be
  // empty) and returns the injected error, or kErrorSuccess when the call is to go ahead.
  ErrorCode Check(std::string_view operation, std::string_view target = {});
  // After a failing Check: whether the call is to be cut short (write part, then fail) rather
  // than fail before it acts. Asking clears it.
  bool TakeCutShort();

  // Every checked call so far, in order, and what each acted on.
  const std::vector<std::string>& calls() const { return calls_; }
  const std::vector<std::string>& targets() const { return targets_; }

 private:
  struct Pending {
    ErrorCode error;
    int remaining;       // calls to let through before failing; -1: fail every call
    std::string target;  // only calls whose target holds it; empty: every call
  };
  std::map<std::string, std::vector<Pending>, std::less<>> pending_;
  std::map<size_t, ErrorCode> by_index_;
  std::set<size_t> cut_short_at_;
  std::optional<size_t> kill_at_;
  bool killed_ = false;
  bool cut_short_ = false;
  std::vector<std::string> calls_;
  std::vector<std::string> targets_;
};

}  // namespace vx::os
