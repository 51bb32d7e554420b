// Named kernel objects shared between processes: a mutex that keeps runs of the program apart.
//
// None of these operations raises: failures are reported through the results.
#pragma once

#include <memory>

#include "base/text.h"
#include "os/errors.h"
#include "os/message_pump.h"

namespace vx::os {

// Ownership of a named mutex. When the object goes, the mutex is released (ReleaseMutex) and
// its handle closed; a release the system refuses leaves the mutex owned until the process
// ends, when the system abandons it. A process that ends while holding it (ExitProcess, being
// killed) leaves it abandoned, which the next waiter takes over.
class HeldMutex {
 public:
  virtual ~HeldMutex() = default;
  // Whether the last owner had ended without releasing it (the wait gave WAIT_ABANDONED).
  virtual bool TakenOver() const = 0;
};

class Synchronization {
 public:
  virtual ~Synchronization() = default;
  // Creates the mutex `name` or opens it when it exists (CreateMutex; "Global\" names one
  // object for every session of the machine). A mutex this makes is owned by Administrators
  // and open to SYSTEM and Administrators only. One that exists already is waited for only
  // where its owner (GetSecurityInfo) is Administrators or SYSTEM, as the mutexes of the
  // program's runs are: any user can make a "Global\" object of that name to keep setups
  // waiting, but not with such an owner. One of another owner gives kErrorInvalidOwner at
  // once, with `held` null. Otherwise it waits without limit until the calling
  // thread owns it, handling the program's window messages meanwhile (through `app`). A mutex
  // whose owner ended without releasing it counts as owned. The mutex is recursive for its
  // owning thread: a second acquisition by that thread returns at once.
  // Returns kErrorSuccess with `held` owning the mutex; on failure (the mutex cannot be created
  // or opened, or the wait failed) the system's error code, with `held` null and the mutex not
  // owned.
  virtual ErrorCode AcquireMutex(const Ansi& name, MessagePump& app,
                                 std::unique_ptr<HeldMutex>& held) = 0;
};

}  // namespace vx::os
