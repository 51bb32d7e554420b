// A small Windows program that shows one localized message dialog, for the end-to-end tests:
//   message_dialog_host.exe LANGID TYPE BUTTONS X Y [owner]
// It makes LANGID the current language (one of the program's language texts, or 1033), shows
// the "SCorrectPath" constant with the given dialog type, button set and position, and exits
// with the dialog's result. With "owner", a plain window named "Owner" is shown first and is
// the active window the dialog centres on.
#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <string>

#include "base/error.h"
#include "lang/message_dialog.h"
#include "lang/catalogue.h"
#include "os/win32/win32_os.h"
#include "ui/win32/win32_app.h"

namespace {

const wchar_t* ResourceOf(unsigned langid) {
  switch (langid) {
    case 1031:
      return L"LNG_GERMAN_GERMANY";
    case 1049:
      return L"LNG_RUSSIAN";
    case 1053:
      return L"LNG_SWEDISH";
    default:
      return nullptr;
  }
}

HWND CreateOwner(HINSTANCE instance) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  wc.lpszClassName = L"VexoraTestOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowExW(0, wc.lpszClassName, L"Owner", WS_OVERLAPPEDWINDOW, 120, 90, 420,
                               330, nullptr, nullptr, instance, nullptr);
  SetPropW(owner, L"VexoraComponent",
           reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(GlobalAddAtomW(L"Owner"))));
  ShowWindow(owner, SW_SHOWNORMAL);
  SetForegroundWindow(owner);
  SetActiveWindow(owner);
  return owner;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 6) return 100;
  const auto langid = static_cast<uint16_t>(std::wcstoul(argv[1], nullptr, 10));
  const auto type = static_cast<vx::TMsgDlgType>(std::wcstoul(argv[2], nullptr, 10));
  const auto buttons = static_cast<vx::TMsgDlgButtons>(std::wcstoul(argv[3], nullptr, 10));
  const int x = static_cast<int>(std::wcstol(argv[4], nullptr, 10));
  const int y = static_cast<int>(std::wcstol(argv[5], nullptr, 10));
  const bool with_owner = argc > 6 && std::wstring(argv[6]) == L"owner";

  vx::os::Win32Os os;
  vx::ui::Win32Application app(instance);
  try {
    vx::lang::TLanguageCatalogue languages(os.os);
    vx::lang::ScopedTranslationManager process_wide(languages);
    if (const wchar_t* resource = ResourceOf(langid))
      languages.RegisterLanguageResource(os.resources, reinterpret_cast<const char16_t*>(resource),
                                         langid);
    languages.SetCurrentLangId(langid);
    if (with_owner) CreateOwner(instance);
    return vx::LocalizedMessageDlg(app, languages.GetConstant("SCorrectPath"), type, buttons, 0, x,
                                   y);
  } catch (const vx::Error& e) {
    app.ShowErrorBox(e.message());
    return 101;
  }
}
