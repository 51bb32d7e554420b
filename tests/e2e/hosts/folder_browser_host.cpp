// Runs the program's folder browser with the real shell, for the end-to-end tests:
//   folder_browser_host.exe REPORT_FILE ROUNDS TITLE [invalid]
// It shows a form "BrowseOwner" that owns a TBrowseForFolderDialog (desktop root, new dialog
// style) titled TITLE, and runs Execute ROUNDS times in a row on the same component. After each
// round it appends to REPORT_FILE (UTF-8): "round N", "result 0|1" or "error TEXT",
// "path FOLDERPATH", "name DISPLAYNAME", "image IMAGEINDEX", "item 0|1" (whether
// SelectedItemIDList is set), "hwnd 0|1" (whether the dialog set BrowserHWND).
// With "invalid" it runs no dialog: it hands the component the dialog's notification that the
// typed name TITLE names no item, and reports "round 1" and "answer N" (the callback's result).
// It exits with 0 once the report is written.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "base/error.h"
#include "os/win32/win32_os.h"
#include "ui/win32/win32_app.h"
#include "winsys/browse_for_folder_dialog.h"

namespace {

std::string Utf8(const std::u16string& text) {
  const auto* wide = reinterpret_cast<const wchar_t*>(text.c_str());
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
  return out;
}

std::u16string Wide(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 4) return 100;
  const std::wstring report_file = argv[1];
  const int rounds = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  const std::u16string title = Wide(argv[3]);
  const bool invalid = argc > 4 && std::wstring(argv[4]) == L"invalid";

  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);

  std::string report;
  {
    vx::os::Win32Os os;
    vx::ui::Win32Application app(instance);
    vx::ui::Form form("BrowseOwner");
    form.SetCaption(u"Folder browser owner");
    form.SetClientSize(320, 120);
    auto& dialog = form.Make<vx::TBrowseForFolderDialog>("BrowseForFolderDialog", &form, os.os);
    dialog.SetSystemFolder(vx::sfDesktop);
    dialog.SetOptions(vx::BrowseOptions({vx::bfNewStyle}));
    dialog.SetTitle(title);

    auto rounds_of_browsing = [&] {
      if (invalid) {
        const int answer = dialog.BrowseCallback({0, vx::os::kBffmValidateFailed, 0, title});
        report += "round 1\nanswer " + std::to_string(answer) + "\n";
      }
      for (int round = 1; round <= rounds; ++round) {
        report += "round " + std::to_string(round) + "\n";
        try {
          report += "result " + std::to_string(dialog.Execute() ? 1 : 0) + "\n";
        } catch (const vx::Error& e) {
          report += "error " + Utf8(e.message()) + "\n";
        }
        report += "path " + dialog.FolderPath() + "\n";
        report += "name " + Utf8(dialog.DisplayName()) + "\n";
        report += "image " + std::to_string(dialog.ImageIndex()) + "\n";
        report += "item " + std::to_string(dialog.SelectedItemIDList() != 0 ? 1 : 0) + "\n";
        report += "hwnd " + std::to_string(dialog.BrowserHWND() != 0 ? 1 : 0) + "\n";
      }
      app.Terminate();
    };
    form.on_show = [&rounds_of_browsing](vx::ui::Control&) { rounds_of_browsing(); };
    app.Run(form);
  }
  CoUninitialize();

  FILE* out = _wfopen(report_file.c_str(), L"wb");
  if (!out) return 101;
  std::fwrite(report.data(), 1, report.size(), out);
  std::fclose(out);
  return 0;
}
