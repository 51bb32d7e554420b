// The real wizard form in this process, for what its windows hold that only the process can
// see at the right moment. Once the window is up and every control has its window, one check:
//
//   wizard_windows_host.exe hidden
//     The language turns Italian while the run's closing controls (cbRun and Finish) and the
//     third page are hidden. Then each of the two controls is shown, and the text its window
//     holds is read at once, without a message to the window (which would let the program
//     bring it up to date) and before anything paints: what the window shows. And the third
//     page is shown, and each of its controls whose place or size the switch changed is where
//     its control says.
//   wizard_windows_host.exe pictures
//     Once the form has painted, Back and Next carry their arrows: an image list of the six
//     button states.
//
// Exit code 0 when all is as said, 2 when something is not (named on standard error), 1 when
// the check could not be made.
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
std::string g_mode;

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

// The controls below `parent`, at any depth.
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

// Back and Next carry their arrows once they have painted.
int CheckPictures() {
  HWND form = reinterpret_cast<HWND>(g_form->peer()->WindowHandle());
  RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  int result = 0;
  for (vx::ui::Control* c :
       {static_cast<vx::ui::Control*>(g_form->Back), static_cast<vx::ui::Control*>(g_form->Next)}) {
    BUTTON_IMAGELIST list{};
    SendMessageW(WindowOf(*c), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
    if (!list.himl || ImageList_GetImageCount(list.himl) != 6) {
      Say(c->name() + " shows no arrow\n");
      result = 2;
    }
  }
  return result;
}

// The run's closing controls and the third page, hidden while the language turns Italian,
// show the Italian captions and places at once.
int CheckHidden() {
  vx::ui::Control* const controls[] = {g_form->cbRun, g_form->Finish};
  for (vx::ui::Control* c : controls)
    if (IsWindowVisible(WindowOf(*c))) {
      Say(c->name() + ": no hidden window to test with\n");
      return 1;
    }
  if (HWND page = WindowOf(*g_form->InstallStep3); !page || IsWindowVisible(page)) {
    Say("the third page is not there, hidden, to test with\n");
    return 1;
  }
  std::vector<vx::ui::Control*> on_page;
  ControlsOn(*g_form->InstallStep3, on_page);
  std::map<vx::ui::Control*, vx::ui::Rect> english_places;
  for (vx::ui::Control* c : on_page) english_places[c] = c->bounds();
  const std::u16string english = g_form->Finish->caption();
  vx::lang::TranslationManager().SetCurrentLangId(kItalian);
  if (g_form->Finish->caption() == english) {
    Say("the switch to Italian left Finish's caption as it was\n");
    return 1;
  }

  int result = 0;
  for (vx::ui::Control* c : controls) {
    c->SetVisible(true);
    if (StoredText(WindowOf(*c)) != c->caption()) {
      Say(c->name() + " shows a caption other than its control's\n");
      result = 2;
    }
  }
  g_form->PageControl->SetActivePageIndex(2);
  int moved = 0;
  for (vx::ui::Control* c : on_page) {
    if (c->bounds() == english_places[c] || !WindowOf(*c)) continue;
    ++moved;
    if (!(PlaceOf(WindowOf(*c)) == c->bounds())) {
      Say(c->name() + " is not where its control says\n");
      result = 2;
    }
  }
  if (!moved) {
    Say("the switch to Italian moved nothing on the third page\n");
    return 1;
  }
  return result;
}

void CALLBACK Check(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  // The hidden controls get their windows when the program is first idle: until then, look
  // again later, for ten seconds at the most.
  static int looks = 0;
  const bool all_made = WindowOf(*g_form->cbRun) && WindowOf(*g_form->Finish);
  if (!all_made && ++looks < 500) {
    SetTimer(nullptr, 0, 20, Check);
    return;
  }
  if (!all_made)
    Say("the hidden controls got no windows\n");
  else
    g_result = g_mode == "pictures" ? CheckPictures() : CheckHidden();
  g_app->Terminate();
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc != 2) return 1;
  g_mode = __argv[1];
  if (g_mode != "hidden" && g_mode != "pictures") return 1;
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
