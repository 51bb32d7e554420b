// Runs one operation of the service wrapper on the real service control manager, for the
// end-to-end tests:
//   svc_manager_host.exe RESULT_FILE OPERATION NAME [MORE...]
// with OPERATION one of
//   register NAME DISPLAY_NAME IMAGE_PATH demand|auto
//   unregister NAME | stop NAME | pause NAME | continue NAME | status NAME
//   launch NAME [ARGUMENT...]
// It writes to RESULT_FILE (UTF-8) the result ("true", "false", "done", the status's state as
// a number) or "raised: " and the message, then a line "sleeps N" with the number of waits the
// operation made. Exit code 0 when the operation ran, 2 when the wrapper could not be created
// or is not available (RESULT_FILE says why), 100 for a wrong command line.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "os/win32/win32_os.h"
#include "winsys/svc_manager.h"

namespace {

// The real clock, counting the waits.
class CountingClock : public vx::os::Clock {
 public:
  explicit CountingClock(vx::os::Clock& real) : real_(real) {}
  uint32_t TickCount() const override { return real_.TickCount(); }
  void Sleep(uint32_t milliseconds) override {
    ++sleeps;
    real_.Sleep(milliseconds);
  }
  vx::os::LocalTime Now() const override { return real_.Now(); }
  int sleeps = 0;

 private:
  vx::os::Clock& real_;
};

void Write(const char* file, const std::string& result, int sleeps) {
  if (FILE* f = std::fopen(file, "wb")) {
    std::fprintf(f, "%s\nsleeps %d\n", result.c_str(), sleeps);
    std::fclose(f);
  }
}

std::string Bool(bool b) {
  return b ? "true" : "false";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc < 4) return 100;
  const char* result_file = __argv[1];
  const std::string op = __argv[2];
  const vx::Ansi name = __argv[3];
  std::vector<vx::Ansi> rest(__argv + 4, __argv + __argc);

  vx::os::Win32Os w;
  CountingClock clock(w.clock);
  vx::os::Os os{w.locale,  w.shell,  w.resources,      w.files,     w.registry,
                w.profile, w.links,  w.services,       w.processes, w.launcher,
                clock,     w.system, w.folder_browser, w.sync,      w.cabinet};
  std::string result;
  int code = 0;
  try {
    vx::TbtSvcMan svc(os);
    if (!svc.Available()) {
      result = "not available";
      code = 2;
    } else if (op == "register" && rest.size() == 3) {
      svc.RegisterService(name, rest[0], rest[1],
                          rest[2] == "auto" ? vx::ssAutomatic : vx::ssDemand);
      result = "done";
    } else if (op == "unregister") {
      svc.UnregisterService(name);
      result = "done";
    } else if (op == "launch") {
      result = Bool(svc.LaunchService(name, rest));
    } else if (op == "stop") {
      result = Bool(svc.StopService(name));
    } else if (op == "pause") {
      result = Bool(svc.PauseService(name));
    } else if (op == "continue") {
      result = Bool(svc.ContinueService(name));
    } else if (op == "status") {
      vx::os::ServiceStatus status;
      result = svc.GetServiceStatus(name, status) ? std::to_string(status.current_state) : "false";
    } else {
      return 100;
    }
  } catch (const vx::Error& e) {
    result = "raised: " + std::string(e.what());
  }
  Write(result_file, result, clock.sleeps);
  return code;
}
