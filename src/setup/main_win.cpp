// The Windows entry point of Install.exe.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdlib>
#include <string>

#include "base/error.h"
#include "os/win32/win32_os.h"
#include "setup/program.h"
#include "ui/win32/win32_app.h"

namespace {

// From here on DLLs that are loaded by name, by the program or by Windows' own components on its
// behalf, come from the system folder only: never from the program's folder, where a downloaded
// setup program may find a DLL planted beside it, nor from the current folder. Resolved at run
// time, as Windows 7 has SetDefaultDllDirectories only with update KB2533623; without it the
// search stays as it was.
void LoadDllsFromSystemFolderOnly() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto set_default_dll_directories =
      reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_default_dll_directories) set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// `file` from the system folder, kept until the process ends. Windows 7 without KB2533623
// rejects LOAD_LIBRARY_SEARCH_SYSTEM32 (ERROR_INVALID_PARAMETER): there the full path names it.
void PreloadFromSystemFolder(const wchar_t* file) {
  if (LoadLibraryExW(file, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  if (GetLastError() != ERROR_INVALID_PARAMETER) return;
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring path = std::wstring(folder, length) + L"\\" + file;
  LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  // First, before the program or a component it calls loads any DLL by name.
  LoadDllsFromSystemFolderOnly();
  // DLLs that are not known DLLs and that Windows' own components load by name later (the
  // visual styles, version resources): a later load by name finds the module already loaded,
  // wherever that load would have looked, also where the search above is not limited.
  PreloadFromSystemFolder(L"uxtheme.dll");
  PreloadFromSystemFolder(L"version.dll");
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

// The C++ runtime's default answer to an exception that nothing catches prints its type,
// demangled, to a console this program does not have; the demangler alone is a tenth of the
// program. The last-resort handler above catches everything the program raises, so this ends
// the program as std::terminate must, without the text.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
