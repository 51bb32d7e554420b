// A stand-in for the suite's programs that records how it was started, for the tests of what
// the setup starts when it finishes (and what the shell opens for it):
//
//   launch_recorder.exe [ARGUMENTS...]
//
// Every start appends one line to "launches.txt" in the folder of its own program file (a
// service gets no environment of the test's, so the file's place cannot come from there):
//
//   <mode>|<own program file>|<current folder>|<command line>|<start time>
//
// in UTF-8, where <mode> is "service" when the service control manager started it and
// "program" otherwise, and <start time> is the system time in 100 ns units. The line is
// written before anything else happens, the file opened for appending with full sharing so
// that starts close together do not lose lines.
//
// As a program it ends at once with exit code 0. As a service (own process) it reports
// RUNNING and stays until it is stopped. It takes itself for a service when its command line
// holds "/service", as the server program does; started by the manager without it, it ends
// at once and the service never runs.
#include <windows.h>
#include <winsvc.h>

#include <string>

#include "../machine_reader.h"

namespace {

std::wstring OwnProgramFile() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

std::wstring CurrentFolder() {
  wchar_t path[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, path);
  return path;
}

void Record(const wchar_t* mode) {
  const std::wstring self = OwnProgramFile();
  const std::wstring log = self.substr(0, self.rfind(L'\\') + 1) + L"launches.txt";
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const unsigned long long time =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  const std::string line =
      vx::e2e::machine::detail::Utf8(std::wstring(mode) + L"|" + self + L"|" + CurrentFolder() +
                                     L"|" + GetCommandLineW() + L"|" + std::to_wstring(time)) +
      "\r\n";
  HANDLE file = CreateFileW(log.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

bool StartedByServiceManager() {
  // As the server program does: the switch alone makes it a service.
  return wcsstr(GetCommandLineW(), L"/service") != nullptr;
}

// The service's state, shared by its main and its control handler as Windows requires.
SERVICE_STATUS_HANDLE status_handle = nullptr;
SERVICE_STATUS status{};
HANDLE stop_event = nullptr;

void Report(DWORD state) {
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwCheckPoint = 0;
  status.dwWaitHint = state == SERVICE_RUNNING ? 0 : 3000;
  SetServiceStatus(status_handle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) {
    Report(SERVICE_STOP_PENDING);
    SetEvent(stop_event);
    return NO_ERROR;
  }
  if (control == SERVICE_CONTROL_INTERROGATE) {
    SetServiceStatus(status_handle, &status);
    return NO_ERROR;
  }
  return ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
  status_handle = RegisterServiceCtrlHandlerExW(argc > 0 ? argv[0] : L"", Handler, nullptr);
  if (!status_handle) return;
  Report(SERVICE_START_PENDING);
  Record(L"service");
  Report(SERVICE_RUNNING);
  WaitForSingleObject(stop_event, INFINITE);
  Report(SERVICE_STOPPED);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (!StartedByServiceManager()) {
    Record(L"program");
    return 0;
  }
  stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  wchar_t name[] = L"";
  SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
