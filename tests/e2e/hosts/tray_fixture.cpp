// A program that places icons in the taskbar's notification area and then runs until it is
// ended from outside, for the end-to-end tests of process control:
//   tray_fixture.exe REPORT_FILE
// It shows two icons: uID 7 on a hidden top-level window, and, on a message-only window, an
// icon numbered with that window's own handle (as some libraries number theirs). Once both are
// in place it writes one line "HWND UID" per icon (decimal) to REPORT_FILE, so a test knows
// what to look for; it exits with 3 when the notification area never accepted them.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT kTopLevelIconId = 7;
constexpr UINT kCallbackMessage = WM_APP + 1;

bool AddIcon(HWND window, UINT id) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = id;
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kCallbackMessage;
  data.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  lstrcpynW(data.szTip, L"Vexora tray fixture", ARRAYSIZE(data.szTip));
  return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

// The notification area may not be up yet when a fresh session starts this program first.
bool AddIconPatiently(HWND window, UINT id) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (AddIcon(window, id)) return true;
    Sleep(100);
  }
  return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 100;
  const std::wstring report = argv[1];

  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"VexoraTrayFixture";
  RegisterClassW(&wc);
  HWND top = CreateWindowExW(0, wc.lpszClassName, L"Tray fixture", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                             100, nullptr, nullptr, instance, nullptr);
  HWND message_only = CreateWindowExW(0, wc.lpszClassName, L"Tray fixture messages", 0, 0, 0, 0, 0,
                                      HWND_MESSAGE, nullptr, instance, nullptr);
  if (!top || !message_only) return 2;
  const auto message_only_id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(message_only));
  if (!AddIconPatiently(top, kTopLevelIconId) || !AddIconPatiently(message_only, message_only_id))
    return 3;

  // Written aside and renamed, so a reader never sees half a report.
  const std::wstring partial = report + L".partial";
  FILE* file = _wfopen(partial.c_str(), L"w");
  if (!file) return 4;
  std::fprintf(file, "%llu %u\n%llu %u\n",
               static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(top)), kTopLevelIconId,
               static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(message_only)),
               message_only_id);
  std::fclose(file);
  if (!MoveFileExW(partial.c_str(), report.c_str(), MOVEFILE_REPLACE_EXISTING)) return 5;

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
