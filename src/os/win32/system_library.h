// DLLs loaded by name at run time, always from the system folder.
#pragma once

#include <windows.h>

namespace vx::os {

// `file` (a bare DLL name) from the system folder, never from beside the program, where a
// downloaded setup program may find a DLL of a system name, nor from the current folder; kept
// loaded until FreeLibrary or the process's end. Windows 7 without update KB2533623 rejects
// LOAD_LIBRARY_SEARCH_SYSTEM32 (ERROR_INVALID_PARAMETER): there the full path names the file,
// and LOAD_WITH_ALTERED_SEARCH_PATH looks for its own imports in that folder. Null when it
// cannot be loaded (GetLastError says why).
HMODULE LoadSystemLibrary(const wchar_t* file);

// `function` := the module's export `name`, as the function type it is declared with; null
// where the module has none.
template <typename F>
void BindExport(HMODULE module, const char* name, F& function) {
  function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace vx::os
