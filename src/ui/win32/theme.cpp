/*
 * Draws the themed look of tab pages through functions looked up in uxtheme.dll on first use. The
 * pointers are shared by both entry points, which test the ones they need before calling. A
 * missing library or export thus ends in no action or a null brush.
 */
#include "ui/win32/theme.h"

#include "os/win32/system_library.h"

namespace vx::ui::win32 {
namespace {

using HTHEME = HANDLE;
constexpr DWORD kEtdtEnableTab = 0x6;  // ETDT_ENABLE | ETDT_USETABTEXTURE
constexpr int kTabpBody = 10;          // TABP_BODY

struct ThemeApi {
  HRESULT(WINAPI* enable_dialog_texture)(HWND, DWORD) = nullptr;
  HTHEME(WINAPI* open)(HWND, LPCWSTR) = nullptr;
  HRESULT(WINAPI* close)(HTHEME) = nullptr;
  HRESULT(WINAPI* draw_background)(HTHEME, HDC, int, int, const RECT*, const RECT*) = nullptr;
};

// Loaded once and kept until the process ends, as the window classes of the system are.
const ThemeApi& Api() {
  static const ThemeApi api = [] {
    ThemeApi a;
    if (HMODULE module = os::LoadSystemLibrary(L"uxtheme.dll")) {
      os::BindExport(module, "EnableThemeDialogTexture", a.enable_dialog_texture);
      os::BindExport(module, "OpenThemeData", a.open);
      os::BindExport(module, "CloseThemeData", a.close);
      os::BindExport(module, "DrawThemeBackground", a.draw_background);
    }
    return a;
  }();
  return api;
}

}  // namespace

void EnableTabTexture(HWND window) {
  if (Api().enable_dialog_texture) Api().enable_dialog_texture(window, kEtdtEnableTab);
}

HBRUSH MakeTabBodyBrush(HWND tabs, SIZE size) {
  const ThemeApi& api = Api();
  // The close function is required up front too, so no theme is opened that could not be released.
  if (!api.open || !api.close || !api.draw_background || size.cx <= 0 || size.cy <= 0)
    return nullptr;
  HTHEME theme = api.open(tabs, L"TAB");
  if (!theme) return nullptr;
  HBRUSH brush = nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen DC: a new memory DC holds a monochrome bitmap, and one compatible with it
  // would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
  if (dc && bitmap) {
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT r{0, 0, size.cx, size.cy};
    // Base colour for whatever the theme part leaves transparent.
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const bool drawn = SUCCEEDED(api.draw_background(theme, dc, kTabpBody, 0, &r, nullptr));
    // The bitmap must leave the DC first, as DeleteObject fails on a selected one.
    SelectObject(dc, old);
    if (drawn) brush = CreatePatternBrush(bitmap);
  }
  if (bitmap) DeleteObject(bitmap);  // the brush keeps its own copy
  if (dc) DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  api.close(theme);
  return brush;
}

}  // namespace vx::ui::win32
