// The service control manager's entry points in advapi32.dll, loaded at run time.
//
// The service wrapper loads the library and resolves twelve entry points by name, so that the
// program starts also where the library or an entry point is missing. The loaded library is
// that table: the Win32 implementation calls the entry points GetProcAddress found, the fake
// one serves the fake machine's service database.
#pragma once

#include <cstdint>
#include <memory>

#include "os/errors.h"

// <windows.h> maps this name to its W function; the interface's method keeps its own name in
// every translation unit, whatever it included before.
#undef LoadLibrary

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

// The entry points the service wrapper resolves, in the order it resolves them.
inline constexpr const char* kServiceEntryPoints[] = {
    "OpenSCManagerA",     "LockServiceDatabase", "UnlockServiceDatabase", "CreateServiceA",
    "CloseServiceHandle", "OpenServiceA",        "ControlService",        "QueryServiceStatus",
    "DeleteService",      "StartServiceA",       "EnumServicesStatusA",   "QueryServiceConfigA"};

// The loaded library; freed (FreeLibrary) when the object goes.
//
// The entry points are named as in advapi32 and take its arguments; strings are ANSI and
// zero-terminated, null where Win32 takes NULL. The results are those of Win32 (a handle or 0,
// a BOOL as bool); on failure LastError gives the code. An entry point may be called only once
// Resolve has found it.
class ServiceLibrary {
 public:
  virtual ~ServiceLibrary() = default;
  // GetProcAddress by name: false when the library has no entry point of that name (it then
  // stays unresolved).
  virtual bool Resolve(const char* name) = 0;

  virtual ScHandle OpenSCManagerA(const char* machine, const char* database, uint32_t access) = 0;
  virtual void* LockServiceDatabase(ScHandle manager) = 0;
  virtual bool UnlockServiceDatabase(void* lock) = 0;
  virtual ScHandle CreateServiceA(ScHandle manager, const char* name, const char* display_name,
                                  uint32_t access, uint32_t service_type, uint32_t start_type,
                                  uint32_t error_control, const char* binary_path,
                                  const char* group, uint32_t* tag, const char* dependencies,
                                  const char* account, const char* password) = 0;
  virtual bool CloseServiceHandle(ScHandle handle) = 0;
  virtual ScHandle OpenServiceA(ScHandle manager, const char* name, uint32_t access) = 0;
  virtual bool ControlService(ScHandle service, uint32_t control, ServiceStatus* status) = 0;
  virtual bool QueryServiceStatus(ScHandle service, ServiceStatus* status) = 0;
  virtual bool DeleteService(ScHandle service) = 0;
  virtual bool StartServiceA(ScHandle service, uint32_t argc, const char** argv) = 0;
  // EnumServicesStatusA: resolved, never called by the program; the buffer is raw.
  virtual bool EnumServicesStatusA(ScHandle manager, uint32_t type, uint32_t state, void* buffer,
                                   uint32_t size, uint32_t* needed, uint32_t* returned,
                                   uint32_t* resume) = 0;
  // QueryServiceConfigA into a raw QUERY_SERVICE_CONFIGA block of `size` bytes (null with 0 to
  // learn the size needed).
  virtual bool QueryServiceConfigA(ScHandle service, void* config, uint32_t size,
                                   uint32_t* needed) = 0;
  // The code GetLastError gave right after the last failed entry point, kept from then on:
  // whatever the thread calls afterwards does not change it.
  virtual ErrorCode LastError() const = 0;
};

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;
  // Loads the system DLL `file` from the system folder only (never from the program's own
  // folder, where a planted DLL of that name could wait); null when it cannot be loaded.
  virtual std::unique_ptr<ServiceLibrary> LoadLibrary(const char* file) = 0;
};

}  // namespace vx::os
