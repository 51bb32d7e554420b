#include "install/run_lock.h"

namespace vx::install {

RunLock::RunLock(os::Os& os, os::MessagePump& app) {
  if (os.sync.AcquireMutex(kRunMutexName, app, mutex_) != os::kErrorSuccess) {
    // Nothing to show and nothing to stop: the run goes on without the lock (see the header).
  }
}

}  // namespace vx::install
