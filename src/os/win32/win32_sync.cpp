// Named mutexes through the kernel's own objects.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <utility>

#include "os/message_pump.h"
#include "os/win32/win32_os.h"

namespace vx::os {
namespace {

// What the program asks of the mutex: to wait for it, to release it and to read its owner,
// nothing more. Any signed-in user may make a "Global\" mutex (the privilege for global
// objects covers file mappings and symbolic links, not mutexes), so a mutex of the name may be
// anyone's, held to keep every setup waiting. The program's own is owned by Administrators and
// open to SYSTEM and Administrators only; one whose owner is neither cannot be the program's
// (an owner can be set only to a group the creator's token holds as its own, and an
// ordinary user's token holds Administrators, if at all, for denying only).
constexpr DWORD kMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL;
constexpr char kMutexRights[] = "O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)";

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

// Whether the object's owner is Administrators or SYSTEM; kErrorInvalidOwner when it is
// anyone else (or none).
ErrorCode CheckOwner(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD result = GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                       nullptr, nullptr, nullptr, &descriptor);
  if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
  const bool trusted = owner && (IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
                                 IsWellKnownSid(owner, WinLocalSystemSid));
  LocalFree(descriptor);
  return trusted ? kErrorSuccess : ErrorCode{kErrorInvalidOwner};
}

}  // namespace

ErrorCode Win32Synchronization::AcquireMutex(const Ansi& name, MessagePump& app,
                                             std::unique_ptr<HeldMutex>& held) {
  held.reset();
  PSECURITY_DESCRIPTOR rights = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kMutexRights, SDDL_REVISION_1, &rights,
                                                            nullptr))
    return LastFailure();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, rights, FALSE};
  HANDLE created = CreateMutexExA(&attributes, name.c_str(), 0, kMutexAccess);
  const DWORD creation = GetLastError();
  LocalFree(rights);
  if (!created) return creation ? static_cast<ErrorCode>(creation) : ErrorCode{kErrorInvalidHandle};
  auto mutex = std::make_unique<Win32HeldMutex>(created);
  HANDLE handle = mutex->get();
  // One that existed before is waited for only when it is an administrator's.
  if (creation == ERROR_ALREADY_EXISTS)
    if (ErrorCode error = CheckOwner(handle)) return error;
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
