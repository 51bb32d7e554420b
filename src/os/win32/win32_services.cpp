// The service control manager's entry points, resolved from the loaded advapi32.dll.
#include <windows.h>
#include <winsvc.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "os/win32/system_library.h"
#include "os/win32/win32_os.h"

namespace vx::os {
namespace {

// ControlService and QueryServiceStatus hand the caller's ServiceStatus to Windows through a
// reinterpret_cast, so both structures must have the same layout. A field added or moved on one
// side stops the build here instead of corrupting the caller's status at run time.
static_assert(sizeof(ServiceStatus) == sizeof(SERVICE_STATUS));
static_assert(offsetof(ServiceStatus, current_state) == offsetof(SERVICE_STATUS, dwCurrentState));
static_assert(offsetof(ServiceStatus, check_point) == offsetof(SERVICE_STATUS, dwCheckPoint));
static_assert(offsetof(ServiceStatus, wait_hint) == offsetof(SERVICE_STATUS, dwWaitHint));
// A handle is cast to ScHandle in Handle() and back in Sc(), so neither type may be narrower than
// the other or bits would be lost on the way.
static_assert(sizeof(ScHandle) == sizeof(SC_HANDLE));

SC_HANDLE Sc(ScHandle h) {
  return reinterpret_cast<SC_HANDLE>(h);
}

// The entry points' places in the table, in the order of kServiceEntryPoints.
enum Entry {
  kOpenSCManagerA,
  kLockServiceDatabase,
  kUnlockServiceDatabase,
  kCreateServiceA,
  kCloseServiceHandle,
  kOpenServiceA,
  kControlService,
  kQueryServiceStatus,
  kDeleteService,
  kStartServiceA,
  kEnumServicesStatusA,
  kQueryServiceConfigA,
  kEntries
};
// This catches a name added on one side only, not two names in a different order. Resolve stores
// an address under its name's place and Proc casts it by the enumerator, so a swapped pair would
// be called with the wrong signature.
static_assert(std::size(kServiceEntryPoints) == kEntries);

// Owns the loaded module and a table of addresses in it. A method calls through its own table
// entry without checking it, so Resolve must have returned true for that name first.
class Win32ServiceLibrary : public ServiceLibrary {
 public:
  explicit Win32ServiceLibrary(HMODULE module) : module_(module) {}
  // Unloading the module makes every address in entries_ invalid, so no call may be running or
  // follow. Copying is deleted because two owners would free the same module twice.
  ~Win32ServiceLibrary() override { FreeLibrary(module_); }
  Win32ServiceLibrary(const Win32ServiceLibrary&) = delete;
  Win32ServiceLibrary& operator=(const Win32ServiceLibrary&) = delete;

  // Accepts only names listed in kServiceEntryPoints, compared with case. A null name, an unlisted
  // one or one the module does not export gives false and leaves the table and the last error as
  // they were.
  bool Resolve(const char* name) override {
    if (name == nullptr) return false;
    for (int entry = 0; entry < kEntries; ++entry) {
      if (std::strcmp(name, kServiceEntryPoints[entry]) != 0) continue;
      FARPROC proc = GetProcAddress(module_, name);
      if (!proc) return false;
      entries_[entry] = proc;
      return true;
    }
    return false;
  }

  ScHandle OpenSCManagerA(const char* machine, const char* database, uint32_t access) override {
    return Handle(Proc<decltype(::OpenSCManagerA)>(kOpenSCManagerA)(machine, database, access));
  }
  void* LockServiceDatabase(ScHandle manager) override {
    SC_LOCK lock = Proc<decltype(::LockServiceDatabase)>(kLockServiceDatabase)(Sc(manager));
    // A lock is not an ScHandle, so its failure is recorded directly here instead of through
    // Handle().
    Succeeded(lock != nullptr);
    return lock;
  }
  bool UnlockServiceDatabase(void* lock) override {
    return Succeeded(Proc<decltype(::UnlockServiceDatabase)>(kUnlockServiceDatabase)(lock));
  }
  ScHandle CreateServiceA(ScHandle manager, const char* name, const char* display_name,
                          uint32_t access, uint32_t service_type, uint32_t start_type,
                          uint32_t error_control, const char* binary_path, const char* group,
                          uint32_t* tag, const char* dependencies, const char* account,
                          const char* password) override {
    // DWORD and uint32_t are different types on Windows, so the tag passes through a local and is
    // copied back afterwards. Without a tag pointer the API gets null, which tells it that no tag
    // is wanted.
    DWORD tag_id = tag ? *tag : 0;
    const ScHandle handle = Handle(Proc<decltype(::CreateServiceA)>(kCreateServiceA)(
        Sc(manager), name, display_name, access, service_type, start_type, error_control,
        binary_path, group, tag ? &tag_id : nullptr, dependencies, account, password));
    if (tag) *tag = tag_id;
    return handle;
  }
  bool CloseServiceHandle(ScHandle handle) override {
    return Succeeded(Proc<decltype(::CloseServiceHandle)>(kCloseServiceHandle)(Sc(handle)));
  }
  ScHandle OpenServiceA(ScHandle manager, const char* name, uint32_t access) override {
    return Handle(Proc<decltype(::OpenServiceA)>(kOpenServiceA)(Sc(manager), name, access));
  }
  bool ControlService(ScHandle service, uint32_t control, ServiceStatus* status) override {
    return Succeeded(Proc<decltype(::ControlService)>(kControlService)(
        Sc(service), control, reinterpret_cast<SERVICE_STATUS*>(status)));
  }
  bool QueryServiceStatus(ScHandle service, ServiceStatus* status) override {
    return Succeeded(Proc<decltype(::QueryServiceStatus)>(kQueryServiceStatus)(
        Sc(service), reinterpret_cast<SERVICE_STATUS*>(status)));
  }
  bool DeleteService(ScHandle service) override {
    return Succeeded(Proc<decltype(::DeleteService)>(kDeleteService)(Sc(service)));
  }
  bool StartServiceA(ScHandle service, uint32_t argc, const char** argv) override {
    return Succeeded(Proc<decltype(::StartServiceA)>(kStartServiceA)(Sc(service), argc, argv));
  }
  bool EnumServicesStatusA(ScHandle manager, uint32_t type, uint32_t state, void* buffer,
                           uint32_t size, uint32_t* needed, uint32_t* returned,
                           uint32_t* resume) override {
    // The counters go through DWORD locals and are copied back on failure too. When the buffer is
    // too small the call fails with ERROR_MORE_DATA, and the caller then needs the bytes still
    // missing and the resume position to carry on.
    DWORD n = 0, r = 0, h = resume ? *resume : 0;
    const bool ok = Succeeded(Proc<decltype(::EnumServicesStatusA)>(kEnumServicesStatusA)(
        Sc(manager), type, state, static_cast<ENUM_SERVICE_STATUSA*>(buffer), size, &n, &r,
        resume ? &h : nullptr));
    if (needed) *needed = n;
    if (returned) *returned = r;
    if (resume) *resume = h;
    return ok;
  }
  bool QueryServiceConfigA(ScHandle service, void* config, uint32_t size,
                           uint32_t* needed) override {
    DWORD n = 0;
    const bool ok = Succeeded(Proc<decltype(::QueryServiceConfigA)>(kQueryServiceConfigA)(
        Sc(service), static_cast<QUERY_SERVICE_CONFIGA*>(config), size, &n));
    // Set on failure as well: a first call with too small a buffer fails, but tells the caller how
    // many bytes to allocate for the second.
    if (needed) *needed = n;
    return ok;
  }
  // The error of the latest failed call; a successful call does not reset it, so it means
  // something only right after a failure.
  ErrorCode LastError() const override { return last_error_; }

 private:
  // The resolved entry point as a pointer of the exact type of its declaration (WINAPI
  // included).
  template <typename Function>
  Function* Proc(Entry entry) const {
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(entries_[entry]));
  }
  // Every entry point reads GetLastError right after a failed call, before anything else can
  // overwrite it.
  bool Succeeded(bool ok) {
    if (!ok) last_error_ = GetLastError();
    return ok;
  }
  // For the calls that return a service handle: null is recorded as a failure and is passed on
  // through the same cast.
  ScHandle Handle(SC_HANDLE handle) {
    Succeeded(handle != nullptr);
    return reinterpret_cast<ScHandle>(handle);
  }

  const HMODULE module_;
  // Null until Resolve fills the place.
  FARPROC entries_[kEntries] = {};
  DWORD last_error_ = ERROR_SUCCESS;
};

}  // namespace

// `file` is looked for in the system folder only (a DLL name is ASCII).
std::unique_ptr<ServiceLibrary> Win32ServiceControl::LoadLibrary(const char* file) {
  // Widens each char by itself, which is right for ASCII only; `file` must not be null.
  const std::wstring name(file, file + std::strlen(file));
  HMODULE module = LoadSystemLibrary(name.c_str());
  if (!module) return nullptr;
  // From here the library object owns the module and frees it in its destructor.
  return std::make_unique<Win32ServiceLibrary>(module);
}

}  // namespace vx::os
