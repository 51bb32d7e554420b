/*
 * Tracks who owns each named mutex, without real threads or real waiting. AcquireMutex opens a
 * handle object, then either re-enters a mutex the program already owns or loops, handling
 * messages and advancing the fake clock, until the ownership elsewhere has ended. Destroying the
 * handle object gives the ownership back and closes the handle. All of it works on `mutexes_`,
 * whose entries go once no handle and no owner keeps them.
 */
#include "os/fake/fake_sync.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vx::os {
// The program's handle to a mutex, with the ownership it acquired through it.
class FakeSynchronization::Held : public HeldMutex {
 public:
  // Indexing the map makes the mutex when there is none, with the default owner.
  Held(FakeSynchronization& owner, Ansi name) : owner_(owner), name_(std::move(name)) {
    ++owner_.mutexes_[name_].program_handles;
  }
  ~Held() override {
    Mutex& m = owner_.mutexes_.at(name_);
    if (owned_) {
      if (owner_.system_.exit_code) {
        // The process has ended: the system lets the mutex go without a release.
        m.program_count = 0;
        m.abandoned = true;
      } else if (owner_.faults_.Check("ReleaseMutex") == kErrorSuccess) {
        --m.program_count;
      }
    }
    // Comes last, because it may erase the entry `m` refers to. After a failed release the count
    // is still above zero, so the entry stays and a later acquire re-enters it at once.
    owner_.CloseProgramHandle(name_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  bool TakenOver() const override { return taken_over_; }

  void Own(bool taken_over) {
    ++owner_.mutexes_.at(name_).program_count;
    owned_ = true;
    taken_over_ = taken_over;
  }

 private:
  FakeSynchronization& owner_;
  const Ansi name_;
  bool owned_ = false;
  bool taken_over_ = false;
};

ErrorCode FakeSynchronization::AcquireMutex(const Ansi& name, MessagePump& app,
                                            std::unique_ptr<HeldMutex>& held) {
  held.reset();
  if (ErrorCode error = faults_.Check("CreateMutex")) return error;
  Update();
  // Read before the handle is made, because making it creates the entry. An error return below
  // destroys `handle`, which closes it without a release, as nothing is owned yet.
  const bool existed = mutexes_.count(name) != 0;
  auto handle = std::make_unique<Held>(*this, name);
  if (existed) {
    if (ErrorCode error = faults_.Check("GetSecurityInfo")) return error;
    const Ansi& owner = mutexes_.at(name).owner;
    if (owner != "BA" && owner != "SY") return kErrorInvalidOwner;
  }
  if (mutexes_.at(name).program_count > 0) {  // the owner's thread again
    handle->Own(false);
    held = std::move(handle);
    return kErrorSuccess;
  }
  if (ErrorCode error = faults_.Check("MsgWaitForMultipleObjects")) return error;
  for (;;) {
    app.ProcessMessages();
    Update();
    Mutex& m = mutexes_.at(name);
    if (!m.owned_elsewhere) {
      // The exchange clears the mark, so one abandonment is reported to one taker only.
      const bool taken_over = std::exchange(m.abandoned, false);
      handle->Own(taken_over);
      held = std::move(handle);
      return kErrorSuccess;
    }
    if (!m.elsewhere_until) throw MutexNeverReleased();
    // Update has just run, so the end still lies ahead and the difference is above zero. With 3 ms
    // left and a longer pump step the sleep is 3 ms, which lands exactly on the tick.
    clock_.Sleep(std::min(FakeClock::kPumpStepMs, *m.elsewhere_until - clock_.tick));
  }
}

void FakeSynchronization::OwnElsewhere(const Ansi& name, std::optional<uint32_t> until,
                                       bool abandon, const Ansi& owner) {
  const bool made = mutexes_.count(name) == 0;
  Mutex& m = mutexes_[name];
  if (made) m.owner = owner;
  if (m.program_count > 0 || m.owned_elsewhere)
    throw std::logic_error("the mutex is owned already: " + name);
  m.owned_elsewhere = true;
  m.elsewhere_until = until;
  m.abandon_at_end = abandon;
  m.abandoned = false;
}

void FakeSynchronization::EndOwnershipElsewhere(const Ansi& name, bool abandon) {
  Mutex& m = mutexes_.at(name);
  if (!m.owned_elsewhere) return;
  m.owned_elsewhere = false;
  m.elsewhere_until.reset();
  m.abandoned = abandon;
  ForgetIfUnused(name);  // its handle is closed with it
}

const FakeSynchronization::Mutex* FakeSynchronization::Find(const Ansi& name) const {
  auto it = mutexes_.find(name);
  return it == mutexes_.end() ? nullptr : &it->second;
}

void FakeSynchronization::Update() {
  std::vector<Ansi> due;
  for (const auto& [name, m] : mutexes_)
    if (m.owned_elsewhere && m.elsewhere_until &&
        FakeClock::Reached(clock_.tick, *m.elsewhere_until))
      due.push_back(name);
  // Done after the scan, since ending an ownership can erase the entry the loop above stands on.
  for (const Ansi& name : due) EndOwnershipElsewhere(name, mutexes_.at(name).abandon_at_end);
}

void FakeSynchronization::CloseProgramHandle(const Ansi& name) {
  --mutexes_.at(name).program_handles;
  ForgetIfUnused(name);
}

void FakeSynchronization::ForgetIfUnused(const Ansi& name) {
  const Mutex& m = mutexes_.at(name);
  if (m.program_handles == 0 && m.program_count == 0 && !m.owned_elsewhere) mutexes_.erase(name);
}

}  // namespace vx::os
