/*
 * Loads a DLL with the system-folder search flag, and by its full path only where that flag itself
 * is rejected.
 */
#include "os/win32/system_library.h"

#include <string>

namespace vx::os {

HMODULE LoadSystemLibrary(const wchar_t* file) {
  if (HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return module;
  if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // From MAX_PATH up, the value is the size needed, not a path's length.
  if (length == 0 || length >= MAX_PATH) return nullptr;
  const std::wstring path = std::wstring(folder, length) + L"\\" + file;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace vx::os
