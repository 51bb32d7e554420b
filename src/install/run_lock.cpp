#include "install/run_lock.h"

namespace vx::install {

RunLock::RunLock(os::Os& os, os::MessagePump& app) {
  // A lock that cannot be had leaves `mutex_` empty: nothing to show and nothing to stop, the
  // run goes on without it (see the header).
  error_ = os.sync.AcquireMutex(kRunMutexName, app, mutex_);
}

}  // namespace vx::install
