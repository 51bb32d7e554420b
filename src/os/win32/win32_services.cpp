// The service control manager's entry points, resolved from the loaded advapi32.dll.
#include <windows.h>
#include <winsvc.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "os/win32/system_library.h"
#include "os/win32/win32_os.h"

namespace vx::os {
namespace {

static_assert(sizeof(ServiceStatus) == sizeof(SERVICE_STATUS));
static_assert(offsetof(ServiceStatus, current_state) == offsetof(SERVICE_STATUS, dwCurrentState));
static_assert(offsetof(ServiceStatus, check_point) == offsetof(SERVICE_STATUS, dwCheckPoint));
static_assert(offsetof(ServiceStatus, wait_hint) == offsetof(SERVICE_STATUS, dwWaitHint));
static_assert(sizeof(ScHandle) == sizeof(SC_HANDLE));

// The loaded module and the error code of the last failed entry point. The entry points hold
// it too, so the module stays loaded while any of them can still be called; FreeLibrary runs
// once, when the last holder goes.
struct LoadedModule {
  explicit LoadedModule(HMODULE m) : module(m) {}
  ~LoadedModule() { FreeLibrary(module); }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  HMODULE module;
  DWORD last_error = ERROR_SUCCESS;
};

SC_HANDLE Sc(ScHandle h) {
  return reinterpret_cast<SC_HANDLE>(h);
}
ScHandle Sc(SC_HANDLE h) {
  return reinterpret_cast<ScHandle>(h);
}

// The entry point `name` as a pointer of the exact type of its declaration (WINAPI included).
template <typename Function>
Function* Entry(HMODULE module, const char* name) {
  FARPROC proc = GetProcAddress(module, name);
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(proc));
}

class Win32ServiceLibrary : public ServiceLibrary {
 public:
  explicit Win32ServiceLibrary(HMODULE module) : state_(std::make_shared<LoadedModule>(module)) {}

  bool Resolve(const char* name, ServiceApi& api) override {
    if (name == nullptr) return false;
    const std::shared_ptr<LoadedModule> s = state_;
    const HMODULE m = s->module;
    // Each wrapper reads GetLastError right after a failed call, before anything else can
    // overwrite it.
    auto failed = [s](bool ok) {
      if (!ok) s->last_error = GetLastError();
      return ok;
    };
    bool found = false;
    if (std::strcmp(name, "OpenSCManagerA") == 0) {
      if (auto* f = Entry<decltype(::OpenSCManagerA)>(m, name)) {
        api.OpenSCManagerA = [f, failed](const char* machine, const char* database,
                                         uint32_t access) {
          SC_HANDLE h = f(machine, database, access);
          failed(h != nullptr);
          return Sc(h);
        };
        found = true;
      }
    } else if (std::strcmp(name, "LockServiceDatabase") == 0) {
      if (auto* f = Entry<decltype(::LockServiceDatabase)>(m, name)) {
        api.LockServiceDatabase = [f, failed](ScHandle manager) -> void* {
          SC_LOCK lock = f(Sc(manager));
          failed(lock != nullptr);
          return lock;
        };
        found = true;
      }
    } else if (std::strcmp(name, "UnlockServiceDatabase") == 0) {
      if (auto* f = Entry<decltype(::UnlockServiceDatabase)>(m, name)) {
        api.UnlockServiceDatabase = [f, failed](void* lock) { return failed(f(lock) != FALSE); };
        found = true;
      }
    } else if (std::strcmp(name, "CreateServiceA") == 0) {
      if (auto* f = Entry<decltype(::CreateServiceA)>(m, name)) {
        api.CreateServiceA = [f, failed](ScHandle manager, const char* service_name,
                                         const char* display_name, uint32_t access,
                                         uint32_t service_type, uint32_t start_type,
                                         uint32_t error_control, const char* binary_path,
                                         const char* group, uint32_t* tag, const char* dependencies,
                                         const char* account, const char* password) {
          DWORD tag_id = tag ? *tag : 0;
          SC_HANDLE h = f(Sc(manager), service_name, display_name, access, service_type, start_type,
                          error_control, binary_path, group, tag ? &tag_id : nullptr, dependencies,
                          account, password);
          failed(h != nullptr);
          if (tag) *tag = tag_id;
          return Sc(h);
        };
        found = true;
      }
    } else if (std::strcmp(name, "CloseServiceHandle") == 0) {
      if (auto* f = Entry<decltype(::CloseServiceHandle)>(m, name)) {
        api.CloseServiceHandle = [f, failed](ScHandle h) { return failed(f(Sc(h)) != FALSE); };
        found = true;
      }
    } else if (std::strcmp(name, "OpenServiceA") == 0) {
      if (auto* f = Entry<decltype(::OpenServiceA)>(m, name)) {
        api.OpenServiceA = [f, failed](ScHandle manager, const char* service_name,
                                       uint32_t access) {
          SC_HANDLE h = f(Sc(manager), service_name, access);
          failed(h != nullptr);
          return Sc(h);
        };
        found = true;
      }
    } else if (std::strcmp(name, "ControlService") == 0) {
      if (auto* f = Entry<decltype(::ControlService)>(m, name)) {
        api.ControlService = [f, failed](ScHandle service, uint32_t control,
                                         ServiceStatus* status) {
          return failed(f(Sc(service), control, reinterpret_cast<SERVICE_STATUS*>(status)) !=
                        FALSE);
        };
        found = true;
      }
    } else if (std::strcmp(name, "QueryServiceStatus") == 0) {
      if (auto* f = Entry<decltype(::QueryServiceStatus)>(m, name)) {
        api.QueryServiceStatus = [f, failed](ScHandle service, ServiceStatus* status) {
          return failed(f(Sc(service), reinterpret_cast<SERVICE_STATUS*>(status)) != FALSE);
        };
        found = true;
      }
    } else if (std::strcmp(name, "DeleteService") == 0) {
      if (auto* f = Entry<decltype(::DeleteService)>(m, name)) {
        api.DeleteService = [f, failed](ScHandle service) {
          return failed(f(Sc(service)) != FALSE);
        };
        found = true;
      }
    } else if (std::strcmp(name, "StartServiceA") == 0) {
      if (auto* f = Entry<decltype(::StartServiceA)>(m, name)) {
        api.StartServiceA = [f, failed](ScHandle service, uint32_t argc, const char** argv) {
          return failed(f(Sc(service), argc, argv) != FALSE);
        };
        found = true;
      }
    } else if (std::strcmp(name, "EnumServicesStatusA") == 0) {
      if (auto* f = Entry<decltype(::EnumServicesStatusA)>(m, name)) {
        api.EnumServicesStatusA = [f, failed](ScHandle manager, uint32_t type, uint32_t state,
                                              void* buffer, uint32_t size, uint32_t* needed,
                                              uint32_t* returned, uint32_t* resume) {
          DWORD n = 0, r = 0, h = resume ? *resume : 0;
          bool ok = failed(f(Sc(manager), type, state, static_cast<ENUM_SERVICE_STATUSA*>(buffer),
                             size, &n, &r, resume ? &h : nullptr) != FALSE);
          if (needed) *needed = n;
          if (returned) *returned = r;
          if (resume) *resume = h;
          return ok;
        };
        found = true;
      }
    } else if (std::strcmp(name, "QueryServiceConfigA") == 0) {
      if (auto* f = Entry<decltype(::QueryServiceConfigA)>(m, name)) {
        api.QueryServiceConfigA = [f, failed](ScHandle service, void* config, uint32_t size,
                                              uint32_t* needed) {
          DWORD n = 0;
          bool ok = failed(f(Sc(service), static_cast<QUERY_SERVICE_CONFIGA*>(config), size, &n) !=
                           FALSE);
          if (needed) *needed = n;
          return ok;
        };
        found = true;
      }
    }
    if (found && !api.LastError) api.LastError = [s] { return ErrorCode{s->last_error}; };
    return found;
  }

 private:
  std::shared_ptr<LoadedModule> state_;
};

}  // namespace

// `file` is looked for in the system folder only (a DLL name is ASCII).
std::unique_ptr<ServiceLibrary> Win32ServiceControl::LoadLibrary(const char* file) {
  const std::wstring name(file, file + std::strlen(file));
  HMODULE module = LoadSystemLibrary(name.c_str());
  if (!module) return nullptr;
  return std::make_unique<Win32ServiceLibrary>(module);
}

}  // namespace vx::os
