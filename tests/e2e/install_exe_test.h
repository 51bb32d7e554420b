// Common ground of the end-to-end tests: Install.exe started in the demo payload folder, a
// machine without an installation before each test, and checks on how the program ended.
//
// The test environment names the program and the folder (Windows paths):
//   VX_INSTALL_EXE  Install.exe
//   VX_PAYLOAD_DIR  the payload folder, the program's working folder
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "driver.h"
#include "machine_reader.h"

namespace vx::e2e {

// The folders the tests install the two programs into (with and without the trailing
// backslash), and the time a quiet installation may take.
inline const std::wstring kServer = L"C:\\Apps\\Vexora";
inline const std::wstring kAdmin = L"C:\\Apps\\Vexora Admin";
inline const std::wstring kS = kServer + L"\\";
inline const std::wstring kA = kAdmin + L"\\";
inline constexpr Millis kInstallLimit{90000};

// A file of the payload folder.
inline std::wstring Payload(const std::wstring& name) {
  return RequiredEnv(L"VX_PAYLOAD_DIR") + L"\\" + name;
}

// Writes `bytes` as the whole file at `path` (created or truncated), as another program would.
inline void WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size()) << Narrow(path);
}

// A fresh path for an installation log in the temporary folder (no file there yet).
inline std::wstring TempLogPath(const std::wstring& name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + name;
  DeleteFileW(path.c_str());
  return path;
}

// The installation log at `path` without its byte-order mark, as UTF-16; empty when there is
// no file or it does not begin with the UTF-8 byte-order mark.
inline std::wstring LogText(const std::wstring& path) {
  const std::string bytes = machine::FileBytes(path).value_or("");
  if (bytes.rfind("\xEF\xBB\xBF", 0) != 0) return L"";
  return Widen(bytes.substr(3));
}

class InstallExeTest : public testing::Test {
 protected:
  void SetUp() override {
    // Whatever an earlier test installed would hide whether this one installs anything.
    for (const std::wstring& folder : InstallationFolders()) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
      ASSERT_FALSE(PathExists(folder)) << Narrow(folder);
    }
    // The rest of an installation lives outside its folders.
    for (const std::wstring& shortcut : LooseShortcuts()) DeleteFileW(shortcut.c_str());
    machine::DeleteMachineValue(machine::kRunKey, L"Vexora");
    machine::RemoveService(machine::kServiceName);
    ASSERT_FALSE(machine::ReadService(machine::kServiceName).exists);
  }

  // A service a test left running (a stand-in started by the setup) would hold its program
  // file and outlive the test.
  void TearDown() override { machine::RemoveService(machine::kServiceName); }

  // Starts Install.exe with `arguments` in the payload folder.
  Program& Start(const std::wstring& arguments) {
    return Start(arguments, RequiredEnv(L"VX_PAYLOAD_DIR"));
  }
  // Starts `exe` (Install.exe unless given) with `arguments` in the working folder `folder`.
  Program& Start(const std::wstring& arguments, const std::wstring& folder,
                 const std::wstring& exe = L"") {
    program_ = std::make_unique<Program>(exe.empty() ? RequiredEnv(L"VX_INSTALL_EXE") : exe,
                                         arguments, folder);
    return *program_;
  }
  Program& program() { return *program_; }

  // The program ends by itself within `limit` with exit code `code` (all 32 bits).
  void ExpectExitCode(DWORD code, Millis limit = kWaitLimit) {
    std::optional<DWORD> exit_code = program_->WaitForExit(limit);
    ASSERT_TRUE(exit_code.has_value()) << "the program did not end";
    EXPECT_EQ(*exit_code, code);
  }

  // The folders an installation with the default choices, or with the tests' own folders
  // under C:\Apps, would create, and the program group.
  static std::vector<std::wstring> InstallationFolders() {
    const std::wstring program_files = ProgramFilesFolder();
    return {program_files + L"\\Vexora", program_files + L"\\Vexora Administration", L"C:\\Apps",
            machine::ProgramGroup()};
  }

  // The desktop and startup shortcuts an installation can write.
  static std::vector<std::wstring> LooseShortcuts() {
    const std::wstring desktop = machine::ShellFolder(CSIDL_DESKTOPDIRECTORY);
    const std::wstring startup = machine::ShellFolder(CSIDL_STARTUP);
    return {desktop + L"\\Vexora.lnk", desktop + L"\\Vexora Administration.lnk",
            startup + L"\\Vexora Administration.lnk"};
  }

  static void ExpectNothingInstalled() {
    for (const std::wstring& folder : InstallationFolders())
      EXPECT_FALSE(PathExists(folder)) << Narrow(folder) << " was created";
    for (const std::wstring& shortcut : LooseShortcuts())
      EXPECT_FALSE(PathExists(shortcut)) << Narrow(shortcut) << " was created";
  }

 private:
  std::unique_ptr<Program> program_;
};

}  // namespace vx::e2e
