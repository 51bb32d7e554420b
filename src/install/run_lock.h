// One installation run at a time on the machine.
//
// Two setups started together (an administrator's double click, a deployment tool retrying)
// would interleave their deletes and copies in the same folders and rewrite Settings.ini at the
// same moment, so that the lines one of them added could be lost. Each run therefore owns the
// machine-wide mutex kRunMutexName from its start to its end; a second run waits for it, with
// no message and no time limit (the first may be waiting for a person), serving its windows
// meanwhile. A mutex left by a run that was killed is taken over.
//
// A lock that cannot be had (the mutex cannot be created or opened, or the wait fails) does not
// stop the installation: the run goes on without it, as every setup did before there was a
// lock. Refusing to install because of a lock would turn a rare race into a sure failure, and
// a run that goes on alone is still right whenever no other run happens to be working. What it
// never does without the lock is act on a journal it finds (see transaction.h): that may be the
// journal of a run that is working right now.
#pragma once

#include <memory>

#include "os/os.h"

namespace vx::install {

// The mutex's name: "Global\" makes it one object for every session of the machine, so runs
// started from different logons (or a service) keep apart too.
inline constexpr char kRunMutexName[] = "Global\\VexoraSuiteSetupRun";

// Owns the run's mutex from construction, which waits for it, until destruction, which gives
// it back; a process that ends in between leaves it to the system, which abandons it for the
// next run to take over.
class RunLock {
 public:
  RunLock(os::Os& os, os::MessagePump& app);
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Whether the run owns the mutex; false when it goes on without the lock.
  bool held() const { return mutex_ != nullptr; }
  // Why it does not: kErrorInvalidOwner where another user's process made an object of that
  // name (a squatter, or a setup of another user's that must not be trusted), or the system's
  // error. kErrorSuccess where it is held.
  os::ErrorCode error() const { return error_; }

 private:
  std::unique_ptr<os::HeldMutex> mutex_;
  os::ErrorCode error_ = os::kErrorSuccess;
};

}  // namespace vx::install
