// The program's pictures, drawn with GDI at the size they are shown at.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include "ui/widgets.h"

namespace vx::ui::win32 {

// Draws the image into a new top-down 32-bit DIB section of width x height pixels with
// premultiplied alpha (for AlphaBlend and image lists). Edges are smoothed by drawing at four
// times the size and averaging. Greyed gives the look of a disabled control's picture.
HBITMAP RenderImage(Image image, int width, int height, bool greyed);

// An image list for a push button: one picture of size x size per button state, the
// disabled state greyed.
HIMAGELIST MakeButtonImageList(Image image, int size);

// Draws a premultiplied 32-bit bitmap at (x, y).
void DrawAlphaBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height);

}  // namespace vx::ui::win32
