// A small Windows program that writes shortcuts with the program's own shortcut writer and the
// real shell, for the end-to-end tests:
//   shortcut_host.exe REPORT STEP...
// One TShortcutLink serves every step, in order, so properties carry over as in the
// installation run. Steps:
//   file=PATH target=PATH workdir=PATH description=TEXT arguments=TEXT icon=PATH
//   iconnumber=N hotkey=TEXT show=max|min|normal   set that property
//   create                                          CreateShortcut
//   folders                                         report the shell folders
//   uninitialize                                    end COM for the thread (CoUninitialize);
//                                                   only before the first create, as the
//                                                   writer keeps its link object until the end
// REPORT receives UTF-8 lines: "hotkey=X" after each create, "desktop=", "programs=",
// "startup=", "programfiles=" for folders, and "EShortcutError: MESSAGE" or "Error: MESSAGE"
// when a step raises. Exit code: 0 when every step ran, 1 after EShortcutError, 2 after
// another error (the steps after it are not run), 100 for a step it does not know.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

#include "base/error.h"
#include "winsys/special_folder.h"
#include "os/win32/win32_os.h"
#include "ui/widgets.h"
#include "winsys/shortcut_link.h"

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

class Report {
 public:
  explicit Report(const wchar_t* path) : file_(_wfopen(path, L"wb")) {}
  void Line(const std::string& utf8) {
    if (file_) std::fprintf(file_.get(), "%s\n", utf8.c_str());
  }

 private:
  std::unique_ptr<FILE, FileCloser> file_;
};

// Runs the steps; the exit code.
int Run(vx::os::Win32Os& os, Report& report, int argc, wchar_t** argv, bool& com_initialized) {
  auto utf8 = [&os](const vx::Ansi& ansi) { return vx::Utf16ToUtf8(os.locale.FromAnsi(ansi)); };
  vx::ui::Form form("Host");
  vx::TShortcutLink& link = form.Make<vx::TShortcutLink>("ShortcutLink", &form, os.os);
  try {
    for (int i = 2; i < argc; ++i) {
      const std::wstring step = argv[i];
      const size_t equals = step.find(L'=');
      const std::wstring name = step.substr(0, equals);
      const vx::Ansi value =
          equals == std::wstring::npos
              ? vx::Ansi()
              : os.locale.ToAnsi(reinterpret_cast<const char16_t*>(step.c_str() + equals + 1));
      if (name == L"file") {
        link.SetShortcutFile(value);
      } else if (name == L"target") {
        link.SetTarget(value);
      } else if (name == L"workdir") {
        link.SetWorkingDir(value);
      } else if (name == L"description") {
        link.SetDescription(value);
      } else if (name == L"arguments") {
        link.SetArguments(value);
      } else if (name == L"icon") {
        link.SetIconLocation(value);
      } else if (name == L"iconnumber") {
        link.SetIconNumber(static_cast<uint16_t>(std::stoul(value)));
      } else if (name == L"hotkey") {
        link.SetHotKey(value);
      } else if (name == L"show") {
        link.SetShowCmd(value == "max"   ? vx::scShowMaximized
                        : value == "min" ? vx::scShowMinimized
                                         : vx::scShowNormal);
      } else if (name == L"create") {
        link.CreateShortcut();
        report.Line("hotkey=" + utf8(link.HotKey()));
      } else if (name == L"uninitialize") {
        // Leaves the thread without COM, so that the link object cannot be had.
        CoUninitialize();
        com_initialized = false;
      } else if (name == L"folders") {
        report.Line("desktop=" + utf8(link.DesktopFolder()));
        report.Line("programs=" + utf8(link.ProgramsFolder()));
        report.Line("startup=" + utf8(link.StartupFolder()));
        report.Line("programfiles=" +
                    utf8(vx::GetSpecialFolderPath(os.os, vx::os::kCsidlProgramFiles)));
      } else {
        report.Line("unknown step: " +
                    vx::Utf16ToUtf8(reinterpret_cast<const char16_t*>(step.c_str())));
        return 100;
      }
    }
  } catch (const vx::EShortcutError& e) {
    report.Line("EShortcutError: " + vx::Utf16ToUtf8(e.message()));
    return 1;
  } catch (const vx::Error& e) {
    report.Line("Error: " + vx::Utf16ToUtf8(e.message()));
    return 2;
  } catch (const std::exception& e) {
    report.Line(std::string("bad step: ") + e.what());
    return 100;
  }
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 100;
  // As the program does: COM once for the one UI thread.
  CoInitialize(nullptr);
  bool com_initialized = true;
  int exit_code;
  {
    vx::os::Win32Os os;
    Report report(argv[1]);
    exit_code = Run(os, report, argc, argv, com_initialized);
  }
  if (com_initialized) CoUninitialize();
  LocalFree(argv);
  return exit_code;
}
