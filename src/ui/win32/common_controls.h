// The common controls (version 6, which the program's manifest asks for), loaded when the first
// window needs them rather than with the program: a run that shows no window (the quiet
// installation) never pays for loading them and registering their window classes.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace vx::ui::win32::common_controls {

// Loads the DLL and registers the window classes the program uses, once; false when the DLL or
// one of its functions cannot be had. The functions below load it themselves.
bool Load();

HIMAGELIST ImageListCreate(int width, int height, UINT flags, int initial, int grow);
int ImageListAdd(HIMAGELIST list, HBITMAP image, HBITMAP mask);
BOOL ImageListDestroy(HIMAGELIST list);

}  // namespace vx::ui::win32::common_controls
