// Process control on real processes: a program with notification-area icons is found by its
// program file, loses its icons, is terminated and waited for, after which its file can be
// deleted. The icons are looked at from this process through the shell, not through the code
// that removed them.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver.h"

namespace vx::e2e {
namespace {

using Icon = std::pair<HWND, UINT>;

// Whether the notification area holds the icon: NIM_MODIFY fails for one it does not hold.
bool IconShown(const Icon& icon) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = icon.first;
  data.uID = icon.second;
  data.uFlags = NIF_TIP;
  lstrcpynW(data.szTip, L"still here", ARRAYSIZE(data.szTip));
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

std::wstring Upper(std::wstring text) {
  CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// "name value" lines.
std::map<std::string, long long> ReadReport(const std::wstring& file) {
  std::map<std::string, long long> values;
  std::ifstream in{std::filesystem::path(file)};
  std::string name;
  long long value = 0;
  while (in >> name >> value) values[name] = value;
  return values;
}

class ProcessControl : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"vx-processes-" + std::to_wstring(GetCurrentProcessId()) +
              L"-" + std::to_wstring(GetTickCount());
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    program_file_ = folder_ + L"\\TrayFixture.exe";
    ASSERT_TRUE(CopyFileW((RequiredEnv(L"VX_HOSTS_DIR") + L"\\tray_fixture.exe").c_str(),
                          program_file_.c_str(), FALSE));
  }
  void TearDown() override {
    fixture_.reset();
    for (const wchar_t* name : {L"\\TrayFixture.exe", L"\\icons.txt", L"\\host.txt"})
      DeleteFileW((folder_ + name).c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  // Starts the copy of the fixture; returns its icons once they are shown.
  std::vector<Icon> StartFixture() {
    const std::wstring report = folder_ + L"\\icons.txt";
    fixture_ = std::make_unique<Program>(program_file_, L"\"" + report + L"\"", folder_);
    // The report is renamed into place whole; on a busy machine the first read may still meet
    // the name before its contents can be read, so it is read until it holds the icons.
    std::vector<Icon> icons;
    EXPECT_TRUE(WaitUntil(
        [&] {
          icons.clear();
          std::ifstream in{std::filesystem::path(report)};
          unsigned long long window = 0;
          UINT id = 0;
          while (in >> window >> id)
            icons.emplace_back(reinterpret_cast<HWND>(static_cast<UINT_PTR>(window)), id);
          return icons.size() >= 2;
        },
        Millis(40000)))
        << "the fixture did not show its icons";
    return icons;
  }

  // Runs the host on `program` and returns its report.
  std::map<std::string, long long> RunHost(const std::wstring& program,
                                           const std::wstring& mode = L"") {
    const std::wstring report = folder_ + L"\\host.txt";
    DeleteFileW(report.c_str());
    Program host(RequiredEnv(L"VX_HOSTS_DIR") + L"\\process_host.exe",
                 L"\"" + program + L"\" \"" + report + L"\"" + (mode.empty() ? L"" : L" " + mode),
                 folder_);
    EXPECT_EQ(host.WaitForExit(Millis(60000)), std::optional<DWORD>(0));
    return ReadReport(report);
  }

  std::wstring folder_;
  std::wstring program_file_;
  std::unique_ptr<Program> fixture_;
};

TEST_F(ProcessControl, FoundInOtherLetterCaseLosesItsIconsAndEndsSoItsFileCanGo) {
  const std::vector<Icon> icons = StartFixture();
  ASSERT_EQ(icons.size(), 2u);
  for (const Icon& icon : icons) EXPECT_TRUE(IconShown(icon));
  EXPECT_FALSE(DeleteFileW(program_file_.c_str())) << "a running program's file is held";

  const std::map<std::string, long long> expected = {
      {"found", 1}, {"icons", 2}, {"terminated", 1}, {"ended", 1}, {"pumped", 1}};
  EXPECT_EQ(RunHost(Upper(program_file_)), expected);

  EXPECT_EQ(fixture_->WaitForExit(Millis(0)), std::optional<DWORD>(0)) << "ended with code 0";
  for (const Icon& icon : icons) EXPECT_FALSE(IconShown(icon)) << "icon " << icon.second;
  EXPECT_TRUE(DeleteFileW(program_file_.c_str())) << GetLastError();
}

TEST_F(ProcessControl, WaitIsBoundedAndServesMessagesWhileTheProcessRuns) {
  const std::vector<Icon> icons = StartFixture();
  const std::map<std::string, long long> expected = {
      {"found", 1}, {"icons", 0}, {"terminated", 0}, {"ended", 0}, {"pumped", 1}};
  EXPECT_EQ(RunHost(program_file_, L"wait"), expected);
  EXPECT_TRUE(fixture_->Running());
  for (const Icon& icon : icons) EXPECT_TRUE(IconShown(icon));
}

TEST_F(ProcessControl, FileOnlyHeldOpenIsNoRunningProcess) {
  HANDLE held = CreateFileW(program_file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(program_file_.c_str())) << "the file is held";
  EXPECT_EQ(RunHost(program_file_), (std::map<std::string, long long>{{"found", 0}}));
  CloseHandle(held);
  // Nor is the finding program itself found by its own file.
  EXPECT_EQ(RunHost(RequiredEnv(L"VX_HOSTS_DIR") + L"\\process_host.exe"),
            (std::map<std::string, long long>{{"found", 0}}));
}

}  // namespace
}  // namespace vx::e2e
