// The suite's entry in Apps & Features, as Windows' own list of installed programs shows it:
// read back by Wine's uninstaller (a client of the Uninstall key we did not write) and by the
// registry reader.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>

#include "install_exe_test.h"
#include "machine_reader.h"

namespace vx::e2e {
namespace {

namespace m = machine;

const std::wstring kEntry = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VexoraSuite";

// What `command_line` writes to its standard output, once it has ended (bounded).
std::string Output(std::wstring command_line) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  static int calls = 0;
  const std::wstring file = std::wstring(temp) + L"vx-output-" + std::to_wstring(++calls) + L".txt";
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE out = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) throw DriverError("cannot make " + Narrow(file));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &info);
  CloseHandle(out);
  if (!started) throw DriverError("cannot start " + Narrow(command_line));
  WaitForSingleObject(info.hProcess, 60000);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return m::FileBytes(file).value_or("");
}

using AppsAndFeatures = InstallExeTest;

TEST_F(AppsAndFeatures, ListsTheSuiteWithTheGroupsUninstaller) {
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEntry.c_str());
  ASSERT_EQ(Output(L"uninstaller.exe --list").find("VexoraSuite|||"), std::string::npos);

  Start(L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -quiet");
  ExpectExitCode(0, kInstallLimit);
  // Windows' list of installed programs names the entry by its key and its display name.
  const std::string list = Output(L"uninstaller.exe --list");
  EXPECT_NE(list.find("VexoraSuite|||Vexora Suite"), std::string::npos) << list;

  auto text = [&](const wchar_t* name) {
    const std::optional<m::RegistryValue> value = m::MachineString(kEntry, name);
    return value ? value->text : L"(none)";
  };
  EXPECT_EQ(text(L"DisplayName"), L"Vexora Suite");
  EXPECT_EQ(text(L"DisplayVersion"), L"1.0.0.0");
  EXPECT_EQ(text(L"Publisher"), L"Vexora");
  EXPECT_EQ(text(L"InstallLocation"), kAdmin);
  EXPECT_EQ(text(L"UninstallString"), L"\"" + kA + L"Uninstall.exe\"");
  EXPECT_EQ(text(L"DisplayIcon"), kA + L"VexoraAdmin.exe");
  EXPECT_EQ(text(L"URLInfoAbout"), L"https://www.vexora-suite.org/");
  // The uninstaller named is the one the program group's shortcut starts.
  EXPECT_EQ(m::ReadShortcut(m::ProgramGroup() + L"\\Uninstall.lnk")->target, kA + L"Uninstall.exe");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEntry.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  for (const wchar_t* name : {L"NoModify", L"NoRepair", L"EstimatedSize"}) {
    DWORD type = 0, data = 0, size = sizeof data;
    EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size),
              ERROR_SUCCESS)
        << Narrow(name);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << Narrow(name);
    EXPECT_GE(data, 1u) << Narrow(name);
  }
  RegCloseKey(key);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEntry.c_str());
}

}  // namespace
}  // namespace vx::e2e
