// The program's access to the service control manager of the local machine.
//
// TbtSvcMan loads "advapi32.dll" when it is created and resolves the service entry points by
// name, so that the program also starts where there is no service control manager: there the
// object is created all the same, reports !Available(), and every operation does nothing.
//
// Failures raise vx::Error with a fixed message text; callers that care compare the text (the
// installation run recognises "Can not register service: VexoraSvc"). A refused start or
// control request is no error but a false result. Service names are key names (not display
// names) in the ANSI code page. Everything runs on the calling (UI) thread; the waits after a
// request block it, polling at most every 10 seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/text.h"
#include "os/os.h"

namespace vx {

// The start type a service is registered with.
enum TServiceStartType {
  ssDemand,     // started on request (SERVICE_DEMAND_START)
  ssAutomatic,  // started with the system (SERVICE_AUTO_START)
};

class TbtSvcMan {
 public:
  // Loads the library, resolves its twelve entry points and opens the service control manager
  // with full access. Not on the NT family: nothing is loaded, nothing raised, !Available().
  // Raises "Can not obtain Advapi32 handle", "Can not obtain an Advapi32 function entry
  // point" or "Can not open Service Control Manager"; what was acquired is released then.
  explicit TbtSvcMan(os::Os& os);
  // Closes the manager and frees the library.
  virtual ~TbtSvcMan();
  TbtSvcMan(const TbtSvcMan&) = delete;
  TbtSvcMan& operator=(const TbtSvcMan&) = delete;

  // Whether the library and all entry points were had. An object that is not available does
  // nothing: every operation returns false (or 0) at once without raising.
  bool Available() const { return available_; }

  // Every operation but RegisterService opens the service first and raises "Can not access
  // service: <name>" when it cannot; the service's handle is closed again on every path.

  // Registers an own-process service running as LocalSystem. Raises "Can not register
  // service: <name>" when the manager refuses, also when the name is taken (the existing
  // service is left as it was).
  virtual void RegisterService(const Ansi& ServiceName, const Ansi& DisplayName,
                               const Ansi& ImagePath, TServiceStartType StartType);
  // Deletes the service; a running one is only marked and goes once it stops, which counts as
  // success. Raises "Can not unregister service: <name>", prefixed with "ERROR_ACCESS_DENIED.\r"
  // or "ERROR_INVALID_HANDLE.\r" when the system gives that reason.
  virtual void UnregisterService(const Ansi& ServiceName);
  // The service's QUERY_SERVICE_CONFIGA block as the system fills it, owned by the caller, and
  // its size in bytes; Config is empty when the size is 0. Not available: 0, Config untouched.
  virtual uint32_t GetServiceConfig(const Ansi& ServiceName, std::vector<uint8_t>& Config);
  // Reads the service's status into Status; whether that read succeeded.
  virtual bool GetServiceStatus(const Ansi& ServiceName, os::ServiceStatus& Status);
  // Starts the service with Arguments (none: a count of 0 and no vector) and waits while it
  // makes progress; whether it runs. A refused start is false at once, without waiting.
  virtual bool LaunchService(const Ansi& ServiceName, const std::vector<Ansi>& Arguments);
  // Ask the service to stop, pause or continue and wait while it makes progress; whether it
  // reached that state. A refused request is false at once, without waiting.
  virtual bool StopService(const Ansi& ServiceName);
  virtual bool PauseService(const Ansi& ServiceName);
  virtual bool ContinueService(const Ansi& ServiceName);

 private:
  class ServiceOwner;

  void LoadServiceApi();
  void OpenManager();
  void CloseServiceObject(os::ScHandle handle);
  // OpenServiceA with full access; raises "Can not access service: <name>".
  ServiceOwner OpenService(const Ansi& ServiceName);
  // Sends `control` and waits for `wanted`; the result as StopService and its kin give it.
  bool ControlAndWait(const Ansi& ServiceName, uint32_t control, uint32_t wanted);
  // Polls the service until it is in WantedState, stops making progress or cannot be read.
  // Status keeps what the last successful read (or, before any, the caller) put there.
  void WaitForServiceState(os::ScHandle ServiceHandle, uint32_t WantedState,
                           os::ServiceStatus& Status);
  // Raises Error with the message `lead` followed by the service name.
  [[noreturn]] void Fail(const char16_t* lead, const Ansi& ServiceName) const;

  os::Os& os_;
  // advapi32.dll with its entry points resolved.
  std::unique_ptr<os::ServiceLibrary> LibraryHandle;
  os::ScHandle ManagerHandle = 0;
  bool available_ = false;
};

}  // namespace vx
