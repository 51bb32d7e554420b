// The fake machine's service control manager and its service database.
//
// "advapi32.dll" loads and resolves the twelve service entry points unless a test withholds the
// library or single entry points. The database behaves as Windows' does where the program can
// tell: names compare without regard to case; a registered service has its key
// "SYSTEM\CurrentControlSet\Services\<name>" in the fake registry; a deleted service is only
// marked for deletion and goes (with its key) once it is stopped and no handle to it is open.
//
// Time is the fake clock's: a start, stop, pause or continue request sets the service on a
// script of status records that it reports from given milliseconds after the request on, so a
// test decides exactly what each poll of a waiting caller reads. Every entry point asks the
// fault plan under its own name ("OpenSCManagerA", "CreateServiceA", ...); loading asks as
// "LoadLibraryA" and resolving as "GetProcAddress".
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "os/fake/fake_registry.h"
#include "os/fake/fake_system.h"
#include "os/services.h"

namespace vx::os {

// Key under HKEY_LOCAL_MACHINE that holds the services' keys.
inline constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";

enum : uint32_t {
  kServiceDisabled = 4,
  kServiceAcceptStop = 1,
  kServiceAcceptPauseContinue = 2,
};

// From `after_ms` milliseconds after a request on, the service reports these values.
struct StatusStep {
  uint32_t after_ms = 0;
  uint32_t state = kServiceStopped;
  uint32_t check_point = 0;
  uint32_t wait_hint = 0;
  uint32_t win32_exit_code = 0;
};
// Steps in rising order of after_ms. Until the first applies, the service reports the pending
// state of the request with check point 0 and wait hint 0.
using StatusScript = std::vector<StatusStep>;

// A script that reports `pending` with `wait_hint` at once and `final_state` from `after_ms` on.
// With `check_point_every_ms` > 0 the check point rises by one at each such interval meanwhile;
// with 0 it stays at 0.
StatusScript Reaches(uint32_t pending, uint32_t final_state, uint32_t after_ms, uint32_t wait_hint,
                     uint32_t check_point_every_ms = 0);

// QUERY_SERVICE_CONFIGA as this platform lays it out; the strings follow it in the block.
struct QueryServiceConfigBlock {
  uint32_t service_type;
  uint32_t start_type;
  uint32_t error_control;
  char* binary_path_name;
  char* load_order_group;
  uint32_t tag_id;
  char* dependencies;
  char* service_start_name;
  char* display_name;
};

// ENUM_SERVICE_STATUSA as this platform lays it out.
struct EnumServiceStatusBlock {
  char* service_name;
  char* display_name;
  ServiceStatus status;
};

struct FakeService {
  Ansi name;  // as registered
  Ansi display_name;
  Ansi image_path;
  uint32_t service_type = kServiceWin32OwnProcess;
  uint32_t start_type = kServiceDemandStart;
  uint32_t error_control = kServiceErrorNormal;
  // What the service accepts while it runs or is paused.
  uint32_t controls_accepted = kServiceAcceptStop | kServiceAcceptPauseContinue;
  // OpenServiceA of this service is refused (kErrorAccessDenied).
  bool denied = false;
  // How it answers each request; by default it is there at once.
  StatusScript on_start{{0, kServiceRunning}};
  StatusScript on_stop{{0, kServiceStopped}};
  StatusScript on_pause{{0, kServicePaused}};
  StatusScript on_continue{{0, kServiceRunning}};

  // --- State (read by tests) ----------------------------------------------------------
  ServiceStatus status{kServiceWin32OwnProcess, kServiceStopped};
  bool marked_for_delete = false;
  struct StartRequest {
    uint32_t argc;
    bool has_vector;
    std::vector<Ansi> args;
  };
  std::vector<StartRequest> starts;
  std::vector<uint32_t> controls;  // the control codes ControlService passed on

  // The script in progress, the tick it began at and its next step.
  StatusScript active;
  uint32_t active_since = 0;
  size_t next_step = 0;
};

class FakeServiceControl : public ServiceControl {
 public:
  FakeServiceControl(FakeRegistry& registry, FakeClock& clock, FaultPlan& faults)
      : registry_(registry), clock_(clock), faults_(faults) {}
  std::unique_ptr<ServiceLibrary> LoadLibrary(const char* file) override;

  // --- For tests ------------------------------------------------------------------------
  // LoadLibraryA("advapi32.dll") fails with kErrorModNotFound.
  bool library_missing = false;
  // Entry points the library does not have.
  std::set<std::string> missing_entry_points;
  // OpenSCManagerA fails with kErrorAccessDenied, as for a user without rights.
  bool manager_denied = false;

  // A service present before the program runs, stopped or running, with its registry key.
  FakeService& Install(const Ansi& name, const Ansi& display_name, const Ansi& image_path,
                       uint32_t state = kServiceStopped);
  // The service of that key name as of the clock's tick now; null when there is none.
  FakeService* Find(const Ansi& name);
  // The key names of every service in the database, as registered.
  std::vector<Ansi> Names();
  // The process that held handles has ended: they are closed, as the system closes them.
  void CloseAllHandles();
  // Handles of the manager and of services that are open.
  size_t OpenHandles() const { return handles_.size(); }
  // Libraries loaded and not yet freed.
  int LoadedLibraries() const { return loaded_; }

 private:
  friend class FakeServiceLibrary;
  struct Handle {
    bool manager;
    Ansi service;  // key of services_
  };

  ScHandle OpenSCManagerA(const char* machine, const char* database, uint32_t access);
  void* LockServiceDatabase(ScHandle manager);
  bool UnlockServiceDatabase(void* lock);
  ScHandle CreateServiceA(ScHandle manager, const char* name, const char* display_name,
                          uint32_t access, uint32_t service_type, uint32_t start_type,
                          uint32_t error_control, const char* binary_path, const char* group,
                          uint32_t* tag, const char* dependencies, const char* account,
                          const char* password);
  bool CloseServiceHandle(ScHandle handle);
  ScHandle OpenServiceA(ScHandle manager, const char* name, uint32_t access);
  bool ControlService(ScHandle service, uint32_t control, ServiceStatus* status);
  bool QueryServiceStatus(ScHandle service, ServiceStatus* status);
  bool DeleteService(ScHandle service);
  bool StartServiceA(ScHandle service, uint32_t argc, const char** argv);
  bool EnumServicesStatusA(ScHandle manager, uint32_t type, uint32_t state, void* buffer,
                           uint32_t size, uint32_t* needed, uint32_t* returned, uint32_t* resume);
  bool QueryServiceConfigA(ScHandle service, void* config, uint32_t size, uint32_t* needed);

  // Brings every service to the clock's tick and removes those whose deletion is due.
  void Refresh();
  // Records a failure for LastError; returns false.
  bool Fail(ErrorCode error);
  // The same for calls that give a handle; returns 0.
  ScHandle NoHandle(ErrorCode error);
  // The call may go ahead: not failed by the fault plan (then Fail was called).
  bool Allowed(const char* call);
  bool IsManager(ScHandle handle) const;
  // The service a service handle refers to, or null (kErrorInvalidHandle recorded).
  FakeService* ServiceOf(ScHandle handle);
  ScHandle NewHandle(bool manager, const Ansi& service);
  void Begin(FakeService& service, uint32_t pending, const StatusScript& script);
  void Advance(FakeService& service);
  void WriteKey(const FakeService& service);

  FakeRegistry& registry_;
  FakeClock& clock_;
  FaultPlan& faults_;
  std::map<Ansi, FakeService> services_;  // by lower-cased name
  std::map<ScHandle, Handle> handles_;
  ScHandle next_handle_ = 0x1000;
  ErrorCode last_error_ = kErrorSuccess;
  int loaded_ = 0;
  bool locked_ = false;
  char lock_token_ = 0;
};

}  // namespace vx::os
