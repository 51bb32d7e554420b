// The service control manager's entry points in advapi32.dll, loaded at run time.
//
// The service wrapper loads the library and resolves twelve entry points by name, so that the
// program starts also where the library or an entry point is missing. This interface is that
// table: the Win32 implementation resolves real entry points with GetProcAddress, the fake one
// serves the fake machine's service database.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "os/errors.h"

namespace vx::os {

// A handle of the service control manager or of a service; 0 is none.
using ScHandle = uintptr_t;

// SERVICE_STATUS: seven unsigned 32-bit values, in the system's order.
struct ServiceStatus {
  uint32_t service_type = 0;
  uint32_t current_state = 0;
  uint32_t controls_accepted = 0;
  uint32_t win32_exit_code = 0;
  uint32_t service_specific_exit_code = 0;
  uint32_t check_point = 0;
  uint32_t wait_hint = 0;
};

enum : uint32_t {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
  kServiceContinuePending = 5,
  kServicePausePending = 6,
  kServicePaused = 7,

  kServiceControlStop = 1,
  kServiceControlPause = 2,
  kServiceControlContinue = 3,

  kServiceWin32OwnProcess = 0x10,
  kServiceAutoStart = 2,
  kServiceDemandStart = 3,
  kServiceErrorNormal = 1,

  kScManagerAllAccess = 0xF003F,
  kServiceAllAccess = 0xF01FF,
};

// The entry points, named as in advapi32 and with its arguments; strings are ANSI and
// zero-terminated, null where Win32 takes NULL. The results are those of Win32 (a handle or 0,
// a BOOL as bool); on failure LastError gives the code.
struct ServiceApi {
  std::function<ScHandle(const char* machine, const char* database, uint32_t access)>
      OpenSCManagerA;
  std::function<void*(ScHandle manager)> LockServiceDatabase;
  std::function<bool(void* lock)> UnlockServiceDatabase;
  std::function<ScHandle(ScHandle manager, const char* name, const char* display_name,
                         uint32_t access, uint32_t service_type, uint32_t start_type,
                         uint32_t error_control, const char* binary_path, const char* group,
                         uint32_t* tag, const char* dependencies, const char* account,
                         const char* password)>
      CreateServiceA;
  std::function<bool(ScHandle handle)> CloseServiceHandle;
  std::function<ScHandle(ScHandle manager, const char* name, uint32_t access)> OpenServiceA;
  std::function<bool(ScHandle service, uint32_t control, ServiceStatus* status)> ControlService;
  std::function<bool(ScHandle service, ServiceStatus* status)> QueryServiceStatus;
  std::function<bool(ScHandle service)> DeleteService;
  std::function<bool(ScHandle service, uint32_t argc, const char** argv)> StartServiceA;
  // EnumServicesStatusA: resolved, never called by the program; the buffer is raw.
  std::function<bool(ScHandle manager, uint32_t type, uint32_t state, void* buffer, uint32_t size,
                     uint32_t* needed, uint32_t* returned, uint32_t* resume)>
      EnumServicesStatusA;
  // QueryServiceConfigA into a raw QUERY_SERVICE_CONFIGA block of `size` bytes (null with 0 to
  // learn the size needed).
  std::function<bool(ScHandle service, void* config, uint32_t size, uint32_t* needed)>
      QueryServiceConfigA;
  // GetLastError of the calling thread, right after a failed entry point.
  std::function<ErrorCode()> LastError;
};

// The loaded library; freed (FreeLibrary) when the object goes.
class ServiceLibrary {
 public:
  virtual ~ServiceLibrary() = default;
  // GetProcAddress by name: fills the matching member of `api`; false when the library has no
  // entry point of that name (the member is then left empty).
  virtual bool Resolve(const char* name, ServiceApi& api) = 0;
};

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;
  // Loads the system DLL `file` from the system folder only (never from the program's own
  // folder, where a planted DLL of that name could wait); null when it cannot be loaded.
  virtual std::unique_ptr<ServiceLibrary> LoadLibrary(const char* file) = 0;
};

}  // namespace vx::os
