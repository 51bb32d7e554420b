// The passive run on the real machine (under Wine): Install.exe started with -passive (the
// manifest's silent-with-progress switches, winget's default mode, are run end to end by
// WingetManifest/UnattendedSwitch) shows a small window with the progress bar while it
// installs, asks nothing, and closes it by itself when the run ends with 0.
//
// So that the window can be looked at while it shows, the run is made to wait inside the
// installation: the test holds the setups' run lock (as an administrator's setup does), which
// the passive run waits for with its progress window shown.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install_exe_test.h"
#include "machine_reader.h"

namespace vx::e2e {
namespace {

namespace m = machine;

// A quiet installation on a loaded machine.
constexpr Millis kPassiveLimit{120000};

// The shown child windows of `window` of the class `class_name`.
std::vector<HWND> ShownChildren(HWND window, const wchar_t* class_name) {
  struct Search {
    const wchar_t* class_name;
    std::vector<HWND> found;
  } search{class_name, {}};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM into) {
        auto& s = *reinterpret_cast<Search*>(into);
        wchar_t name[64] = {};
        GetClassNameW(child, name, 64);
        if (lstrcmpiW(name, s.class_name) == 0 && Window(child).Shown()) s.found.push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The program's shown top-level window that holds a shown progress bar, or an empty Window.
Window ProgressWindow(const Program& program) {
  for (const Window& top : program.TopWindows())
    if (top.Shown() && !ShownChildren(top.handle(), L"msctls_progress32").empty()) return top;
  return Window();
}

// The setups' run lock, held by the test as a setup holds it: created with the descriptor the
// program gives it (owned by the Administrators) and owned from the start.
class HeldRunLock {
 public:
  HeldRunLock() {
    PSECURITY_DESCRIPTOR rights = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:(A;;GA;;;SY)(A;;GA;;;BA)",
                                                              SDDL_REVISION_1, &rights, nullptr))
      throw DriverError("no descriptor");
    SECURITY_ATTRIBUTES attributes{sizeof attributes, rights, FALSE};
    mutex_ = CreateMutexW(&attributes, TRUE, L"Global\\VexoraSuiteSetupRun");
    const DWORD created = GetLastError();
    LocalFree(rights);
    if (!mutex_ || created == ERROR_ALREADY_EXISTS) throw DriverError("the run lock is taken");
  }
  ~HeldRunLock() { Release(); }
  HeldRunLock(const HeldRunLock&) = delete;
  HeldRunLock& operator=(const HeldRunLock&) = delete;

  void Release() {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    mutex_ = nullptr;
  }

 private:
  HANDLE mutex_ = nullptr;
};

// The passive run of the administration program alone, into a folder of its own.
std::unique_ptr<Program> StartPassive() {
  return std::make_unique<Program>(RequiredEnv(L"VX_INSTALL_EXE"),
                                   L"-admin \"" + kAdmin + L"\" -passive",
                                   RequiredEnv(L"VX_PAYLOAD_DIR"));
}

using PassiveRun = InstallExeTest;

TEST_F(PassiveRun, ShowsItsProgressAndClosesTheWindowByItself) {
  HeldRunLock lock;
  const std::unique_ptr<Program> started = StartPassive();
  Program& passive = *started;
  Window window;
  ASSERT_TRUE(WaitUntil([&] { return bool(window = ProgressWindow(passive)); }, kPassiveLimit))
      << "no window with a progress bar";
  // Only the progress panel: the status line and the bar, no button to wait for, no page.
  EXPECT_EQ(window.Child(L"Label6").Text(), L"Copying files...");
  EXPECT_TRUE(window.Child(L"ProgressBar").Shown());
  EXPECT_TRUE(ShownChildren(window.handle(), L"Button").empty()) << "a button shows";
  EXPECT_TRUE(ShownChildren(window.handle(), L"ComboBox").empty()) << "the language list shows";
  EXPECT_FALSE(window.FindChild(L"PageControl").Shown()) << "the pages show";
  EXPECT_LT(window.ClientSize().cy, window.ClientSize().cx / 2) << "not a small window";
  EXPECT_FALSE(passive.FindShownWindow(L"MessageDialog")) << "the passive run asks";
  EXPECT_FALSE(PathExists(kAdmin)) << "the run did not wait for the lock";

  // The lock is given back: the run goes on and ends by itself.
  lock.Release();
  const std::optional<DWORD> code = passive.WaitForExit(kPassiveLimit);
  ASSERT_TRUE(code.has_value()) << "the passive run did not end by itself";
  EXPECT_EQ(*code, 0u);
  const std::optional<std::string> bytes = m::FileBytes(kA + L"VexoraAdmin.exe");
  ASSERT_TRUE(bytes.has_value()) << "not installed";
  EXPECT_TRUE(*bytes == m::FileBytes(Payload(L"VexoraAdmin.exe"))) << "not the payload's copy";
}

// A German user's passive window speaks German.
using GermanUser = InstallExeTest;

TEST_F(GermanUser, PassiveWindowShowsTheUsersLanguage) {
  HeldRunLock lock;
  const std::unique_ptr<Program> passive = StartPassive();
  Window window;
  ASSERT_TRUE(WaitUntil([&] { return bool(window = ProgressWindow(*passive)); }, kPassiveLimit))
      << "no window with a progress bar";
  EXPECT_EQ(window.Child(L"Label6").Text(), L"Dateien werden kopiert...");
  lock.Release();
  EXPECT_EQ(passive->WaitForExit(kPassiveLimit), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace vx::e2e
