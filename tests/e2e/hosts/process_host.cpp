// Runs the program's process control on a program file, for the end-to-end tests:
//   process_host.exe PROGRAM_PATH REPORT_FILE [wait]
// It finds the process running PROGRAM_PATH (an ANSI path), removes its notification-area
// icons, terminates it with exit code 0 and waits (at most 20 s) for its end. With "wait" it
// only finds it and waits 1.5 s without terminating it. Before the wait it posts a message to
// a window of its own, which only the wait's message handling can deliver. It writes one line
// per result to REPORT_FILE: "found 0|1", and when found "icons N", "terminated 0|1",
// "ended 0|1", "pumped 0|1"; it exits with 0 once the report is written.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "os/win32/win32_os.h"
#include "ui/win32/win32_app.h"

namespace {

constexpr UINT kProbe = WM_APP + 7;
bool g_pumped = false;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kProbe) g_pumped = true;
  return DefWindowProcW(window, message, wparam, lparam);
}

std::string Narrow(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 3) return 100;
  const std::string program = Narrow(argv[1]);
  const bool wait_only = argc > 3 && std::wstring(argv[3]) == L"wait";

  WNDCLASSW wc{};
  wc.lpfnWndProc = ProbeProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"VexoraProcessHostProbe";
  RegisterClassW(&wc);
  HWND probe = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                               instance, nullptr);
  if (!probe) return 101;

  vx::os::Win32Os os;
  vx::ui::Win32Application app(instance);
  std::string report;
  std::unique_ptr<vx::os::RunningProcess> process = os.processes.FindByProgramFile(program);
  report += "found " + std::to_string(process ? 1 : 0) + "\n";
  if (process) {
    bool terminated = false;
    report += "icons " + std::to_string(wait_only ? 0 : process->RemoveTrayIcons()) + "\n";
    if (!wait_only) terminated = process->Terminate(0);
    report += "terminated " + std::to_string(terminated ? 1 : 0) + "\n";
    PostMessageW(probe, kProbe, 0, 0);
    const bool ended = process->WaitForEnd(app, wait_only ? 1500 : 20000);
    report += "ended " + std::to_string(ended ? 1 : 0) + "\n";
    report += "pumped " + std::to_string(g_pumped ? 1 : 0) + "\n";
  }

  FILE* file = _wfopen(argv[2], L"w");
  if (!file) return 102;
  std::fputs(report.c_str(), file);
  std::fclose(file);
  return 0;
}
