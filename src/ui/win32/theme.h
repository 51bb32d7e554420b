// The visual styles, as far as the program's windows use them. uxtheme.dll is loaded at run
// time: a system without it, or without a theme in force, draws classic windows, and these
// calls then do nothing.
#pragma once

#include <windows.h>

namespace vx::ui::win32 {

// Lets the window's children draw on the themed tab body (EnableThemeDialogTexture).
void EnableTabTexture(HWND window);

// The body of tab control `tabs` drawn at `size`, as a pattern brush the caller frees
// (DeleteObject); none without visual styles.
HBRUSH MakeTabBodyBrush(HWND tabs, SIZE size);

}  // namespace vx::ui::win32
