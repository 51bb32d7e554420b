// Pictures of the wizard for people to look at (a review of every language, the README):
//
//   screenshots.exe INSTALL_EXE PAYLOAD_DIR OUT_DIR [STATES] [LANGUAGE_INDEX...]
//
// For each language (an index into the wizard's language list; all eighteen when none is
// given) it starts INSTALL_EXE in PAYLOAD_DIR on a machine without an installation, picks the
// language, and saves OUT_DIR\<code>-<state>.png for the states named in STATES (a comma-
// separated list, "all" for every one):
//
//   page1, page2, page3  the three pages, reached with Next, with the default choices
//   progress             the progress panel while the run waits: a program of the suite is held
//                        in use, so the run asks whether to close it; the question is moved
//                        off the window for the picture, then answered with Yes
//   finish               the progress panel when the run is complete
//
// The installation goes to the default folders and is removed before each language (and at
// the end). The user's scale is the prefix's (LogPixels); the program is aware of it, and so is
// this one, so that the window's rectangle is read in the screen's own pixels.
// Exit code 0, or 1 with a message on standard error.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "../driver.h"
#include "../held_program.h"
#include "../machine_reader.h"
#include "../screenshot.h"

namespace {

using namespace vx::e2e;
namespace m = vx::e2e::machine;

// The wizard's language list, by index: English first, then the translations.
const wchar_t* const kCodes[] = {L"en",    L"bg", L"zh-CN", L"zh-TW", L"cs", L"fr",
                                 L"de",    L"hu", L"it",    L"ja",    L"nb", L"pt-BR",
                                 L"pt-PT", L"ru", L"sk",    L"es",    L"sv", L"uk"};
constexpr int kLanguages = 18;
constexpr Millis kInstallLimit{120000};

void Say(const std::string& text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  const std::string line = text + "\n";
  DWORD written = 0;
  if (err && err != INVALID_HANDLE_VALUE)
    WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void RemoveInstallation() {
  const std::wstring program_files = ProgramFilesFolder();
  for (const std::wstring& folder :
       {program_files + L"\\Vexora", program_files + L"\\Vexora Administration",
        m::ProgramGroup()}) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  const std::wstring desktop = m::ShellFolder(CSIDL_DESKTOPDIRECTORY);
  const std::wstring startup = m::ShellFolder(CSIDL_STARTUP);
  for (const std::wstring& shortcut :
       {desktop + L"\\Vexora.lnk", desktop + L"\\Vexora Administration.lnk",
        startup + L"\\Vexora Administration.lnk"})
    DeleteFileW(shortcut.c_str());
  m::DeleteMachineValue(m::kRunKey, L"Vexora");
  m::RemoveService(m::kServiceName);
}

class Shooter {
 public:
  Shooter(std::wstring out_dir, std::wstring code, std::set<std::wstring> states)
      : out_dir_(std::move(out_dir)), code_(std::move(code)), states_(std::move(states)) {}

  // Saves the window as state `state` when that state is wanted. The window is brought to the
  // top and given time to paint.
  void Shoot(const Window& window, const std::wstring& state) const {
    if (!states_.count(state)) return;
    RedrawWindow(window.handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(400);
    const std::wstring path = out_dir_ + L"\\" + code_ + L"-" + state + L".png";
    screenshot::SavePng(screenshot::Capture(window.handle()), path);
    Say("wrote " + Narrow(path));
  }
  bool Wants(const std::wstring& state) const { return states_.count(state) > 0; }

 private:
  std::wstring out_dir_;
  std::wstring code_;
  std::set<std::wstring> states_;
};

void WaitShown(const Window& form, const wchar_t* name, Millis limit = kWaitLimit) {
  Window control = form.Child(name);
  if (!WaitUntil([&] { return control.Shown(); }, limit))
    throw DriverError(Narrow(name) + " was not shown");
}

void ShootLanguage(const std::wstring& install_exe, const std::wstring& payload, int index,
                   const Shooter& shooter) {
  RemoveInstallation();
  Program program(install_exe, L"", payload);
  Window form = program.WaitForWindow(L"Main");
  Window list = form.Child(L"cbLanguage");
  if (list.Selection() != index) list.Pick(index);
  WaitShown(form, L"InstallStep1");
  shooter.Shoot(form, L"page1");
  form.Child(L"Next").Click();
  WaitShown(form, L"InstallStep2");
  shooter.Shoot(form, L"page2");
  form.Child(L"Next").Click();
  WaitShown(form, L"InstallStep3");
  shooter.Shoot(form, L"page3");
  if (!shooter.Wants(L"progress") && !shooter.Wants(L"finish")) {
    form.PostClose();
    program.WaitForExit();
    return;
  }

  std::unique_ptr<HeldProgram> held;
  if (shooter.Wants(L"progress")) {
    const std::wstring server = ProgramFilesFolder() + L"\\Vexora";
    SHCreateDirectoryExW(nullptr, server.c_str(), nullptr);
    if (!CopyFileW((payload + L"\\Vexora.exe").c_str(), (server + L"\\Vexora.exe").c_str(), FALSE))
      throw DriverError("cannot put a server program in place");
    held = std::make_unique<HeldProgram>(server + L"\\Vexora.exe");
  }
  form.Child(L"Next").PostClick();
  if (held) {
    Window question = program.WaitForWindow(L"MessageDialog", kInstallLimit);
    // Off the window, so that the picture shows the panel the question holds up.
    RECT r{};
    GetWindowRect(form.handle(), &r);
    SetWindowPos(question.handle(), nullptr, r.right + 8, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    Sleep(300);
    shooter.Shoot(form, L"progress");
    question.Child(L"Yes").Click();
  }
  WaitShown(form, L"Finish", kInstallLimit);
  shooter.Shoot(form, L"finish");
  form.PostClose();
  program.WaitForExit();
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  SetProcessDPIAware();
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 4) {
    Say("usage: screenshots.exe INSTALL_EXE PAYLOAD_DIR OUT_DIR [STATES] [LANGUAGE_INDEX...]");
    return 1;
  }
  const std::wstring install_exe = argv[1], payload = argv[2], out_dir = argv[3];
  std::set<std::wstring> states = {L"page1", L"page2", L"page3", L"progress", L"finish"};
  if (argc > 4 && std::wstring(argv[4]) != L"all") {
    states.clear();
    std::wstringstream list(argv[4]);
    for (std::wstring state; std::getline(list, state, L',');) states.insert(state);
  }
  std::vector<int> languages;
  for (int i = 5; i < argc; ++i) languages.push_back(_wtoi(argv[i]));
  if (languages.empty())
    for (int i = 0; i < kLanguages; ++i) languages.push_back(i);

  int failures = 0;
  for (int index : languages) {
    if (index < 0 || index >= kLanguages) {
      Say("no language " + std::to_string(index));
      ++failures;
      continue;
    }
    try {
      ShootLanguage(install_exe, payload, index, Shooter(out_dir, kCodes[index], states));
    } catch (const std::exception& e) {
      Say("language " + Narrow(kCodes[index]) + ": " + e.what());
      ++failures;
    }
  }
  RemoveInstallation();
  LocalFree(argv);
  return failures ? 1 : 0;
}
