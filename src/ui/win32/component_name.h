// Component names on windows. Every window the program creates carries the component name of
// its control ("Main", "cbInstallServer", "MessageDialog", ...) in the window property
// "VexoraComponent" as a global atom, so that another process (the end-to-end test driver) can
// find it by name.
#pragma once

#include <windows.h>

#include <string_view>

namespace vx::ui::win32 {

// Gives a new window, one without a name yet, its name. (Each property call is a round trip to
// the window server under Wine: a new window is not first asked for a name it cannot have.)
void NameWindow(HWND hwnd, std::string_view name);
// Takes the name off again and frees its atom; a window without one is left as it is. Call it
// before the window is destroyed, or the atom stays until the system ends.
void UnnameWindow(HWND hwnd);

}  // namespace vx::ui::win32
