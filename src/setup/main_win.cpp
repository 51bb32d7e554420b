// The Windows entry point of Install.exe.
#include <windows.h>
#include <objbase.h>

#include <cstring>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "base/trace.h"
#include "os/win32/system_library.h"
#include "os/win32/win32_os.h"
#include "setup/program.h"
#include "ui/win32/win32_app.h"

namespace {

// From here on DLLs that are loaded by name, by the program or by Windows' own components on its
// behalf, come from the system folder only: never from the program's folder, where a downloaded
// setup program may find a DLL planted beside it, nor from the current folder. Resolved at run
// time, as Windows 7 has SetDefaultDllDirectories only with update KB2533623; without it the
// current folder at least is taken out of the search (SetDllDirectoryW with an empty text).
void LoadDllsFromSystemFolderOnly() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto set_default_dll_directories =
      reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (!set_default_dll_directories || !set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32))
    SetDllDirectoryW(L"");
}

// The start-up trace (the benchmark's): with VX_TRACE naming a file, each point the program
// reaches is kept in memory as the performance counter's value and the point's name, one line
// each, and the lines are appended to the file when the program ends. Kept in memory so that
// the trace costs the phases it times next to nothing.
// The buffer is taken from the heap only when a trace is asked for.
constexpr size_t kTraceSize = 64 * 1024;
HANDLE g_trace_file = INVALID_HANDLE_VALUE;
char* g_trace = nullptr;
size_t g_trace_used = 0;

void AppendTraceLine(const char* name, long long value) {
  const std::string line = vx::DecimalDigits(static_cast<uint64_t>(value)) + '\t' + name + "\r\n";
  // A point that no longer fits is left out.
  if (line.size() > kTraceSize - g_trace_used) return;
  std::memcpy(g_trace + g_trace_used, line.data(), line.size());
  g_trace_used += line.size();
}

void TracePointReached(const char* point) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  AppendTraceLine(point, now.QuadPart);
}

void BeginTrace() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"VX_TRACE", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  g_trace = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kTraceSize));
  if (!g_trace) return;
  g_trace_file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_trace_file == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  AppendTraceLine("frequency", frequency.QuadPart);
  vx::trace::SetSink(&TracePointReached);
}

void EndTrace() {
  if (g_trace_file == INVALID_HANDLE_VALUE) return;
  vx::trace::SetSink(nullptr);
  DWORD written = 0;
  WriteFile(g_trace_file, g_trace, static_cast<DWORD>(g_trace_used), &written, nullptr);
  CloseHandle(g_trace_file);
  g_trace_file = INVALID_HANDLE_VALUE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  BeginTrace();
  vx::trace::Point("entry");
  // First, before the program or a component it calls loads any DLL by name.
  LoadDllsFromSystemFolderOnly();
  // DLLs that are not known DLLs and that Windows' own components load by name later (the
  // visual styles, version resources, the visual styles' alpha blending): a later load by name
  // finds the module already loaded, wherever that load would have looked, also where the
  // search above is not limited.
  for (const wchar_t* dll : {L"uxtheme.dll", L"version.dll", L"msimg32.dll"})
    vx::os::LoadSystemLibrary(dll);
  // COM serves the shell's link objects and folder browser; once for the one UI thread. The
  // common controls are loaded when the first window is made.
  CoInitialize(nullptr);
  vx::trace::Point("entry: COM ready");

  int exit_code;
  {
    // The system's services hold COM objects (the shell's link object): they go before COM.
    vx::os::Win32Os os;
    vx::ui::Win32Application app(instance);
    vx::trace::Point("entry: application ready");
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
  }
  CoUninitialize();
  vx::trace::Point("end");
  EndTrace();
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
