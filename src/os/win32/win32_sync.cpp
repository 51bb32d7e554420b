// Named mutexes through the kernel's own objects.
#include <windows.h>

#include <utility>

#include "os/message_pump.h"
#include "os/win32/win32_os.h"

namespace vx::os {
namespace {

// What the program asks of the mutex: to wait for it and to release it, nothing more. The
// mutex has its creator's default security, which lets administrators and the system open it:
// those who can install. A user who cannot open it goes on without the lock. Only they can
// make a "Global\" object in the first place (SeCreateGlobalPrivilege), so no user without
// rights can hold the name to keep setups waiting.
constexpr DWORD kMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// The program's handle to a mutex and, once acquired, its ownership; the mutex is released
// before the handle is closed, each once.
class Win32HeldMutex : public HeldMutex {
 public:
  explicit Win32HeldMutex(HANDLE mutex) : mutex_(mutex) {}
  ~Win32HeldMutex() override {
    // A refused release leaves the mutex owned until the process ends; nothing here can
    // do better than that.
    if (owned_) ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  Win32HeldMutex(const Win32HeldMutex&) = delete;
  Win32HeldMutex& operator=(const Win32HeldMutex&) = delete;

  bool TakenOver() const override { return taken_over_; }
  HANDLE get() const { return mutex_; }
  void Own(bool taken_over) {
    owned_ = true;
    taken_over_ = taken_over;
  }

 private:
  HANDLE mutex_;
  bool owned_ = false;
  bool taken_over_ = false;
};

// The calling thread's last error; never kErrorSuccess, since it stands for a failure.
ErrorCode LastFailure() {
  const DWORD error = GetLastError();
  return error ? static_cast<ErrorCode>(error) : ErrorCode{kErrorInvalidHandle};
}

}  // namespace

ErrorCode Win32Synchronization::AcquireMutex(const Ansi& name, MessagePump& app,
                                             std::unique_ptr<HeldMutex>& held) {
  held.reset();
  HANDLE created = CreateMutexExA(nullptr, name.c_str(), 0, kMutexAccess);
  if (!created) return LastFailure();
  auto mutex = std::make_unique<Win32HeldMutex>(created);
  HANDLE handle = mutex->get();
  for (;;) {
    // Pumping first and then waiting without MWMO_INPUTAVAILABLE wakes only for messages that
    // arrive after the pump; one the pump leaves queued (a quit request it keeps for the
    // message loop) cannot make this loop spin.
    app.ProcessMessages();
    const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) {
      mutex->Own(result == WAIT_ABANDONED_0);
      held = std::move(mutex);
      return kErrorSuccess;
    }
    if (result == WAIT_FAILED) return LastFailure();
    // WAIT_OBJECT_0 + 1: messages arrived; any other result cannot come without a time limit.
    if (result != WAIT_OBJECT_0 + 1) return kErrorInvalidHandle;
  }
}

}  // namespace vx::os
