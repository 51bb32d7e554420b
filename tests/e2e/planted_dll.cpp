// A DLL that a test plants beside a copy of Install.exe under the name of a system DLL. It
// exports nothing and does nothing but leave a mark each time a process loads it: one line,
// the path of the loading program, appended to the file "<its own path>.loaded" (msimg32.dll
// gives msimg32.dll.loaded).
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char mark[MAX_PATH + 16];
  const DWORD length = GetModuleFileNameA(self, mark, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return TRUE;
  lstrcpyA(mark + length, ".loaded");
  HANDLE file = CreateFileA(mark, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return TRUE;
  char line[MAX_PATH + 8];
  const DWORD program_length = GetModuleFileNameA(nullptr, line, MAX_PATH);
  lstrcpyA(line + program_length, "\r\n");
  DWORD written = 0;
  WriteFile(file, line, lstrlenA(line), &written, nullptr);
  CloseHandle(file);
  return TRUE;
}
