// The Windows entry point of Install.exe.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include "base/error.h"
#include "os/win32/win32_os.h"
#include "setup/program.h"
#include "ui/win32/win32_app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // COM serves the shell's link objects and folder browser; once for the one UI thread.
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX icc{
      sizeof(icc), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);

  vx::os::Win32Os os;
  vx::ui::Win32Application app(instance);
  int exit_code;
  try {
    exit_code = vx::RunSetup(GetCommandLineA(), os.os, app);
  } catch (const vx::Error& e) {
    // The last-resort handler: an error that left the quiet installation.
    app.ShowErrorBox(e.message());
    exit_code = 1;
  } catch (const std::exception& e) {
    app.ShowErrorBox(os.locale.FromAnsi(e.what()));
    exit_code = 1;
  } catch (...) {
    app.ShowErrorBox(u"Unknown error");
    exit_code = 1;
  }
  CoUninitialize();
  return exit_code;
}
