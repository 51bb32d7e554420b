// A small own-process Windows service for the end-to-end tests of the service wrapper:
//   test_service.exe [ARGUMENTS_FILE]
// Started by the service control manager, it reports START_PENDING with a rising check point
// for a short while, then RUNNING, and accepts stop, pause and continue. With ARGUMENTS_FILE it
// writes there the arguments its service main was given, one per line (the first is the
// service's name).
#include <windows.h>
#include <winsvc.h>

#include <cstdio>
#include <string>

namespace {

// The service's state, shared by its main and its control handler as Windows requires.
SERVICE_STATUS_HANDLE status_handle = nullptr;
SERVICE_STATUS status{};
HANDLE stop_event = nullptr;
std::string arguments_file;

void Report(DWORD state, DWORD check_point, DWORD wait_hint) {
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING || state == SERVICE_PAUSED
                                  ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE
                                  : 0;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwCheckPoint = check_point;
  status.dwWaitHint = wait_hint;
  SetServiceStatus(status_handle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      Report(SERVICE_STOP_PENDING, 1, 3000);
      SetEvent(stop_event);
      return NO_ERROR;
    case SERVICE_CONTROL_PAUSE:
      Report(SERVICE_PAUSED, 0, 0);
      return NO_ERROR;
    case SERVICE_CONTROL_CONTINUE:
      Report(SERVICE_RUNNING, 0, 0);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      SetServiceStatus(status_handle, &status);
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI ServiceMain(DWORD argc, char** argv) {
  status_handle = RegisterServiceCtrlHandlerExA(argc > 0 ? argv[0] : "", Handler, nullptr);
  if (!status_handle) return;
  Report(SERVICE_START_PENDING, 1, 3000);
  if (!arguments_file.empty()) {
    if (FILE* f = std::fopen(arguments_file.c_str(), "wb")) {
      for (DWORD i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  Sleep(400);
  Report(SERVICE_START_PENDING, 2, 3000);
  Sleep(400);
  Report(SERVICE_RUNNING, 0, 0);
  WaitForSingleObject(stop_event, INFINITE);
  Report(SERVICE_STOPPED, 0, 0);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc > 1) arguments_file = __argv[1];
  stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  char name[] = "";
  SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : static_cast<int>(GetLastError());
}
