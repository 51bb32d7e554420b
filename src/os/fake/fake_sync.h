// The fake machine's named mutexes.
//
// The program is one process with one thread; every other process is "elsewhere". A test lets
// another process (another run of the setup) own a mutex, and ends that ownership later:
// released, or abandoned as by a process that was killed. A mutex exists while a handle to it is
// open (the program's, or the one of the process that owns it elsewhere) or while the program
// owns it; when nothing keeps it, it goes with what it remembered, so an abandonment that nobody
// waited for is forgotten, as on Windows.
//
// Once the program's process has ended (FakeSystem::ExitProcess), a mutex it still owns is not
// released when its HeldMutex goes but left abandoned, as the system leaves it.
//
// A mutex has an owner, a SID in SDDL's form: "BA" (Administrators) for one the program or
// another run of it made; a test lets another user make one ("S-1-5-21-...").
//
// Fault names: "CreateMutex" (nothing is created or opened), "GetSecurityInfo" (the owner of
// one that exists cannot be read), "MsgWaitForMultipleObjects" (the wait fails at once),
// "ReleaseMutex" (the mutex stays owned by the program).
#pragma once

#include <map>
#include <optional>
#include <stdexcept>

#include "os/fake/fake_system.h"
#include "os/fake/fault_plan.h"
#include "os/sync.h"

namespace vx::os {

// What a wait without limit for a mutex that nothing will give back throws: on Windows the
// program would hang there for good.
struct MutexNeverReleased : std::logic_error {
  MutexNeverReleased()
      : std::logic_error("wait without limit for a mutex that is never released") {}
};

class FakeSynchronization : public Synchronization {
 public:
  FakeSynchronization(FakeClock& clock, FakeSystem& system, FaultPlan& faults)
      : clock_(clock), system_(system), faults_(faults) {}
  // Time passes on the fake clock while the mutex is owned elsewhere (the sleeps are recorded),
  // with the application's messages handled at every step.
  ErrorCode AcquireMutex(const Ansi& name, MessagePump& app,
                         std::unique_ptr<HeldMutex>& held) override;

  // --- For tests (no faults, no log) -------------------------------------------------------
  struct Mutex {
    int program_count = 0;    // the program's acquisitions not released yet
    int program_handles = 0;  // the program's open handles
    bool owned_elsewhere = false;
    // The tick at which the ownership elsewhere ends by itself, if it does.
    std::optional<uint32_t> elsewhere_until;
    bool abandon_at_end = false;  // it then ends without a release
    // The last owner ended without releasing it, and nobody has owned it since.
    bool abandoned = false;
    Ansi owner = "BA";  // whose object it is (its security descriptor's owner)
  };
  // Another process opens the mutex `name` (creating it) and owns it from now on. When `until`
  // is given, it keeps it until the clock reaches that tick and then releases it, or ends
  // without releasing it when `abandon`. The program must not own the mutex.
  // `owner`: the SID of the user whose process made the mutex, where it makes it.
  void OwnElsewhere(const Ansi& name, std::optional<uint32_t> until = std::nullopt,
                    bool abandon = false, const Ansi& owner = "BA");
  // The other process's ownership ends now: it releases the mutex and closes its handle, or it
  // ends without releasing it (`abandon`).
  void EndOwnershipElsewhere(const Ansi& name, bool abandon = false);
  // The mutex `name` (names compare exactly, as the kernel's do); null when none exists.
  const Mutex* Find(const Ansi& name) const;
  // Ends every ownership elsewhere that is due by the clock.
  void Update();

 private:
  class Held;
  void CloseProgramHandle(const Ansi& name);
  void ForgetIfUnused(const Ansi& name);

  FakeClock& clock_;
  FakeSystem& system_;
  FaultPlan& faults_;
  std::map<Ansi, Mutex> mutexes_;
};

}  // namespace vx::os
