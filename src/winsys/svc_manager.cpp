/*
 * Registers, removes, queries and controls system services through entry points loaded from
 * advapi32.dll at run time. The constructor loads the library and opens the service control
 * manager; each public operation then opens its service, does its work and closes the handle
 * through ServiceOwner, even when an error is raised. Off the NT platform nothing is loaded, and
 * the operations return at once with false, 0 or no effect. Starting, stopping, pausing and
 * continuing share WaitForServiceState, which polls until the wanted state is reached or progress
 * stops.
 */
#include "winsys/svc_manager.h"

#include <algorithm>
#include <utility>

#include "base/error.h"

namespace vx {
namespace {

// Indexed by TServiceStartType in RegisterService, so the order must follow that enum.
constexpr uint32_t kStartTypes[] = {os::kServiceDemandStart, os::kServiceAutoStart};

// Bounds of the pause between two status reads, in milliseconds.
constexpr uint32_t kMinPoll = 1000;
constexpr uint32_t kMaxPoll = 10000;

}  // namespace

// A service handle, closed when the object goes (also while an error is raised).
class TbtSvcMan::ServiceOwner {
 public:
  ServiceOwner(os::ServiceLibrary& library, os::ScHandle handle)
      : library_(&library), handle_(handle) {}
  // The source is left with 0, so the handle is closed once, by its last owner.
  ServiceOwner(ServiceOwner&& other) noexcept
      : library_(other.library_), handle_(std::exchange(other.handle_, 0)) {}
  ServiceOwner& operator=(ServiceOwner&&) = delete;
  ServiceOwner(const ServiceOwner&) = delete;
  ~ServiceOwner() {
    if (handle_) library_->CloseServiceHandle(handle_);
  }
  os::ScHandle get() const { return handle_; }

 private:
  os::ServiceLibrary* library_;
  os::ScHandle handle_;
};

TbtSvcMan::TbtSvcMan(os::Os& os) : os_(os) {
  if (!os_.system.IsNtPlatform()) return;
  LoadServiceApi();
  available_ = true;
  OpenManager();
}

TbtSvcMan::~TbtSvcMan() {
  // The manager handle is closed through the library, so this must precede the library's release.
  CloseServiceObject(ManagerHandle);
  ManagerHandle = 0;
  LibraryHandle.reset();
}

void TbtSvcMan::LoadServiceApi() {
  LibraryHandle = os_.services.LoadLibrary("advapi32.dll");
  if (!LibraryHandle) throw Error(u"Can not obtain Advapi32 handle");
  // All of them before any is tested. LockServiceDatabase, UnlockServiceDatabase and
  // EnumServicesStatusA are resolved only: the library must have them, though no operation
  // calls them.
  bool all = true;
  // Resolve stands to the left of && so that it runs for every name; the other way round, the
  // first failure would skip the rest.
  for (const char* name : os::kServiceEntryPoints) all = LibraryHandle->Resolve(name) && all;
  if (!all) throw Error(u"Can not obtain an Advapi32 function entry point");
}

void TbtSvcMan::OpenManager() {
  ManagerHandle = LibraryHandle->OpenSCManagerA(nullptr, nullptr, os::kScManagerAllAccess);
  if (!ManagerHandle) throw Error(u"Can not open Service Control Manager");
}

void TbtSvcMan::CloseServiceObject(os::ScHandle handle) {
  if (available_ && handle) LibraryHandle->CloseServiceHandle(handle);
}

void TbtSvcMan::Fail(const char16_t* lead, const Ansi& ServiceName) const {
  throw Error(lead + os_.locale.FromAnsi(ServiceName));
}

// Fail throws, so a returned owner holds an open handle. Callers test available_ first, because
// the library is used here without a check.
TbtSvcMan::ServiceOwner TbtSvcMan::OpenService(const Ansi& ServiceName) {
  ServiceOwner service(
      *LibraryHandle,
      LibraryHandle->OpenServiceA(ManagerHandle, ServiceName.c_str(), os::kServiceAllAccess));
  if (!service.get()) Fail(u"Can not access service: ", ServiceName);
  return service;
}

void TbtSvcMan::RegisterService(const Ansi& ServiceName, const Ansi& DisplayName,
                                const Ansi& ImagePath, TServiceStartType StartType) {
  if (!available_) return;
  ServiceOwner service(
      *LibraryHandle,
      LibraryHandle->CreateServiceA(
          ManagerHandle, ServiceName.c_str(), DisplayName.c_str(), os::kServiceAllAccess,
          os::kServiceWin32OwnProcess, kStartTypes[StartType], os::kServiceErrorNormal,
          ImagePath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service.get()) Fail(u"Can not register service: ", ServiceName);
}

void TbtSvcMan::UnregisterService(const Ansi& ServiceName) {
  if (!available_) return;
  ServiceOwner service = OpenService(ServiceName);
  if (LibraryHandle->DeleteService(service.get())) return;
  const char16_t* lead = u"Can not unregister service: ";
  // The error code is read before service closes its handle, as that call could replace it. Other
  // codes keep the plain text.
  switch (LibraryHandle->LastError()) {
    case os::kErrorAccessDenied:
      lead = u"ERROR_ACCESS_DENIED.\rCan not unregister service: ";
      break;
    case os::kErrorInvalidHandle:
      lead = u"ERROR_INVALID_HANDLE.\rCan not unregister service: ";
      break;
  }
  Fail(lead, ServiceName);
}

uint32_t TbtSvcMan::GetServiceConfig(const Ansi& ServiceName, std::vector<uint8_t>& Config) {
  if (!available_) return 0;
  ServiceOwner service = OpenService(ServiceName);
  uint32_t size = 0;
  // Called without a buffer just to learn the size needed; its failure is expected.
  LibraryHandle->QueryServiceConfigA(service.get(), nullptr, 0, &size);
  // The system's structure points at texts inside this same block, so a copy of Config would still
  // point into the original.
  Config.assign(size, 0);
  uint32_t needed = 0;
  // The block holds what the system put there; its own result is not looked at.
  LibraryHandle->QueryServiceConfigA(service.get(), Config.empty() ? nullptr : Config.data(), size,
                                     &needed);
  return size;
}

bool TbtSvcMan::GetServiceStatus(const Ansi& ServiceName, os::ServiceStatus& Status) {
  if (!available_) return false;
  ServiceOwner service = OpenService(ServiceName);
  return LibraryHandle->QueryServiceStatus(service.get(), &Status);
}

bool TbtSvcMan::LaunchService(const Ansi& ServiceName, const std::vector<Ansi>& Arguments) {
  if (!available_) return false;
  ServiceOwner service = OpenService(ServiceName);
  // The arguments as zero-terminated texts, in the caller's order; no vector for none.
  std::vector<const char*> vector(Arguments.size());
  std::transform(Arguments.begin(), Arguments.end(), vector.begin(),
                 [](const Ansi& a) { return a.c_str(); });
  // A service that is already running makes the start fail, so this returns false for it too.
  if (!LibraryHandle->StartServiceA(service.get(), static_cast<uint32_t>(vector.size()),
                                    vector.empty() ? nullptr : vector.data()))
    return false;
  os::ServiceStatus status;  // no read yet: not running
  WaitForServiceState(service.get(), os::kServiceRunning, status);
  return status.current_state == os::kServiceRunning;
}

bool TbtSvcMan::ControlAndWait(const Ansi& ServiceName, uint32_t control, uint32_t wanted) {
  if (!available_) return false;
  ServiceOwner service = OpenService(ServiceName);
  os::ServiceStatus status;
  // A refused control, such as a stop for a service that is not running, returns false without
  // waiting. On success status already holds a state, which stands if no later read works.
  if (!LibraryHandle->ControlService(service.get(), control, &status)) return false;
  WaitForServiceState(service.get(), wanted, status);
  return status.current_state == wanted;
}

bool TbtSvcMan::StopService(const Ansi& ServiceName) {
  return ControlAndWait(ServiceName, os::kServiceControlStop, os::kServiceStopped);
}

bool TbtSvcMan::PauseService(const Ansi& ServiceName) {
  return ControlAndWait(ServiceName, os::kServiceControlPause, os::kServicePaused);
}

bool TbtSvcMan::ContinueService(const Ansi& ServiceName) {
  return ControlAndWait(ServiceName, os::kServiceControlContinue, os::kServiceRunning);
}

// Returns nothing about success: callers compare Status.current_state with the state they wanted,
// whichever way the wait ended.
void TbtSvcMan::WaitForServiceState(os::ScHandle ServiceHandle, uint32_t WantedState,
                                    os::ServiceStatus& Status) {
  // Reads into a copy, so that a failed read leaves Status as the last good one left it.
  auto read = [&] {
    os::ServiceStatus fresh = Status;
    if (!LibraryHandle->QueryServiceStatus(ServiceHandle, &fresh)) return false;
    Status = fresh;
    return true;
  };
  if (!read()) return;
  uint32_t period_start = os_.clock.TickCount();
  uint32_t last_check_point = Status.check_point;
  // No overall limit: a service is waited for as long as its check point rises.
  while (Status.current_state != WantedState) {
    // A tenth of the service's estimate, within the bounds: a hint of 5000 sleeps 1000, 30000
    // sleeps 3000 and 200000 sleeps 10000.
    os_.clock.Sleep(std::clamp(Status.wait_hint / 10, kMinPoll, kMaxPoll));
    if (!read()) return;
    // A higher check point is progress and starts a new period of wait_hint.
    if (Status.check_point > last_check_point) {
      period_start = os_.clock.TickCount();
      last_check_point = Status.check_point;
    } else if (static_cast<uint32_t>(os_.clock.TickCount() - period_start) > Status.wait_hint) {
      return;  // no progress within the service's own estimate
    }
  }
}

}  // namespace vx
