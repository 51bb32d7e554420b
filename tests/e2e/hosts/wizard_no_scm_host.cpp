// The real wizard on a system where the service control manager cannot be had: Install.exe's
// own start with the Win32 services, except that "advapi32.dll" cannot be loaded for the
// service wrapper. Takes Install.exe's command line.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "base/error.h"
#include "os/win32/win32_os.h"
#include "setup/program.h"
#include "ui/win32/win32_app.h"

namespace {

class NoServiceControl : public vx::os::ServiceControl {
 public:
  std::unique_ptr<vx::os::ServiceLibrary> LoadLibrary(const char*) override { return nullptr; }
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX icc{
      sizeof(icc), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);

  int exit_code = 1;
  {
    // As the program does: the system's services (and the link object they hold) go first.
    vx::os::Win32Os w;
    NoServiceControl no_services;
    vx::os::Os os{w.locale,  w.shell,  w.resources,      w.files,     w.registry,
                  w.profile, w.links,  no_services,      w.processes, w.launcher,
                  w.clock,   w.system, w.folder_browser, w.sync,      w.cabinet};
    vx::ui::Win32Application app(instance);
    try {
      exit_code = vx::RunSetup(GetCommandLineA(), os, app);
    } catch (const vx::Error& e) {
      app.ShowErrorBox(e.message());
    }
  }
  CoUninitialize();
  return exit_code;
}
