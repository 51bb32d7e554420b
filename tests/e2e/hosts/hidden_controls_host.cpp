// The real wizard form in this process: once every control has its window, the language turns
// Italian while the run's closing controls (cbRun and Finish) and the third page are hidden.
// Then each of the two controls is shown, and the text its window holds is read at once,
// without a message to the window (which would let the program bring it up to date) and
// before anything paints: what the window shows. And the third page is shown, and each of its
// controls whose place or size the switch changed is where its control says.
//
// Exit code 0 when each shown window holds its control's Italian caption and each moved window
// is in its place, 2 when one is not (named on standard error), 1 when the test could not be
// made.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lang/catalogue.h"
#include "os/win32/win32_os.h"
#include "ui/win32/win32_app.h"
#include "wizard/main_form.h"

namespace {

constexpr uint16_t kItalian = 1040;

vx::TMain* g_form = nullptr;
vx::ui::Win32Application* g_app = nullptr;
int g_result = 1;

void Say(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
            nullptr);
}

HWND WindowOf(vx::ui::Control& control) {
  return control.peer() ? reinterpret_cast<HWND>(control.peer()->WindowHandle()) : nullptr;
}

// The window's place in its parent, at 96 dots per inch as the controls' bounds are given.
vx::ui::Rect PlaceOf(HWND window) {
  RECT r;
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  auto at96 = [dpi](LONG v) { return MulDiv(v, 96, dpi); };
  return {at96(r.left), at96(r.top), at96(r.right - r.left), at96(r.bottom - r.top)};
}

// The controls on `page`, below it at any depth.
void ControlsOn(vx::ui::Control& parent, std::vector<vx::ui::Control*>& out) {
  for (vx::ui::Control* c : parent.children()) {
    out.push_back(c);
    ControlsOn(*c, out);
  }
}

std::u16string StoredText(HWND window) {
  wchar_t text[256] = {};
  InternalGetWindowText(window, text, 256);
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

void CALLBACK Check(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  // The hidden controls get their windows when the program is first idle.
  static int looks = 0;
  vx::ui::Control* const controls[] = {g_form->cbRun, g_form->Finish};
  for (vx::ui::Control* c : controls)
    if (!WindowOf(*c) && ++looks < 500) {
      SetTimer(nullptr, 0, 20, Check);
      return;
    }
  g_result = 2;
  for (vx::ui::Control* c : controls) {
    HWND window = WindowOf(*c);
    if (!window || IsWindowVisible(window)) {
      Say(c->name() + ": no hidden window to test with\n");
      g_result = 1;
    }
  }
  if (HWND page = WindowOf(*g_form->InstallStep3); !page || IsWindowVisible(page)) {
    Say("the third page is not there, hidden, to test with\n");
    g_result = 1;
  }
  std::vector<vx::ui::Control*> on_page;
  ControlsOn(*g_form->InstallStep3, on_page);
  std::map<vx::ui::Control*, vx::ui::Rect> english_places;
  for (vx::ui::Control* c : on_page) english_places[c] = c->bounds();
  if (g_result == 2) {
    const std::u16string english = g_form->Finish->caption();
    vx::lang::TranslationManager().SetCurrentLangId(kItalian);
    if (g_form->Finish->caption() == english) {
      Say("the switch to Italian left Finish's caption as it was\n");
      g_result = 1;
    }
  }
  if (g_result == 2) {
    g_result = 0;
    for (vx::ui::Control* c : controls) {
      c->SetVisible(true);
      if (StoredText(WindowOf(*c)) != c->caption()) {
        Say(c->name() + " shows a caption other than its control's\n");
        g_result = 2;
      }
    }
    g_form->PageControl->SetActivePageIndex(2);
    int moved = 0;
    for (vx::ui::Control* c : on_page) {
      if (c->bounds() == english_places[c] || !WindowOf(*c)) continue;
      ++moved;
      if (!(PlaceOf(WindowOf(*c)) == c->bounds())) {
        Say(c->name() + " is not where its control says\n");
        g_result = 2;
      }
    }
    if (!moved) {
      Say("the switch to Italian moved nothing on the third page\n");
      g_result = 1;
    }
  }
  g_app->Terminate();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX icc{
      sizeof(icc), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  {
    vx::os::Win32Os os;
    vx::ui::Win32Application app(instance);
    vx::lang::TLanguageCatalogue languages(os.os);
    vx::lang::ScopedTranslationManager process_wide(languages);
    auto form = std::make_unique<vx::TMain>(os.os, app);
    g_form = form.get();
    g_app = &app;
    SetTimer(nullptr, 0, 1, Check);  // runs once the loop below has shown the window
    app.Run(*form);
  }
  CoUninitialize();
  return g_result;
}
