// Quiet installations on the real machine (under Wine): what each one leaves is read back by
// this process through the file system, the registry, the service control manager and the
// published .lnk layout (machine_reader.h), never through the program's own code.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "held_program.h"
#include "install_exe_test.h"
#include "machine_reader.h"

namespace vx::e2e {
namespace {

namespace m = machine;

// Install.exe runs from the build folder, with the payload folder as its working folder.

const std::wstring kFullInstallation =
    L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -password pw -serverAtBoot "
    L"-adminAtBoot -serverOnDesktop -adminOnDesktop -quiet";

// A quiet installation writes a few dozen files and shortcuts; Wine on a loaded machine is slow.
constexpr uint32_t kShowNormal = 9;     // what the link object stores for a normal window
constexpr uint32_t kShowMinimized = 7;  // SW_SHOWMINNOACTIVE

std::wstring Desktop() {
  return m::ShellFolder(CSIDL_DESKTOPDIRECTORY);
}
std::wstring Startup() {
  return m::ShellFolder(CSIDL_STARTUP);
}
std::wstring Group() {
  return m::ProgramGroup();
}

std::string Bytes(const std::wstring& path) {
  return m::FileBytes(path).value_or("(no file " + Narrow(path) + ")");
}

std::optional<std::wstring> RunValue() {
  std::optional<m::RegistryValue> value = m::MachineString(m::kRunKey, L"Vexora");
  if (!value) return std::nullopt;
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
  return value->text;
}

std::optional<std::wstring> ServiceKeyValue(const wchar_t* name) {
  std::optional<m::RegistryValue> value = m::MachineString(m::kServiceKey, name);
  if (!value) return std::nullopt;
  EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ)) << Narrow(name);
  return value->text;
}

void SetMachineString(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
}

// One shortcut as the installation must leave it. Arguments, hot key and icon number are
// never set, so every shortcut has none.
struct ExpectedShortcut {
  std::wstring file;
  std::wstring target;
  std::wstring working_dir;
  std::wstring description;
  uint32_t show_command;
  std::wstring icon_location;
};

void ExpectShortcuts(const std::vector<ExpectedShortcut>& table) {
  for (const ExpectedShortcut& e : table) {
    SCOPED_TRACE(Narrow(e.file));
    const std::optional<m::Shortcut> s = m::ReadShortcut(e.file);
    ASSERT_TRUE(s.has_value()) << "no shortcut";
    EXPECT_EQ(Narrow(s->target), Narrow(e.target));
    EXPECT_EQ(Narrow(s->working_dir), Narrow(e.working_dir));
    EXPECT_EQ(Narrow(s->description), Narrow(e.description));
    EXPECT_EQ(s->show_command, e.show_command);
    EXPECT_EQ(Narrow(s->icon_location), Narrow(e.icon_location));
    EXPECT_EQ(s->icon_index, 0);
    EXPECT_EQ(s->arguments, L"");
    EXPECT_EQ(s->hot_key, 0);
  }
}

std::vector<std::string> Names(const std::wstring& folder) {
  std::vector<std::string> names;
  for (const std::wstring& name : m::FileNames(folder)) names.push_back(Narrow(name));
  return names;
}

class Installation : public InstallExeTest {
 protected:
  // A quiet installation that must end by itself with exit code 0 and no dialog.
  void InstallQuietly(const std::wstring& arguments) {
    SCOPED_TRACE(Narrow(arguments));
    Start(arguments);
    std::optional<DWORD> code = program().WaitForExit(kInstallLimit);
    ASSERT_TRUE(code.has_value()) << "the installation did not end (a dialog?)";
    ASSERT_EQ(*code, 0u);
  }
};

TEST_F(Installation, FreshFullInstallationLeavesEveryFileShortcutAndTheRunValue) {
  ASSERT_NO_FATAL_FAILURE(InstallQuietly(kFullInstallation));

  // The payload comes from the working folder, which is not the program's own folder: the
  // program files exist only in the payload folder.
  const std::wstring exe = RequiredEnv(L"VX_INSTALL_EXE");
  ASSERT_FALSE(PathExists(exe.substr(0, exe.rfind(L'\\')) + L"\\Vexora.exe"));
  const struct {
    const std::wstring& folder;
    const wchar_t* name;
  } copies[] = {
      {kS, L"Vexora.exe"},           {kS, L"InstallService.bat"},
      {kS, L"UninstallService.bat"}, {kS, L"StartService.bat"},
      {kS, L"StopService.bat"},      {kS, L"Uninstall.exe"},
      {kS, L"LICENSE.htm"},          {kA, L"VexoraAdmin.exe"},
      {kA, L"Uninstall.exe"},        {kA, L"Vexora Suite FAQ (1033).htm"},
      {kA, L"LICENSE.htm"},
  };
  for (const auto& c : copies) {
    SCOPED_TRACE(Narrow(c.folder + c.name));
    const std::optional<std::string> payload = m::FileBytes(Payload(c.name));
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(Bytes(c.folder + c.name), *payload);
  }
  // Only the current language's FAQ.
  EXPECT_FALSE(PathExists(kA + L"Vexora Suite FAQ (1031).htm"));

  EXPECT_EQ(Bytes(kS + L"accounts\\Admin.uac"),
            "Username=Admin\r\nPassword=pw\r\nRealname=I'm not psychic you know...\r\n"
            "[Admin]\r\n");
  EXPECT_EQ(Bytes(kS + L"Settings.ini"),
            "[INI-Version]\r\n1\r\n[Vexora Administration Location]\r\n"
            "\"C:\\Apps\\Vexora Admin\\VexoraAdmin.exe\"\r\n[Vexora GUI Language]\r\n1033\r\n");
  EXPECT_EQ(Bytes(kA + L"Preferences.ini"), "[Language]\r\n1033\r\n");
  EXPECT_EQ(Bytes(Group() + L"\\Vexora Suite Online.url"),
            "[InternetShortcut]\r\nURL=https://www.vexora-suite.org/\r\n");

  const std::wstring g = Group() + L"\\";
  const std::wstring description = L"Administration program for Vexora";
  ExpectShortcuts({
      // The administration block's rows replace the server's.
      {g + L"Uninstall.lnk", kA + L"Uninstall.exe", kA, L"", kShowNormal, L""},
      {g + L"LICENSE.lnk", kA + L"LICENSE.htm", kA, L"", kShowNormal, L""},
      {Desktop() + L"\\Vexora.lnk", kS + L"Vexora.exe", kS, L"", kShowNormal, L""},
      {g + L"Vexora.lnk", kS + L"Vexora.exe", kS, L"", kShowNormal, L""},
      {g + L"Vexora Administration.lnk", kA + L"VexoraAdmin.exe", kA, L"", kShowNormal, L""},
      {g + L"Vexora Suite FAQ.lnk", kA + L"Vexora Suite FAQ (1033).htm", kA, L"", kShowNormal, L""},
      {Startup() + L"\\Vexora Administration.lnk", kA + L"VexoraAdmin.exe", kA, description,
       kShowMinimized, L""},
      {Desktop() + L"\\Vexora Administration.lnk", kA + L"VexoraAdmin.exe", kA, description,
       kShowNormal, L""},
  });
  EXPECT_EQ(Names(Group()), (std::vector<std::string>{
                                "LICENSE.lnk", "Uninstall.lnk", "Vexora Administration.lnk",
                                "Vexora Suite FAQ.lnk", "Vexora Suite Online.url", "Vexora.lnk"}));

  EXPECT_EQ(RunValue(), L"\"C:\\Apps\\Vexora\\Vexora.exe\"");
  EXPECT_FALSE(m::ReadService(m::kServiceName).exists);
}

TEST_F(Installation, ServiceIsRegisteredOnceAndRemovedWhenNoLongerChosen) {
  SetMachineString(m::kRunKey, L"Vexora", L"\"C:\\Old\\Vexora.exe\"");
  const std::wstring with_service =
      L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -systemService -quiet";
  ASSERT_NO_FATAL_FAILURE(InstallQuietly(with_service));

  const std::wstring quoted_program = L"\"C:\\Apps\\Vexora\\Vexora.exe\"";
  const m::Service service = m::ReadService(m::kServiceName);
  ASSERT_TRUE(service.exists);
  EXPECT_EQ(service.display_name, L"Vexora");
  EXPECT_EQ(service.start_type, static_cast<DWORD>(SERVICE_AUTO_START));
  EXPECT_EQ(service.service_type, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(service.error_control, static_cast<DWORD>(SERVICE_ERROR_NORMAL));
  EXPECT_EQ(service.account, L"LocalSystem");
  // The manager's own record, which it keeps until Windows restarts: the key's text.
  EXPECT_EQ(service.binary_path, quoted_program + L" /service");
  EXPECT_EQ(service.state, static_cast<DWORD>(SERVICE_STOPPED));  // the setup does not start it
  EXPECT_EQ(ServiceKeyValue(L"ImagePath"), quoted_program + L" /service");
  EXPECT_EQ(ServiceKeyValue(L"Description"),
            L"A fast, powerful, and free FTP Server with remote administration.");
  EXPECT_EQ(RunValue(), std::nullopt);

  const std::wstring g = Group() + L"\\";
  ExpectShortcuts({
      {g + L"Vexora - Start Service.lnk", kS + L"StartService.bat", kS, L"", kShowNormal,
       kS + L"Vexora.exe"},
      {g + L"Vexora - Stop Service.lnk", kS + L"StopService.bat", kS, L"", kShowNormal,
       kS + L"Vexora.exe"},
      // Written after the service step: the icon is cleared again.
      {g + L"Vexora Administration.lnk", kA + L"VexoraAdmin.exe", kA, L"", kShowNormal, L""},
      {g + L"LICENSE.lnk", kA + L"LICENSE.htm", kA, L"", kShowNormal, L""},
  });
  EXPECT_EQ(Names(Group()),
            (std::vector<std::string>{"LICENSE.lnk", "Uninstall.lnk", "Vexora - Start Service.lnk",
                                      "Vexora - Stop Service.lnk", "Vexora Administration.lnk",
                                      "Vexora Suite FAQ.lnk", "Vexora Suite Online.url"}));

  // Again with the service registered: refused in silence, nothing of it written again.
  for (const wchar_t* name : {L"Vexora - Start Service.lnk", L"Vexora - Stop Service.lnk"})
    ASSERT_TRUE(DeleteFileW((g + name).c_str()));
  ASSERT_NO_FATAL_FAILURE(InstallQuietly(with_service));
  EXPECT_EQ(ServiceKeyValue(L"ImagePath"), quoted_program + L" /service");
  EXPECT_FALSE(PathExists(g + L"Vexora - Start Service.lnk"));
  EXPECT_FALSE(PathExists(g + L"Vexora - Stop Service.lnk"));
  EXPECT_TRUE(m::ReadService(m::kServiceName).exists);

  // Without the service, started at logon instead.
  ASSERT_NO_FATAL_FAILURE(InstallQuietly(L"-server C:\\Apps\\Vexora -serverAtBoot -quiet"));
  EXPECT_TRUE(WaitUntil([] { return !m::ReadService(m::kServiceName).exists; }))
      << "the service is still registered";
  EXPECT_EQ(RunValue(), quoted_program);
  ExpectShortcuts({{g + L"Vexora.lnk", kS + L"Vexora.exe", kS, L"", kShowNormal, L""}});
}

TEST_F(Installation, UpdateKeepsForeignSettingsAndFollowsTheNewChoices) {
  ASSERT_NO_FATAL_FAILURE(InstallQuietly(kFullInstallation));
  // What the suite's programs may have made of their files since.
  WriteBytes(kS + L"Settings.ini",
             "[Server]\r\nPort=2121\r\n[INI-Version]\r\n1\r\n[Vexora Administration Location]\r\n"
             "\"C:\\Apps\\Vexora Admin\\VexoraAdmin.exe\"\r\n[vexora gui language]\r\n1031\n"
             "[Users]\rcount=3");
  const std::string account = "Username=Admin\r\nPassword=changed in the server\r\n";
  WriteBytes(kS + L"accounts\\Admin.uac", account);

  // No password, no start at logon, the administration program elsewhere.
  ASSERT_NO_FATAL_FAILURE(InstallQuietly(
      L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Other Admin\" -adminOnDesktop -quiet"));
  EXPECT_EQ(Bytes(kS + L"Settings.ini"),
            "[Server]\r\nPort=2121\r\n[INI-Version]\r\n1\r\n[Vexora Administration Location]\r\n"
            "\"C:\\Apps\\Vexora Admin\\VexoraAdmin.exe\"\r\n[vexora gui language]\r\n1033\r\n"
            "[Users]\r\ncount=3\r\n");
  EXPECT_EQ(Bytes(kS + L"accounts\\Admin.uac"), account);
  EXPECT_EQ(RunValue(), std::nullopt);
  EXPECT_FALSE(PathExists(Startup() + L"\\Vexora Administration.lnk"));
  EXPECT_EQ(Bytes(L"C:\\Apps\\Other Admin\\Preferences.ini"), "[Language]\r\n1033\r\n");
  const std::wstring other = L"C:\\Apps\\Other Admin\\";
  ExpectShortcuts({
      {Group() + L"\\Vexora Administration.lnk", other + L"VexoraAdmin.exe", other, L"",
       kShowNormal, L""},
      {Desktop() + L"\\Vexora Administration.lnk", other + L"VexoraAdmin.exe", other,
       L"Administration program for Vexora", kShowNormal, L""},
      // Never deleted, though not chosen this time.
      {Desktop() + L"\\Vexora.lnk", kS + L"Vexora.exe", kS, L"", kShowNormal, L""},
  });
  EXPECT_FALSE(m::ReadService(m::kServiceName).exists);

  // A password given again rewrites the account; the server starts at logon again.
  ASSERT_NO_FATAL_FAILURE(
      InstallQuietly(L"-server C:\\Apps\\Vexora -password \"new pw\" -serverAtBoot -quiet"));
  EXPECT_EQ(Bytes(kS + L"accounts\\Admin.uac"),
            "Username=Admin\r\nPassword=new pw\r\nRealname=I'm not psychic you know...\r\n"
            "[Admin]\r\n");
  EXPECT_EQ(RunValue(), L"\"C:\\Apps\\Vexora\\Vexora.exe\"");
}

// The server alone, in a folder of the administrator's, started by nobody: without the Apps &
// Features entry's icon, the group's shortcut is the only trace of where it is, read through the
// shell's link object. -suite updates it there and adds nothing.
TEST_F(Installation, SuiteFindsTheServerThroughTheGroupsShortcut) {
  ASSERT_NO_FATAL_FAILURE(InstallQuietly(L"-server \"C:\\Apps\\FTP Server\" -quiet"));
  const std::wstring server = L"C:\\Apps\\FTP Server\\";
  WriteBytes(server + L"Vexora.exe", "an older server");
  m::DeleteMachineValue(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VexoraSuite",
                        L"DisplayIcon");
  ASSERT_NO_FATAL_FAILURE(InstallQuietly(L"-suite -quiet -suppressDialogs"));
  EXPECT_EQ(Bytes(server + L"Vexora.exe"), Bytes(Payload(L"Vexora.exe")));
  const std::wstring program_files = ProgramFilesFolder();
  for (const std::wstring& folder :
       {program_files + L"\\Vexora", program_files + L"\\Vexora Administration",
        std::wstring(L"C:\\Apps\\Vexora")}) {
    EXPECT_FALSE(PathExists(folder)) << Narrow(folder) << " was created";
  }
  EXPECT_EQ(RunValue(), std::nullopt);
  EXPECT_FALSE(m::ReadService(m::kServiceName).exists);
}

// --- The installation log -------------------------------------------------------------------

std::wstring Lower(std::wstring text) {
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The log's lines, each split into its fields at the tabs.
std::vector<std::vector<std::wstring>> LogLines(const std::wstring& text) {
  std::vector<std::vector<std::wstring>> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(L"\r\n", at);
    if (end == std::wstring::npos) end = text.size();
    std::vector<std::wstring> fields;
    for (size_t from = at;;) {
      const size_t tab = text.find(L'\t', from);
      if (tab == std::wstring::npos || tab > end) {
        fields.push_back(text.substr(from, end - from));
        break;
      }
      fields.push_back(text.substr(from, tab - from));
      from = tab + 1;
    }
    lines.push_back(fields);
    at = end + 2;
  }
  return lines;
}

TEST_F(Installation, TheLogNamesEverythingTheRunLeft) {
  const std::wstring log = TempLogPath(L"vx-full-installation.log");
  ASSERT_NO_FATAL_FAILURE(InstallQuietly(
      kFullInstallation + L" -systemService -password \"Zq9 Secret\" -log \"" + log + L"\""));
  const std::wstring text = LogText(log);
  ASSERT_FALSE(text.empty()) << "no log in UTF-8 with a byte-order mark";
  const std::vector<std::vector<std::wstring>> lines = LogLines(text);

  // What the lines say was done to what, with success.
  std::set<std::wstring> named;
  std::wstring program;  // the line that names the setup program and its version
  for (const std::vector<std::wstring>& line : lines) {
    ASSERT_GE(line.size(), 3u) << Narrow(line[0]);
    EXPECT_TRUE(std::regex_match(line[0], std::wregex(LR"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")))
        << Narrow(line[0]);
    if (line[1] == L"Setup" && line[2].rfind(L"Install.exe ", 0) == 0) program = line[2];
    if (line.size() < 4 || line[3] != L"ok") continue;
    const std::wstring& action = line[1];
    const std::wstring& target = line[2];
    auto before = [&](const wchar_t* separator) {
      return Lower(target.substr(0, target.find(separator)));
    };
    if (action == L"Copy file" || action == L"Move file")
      named.insert(Lower(target.substr(target.find(L" -> ") + 4)));
    else if (action == L"Write shortcut")
      named.insert(before(L" -> "));
    else if (action == L"Replace file")
      named.insert(before(L" with "));
    else if (action == L"Write profile value")
      named.insert(before(L" ["));
    else if (action == L"Write registry value" || action == L"Register service")
      named.insert(before(L" = "));
  }

  // The version is the one of the program's version resource.
  EXPECT_EQ(Narrow(program), "Install.exe 1.0.0.0");

  // Every file the run left, read back from the machine.
  std::vector<std::wstring> left;
  for (const std::wstring& folder : {kServer, kAdmin, Group()})
    for (const m::FolderEntry& entry : m::ListFolder(folder))
      if (!entry.folder) left.push_back(folder + L"\\" + entry.name);
  for (const std::wstring& shortcut : LooseShortcuts())
    if (PathExists(shortcut)) left.push_back(shortcut);
  EXPECT_EQ(left.size(), 23u) << "9 server files, 5 administration files, 7 in the group, 2 links";
  for (const std::wstring& path : left)
    EXPECT_TRUE(named.count(Lower(path))) << Narrow(path) << " is not in the log";
  for (const wchar_t* value : {L"ImagePath", L"Description"}) {
    EXPECT_TRUE(ServiceKeyValue(value).has_value()) << Narrow(value);
    EXPECT_TRUE(
        named.count(Lower(L"HKEY_LOCAL_MACHINE\\" + std::wstring(m::kServiceKey) + L"\\" + value)))
        << Narrow(value) << " is not in the log";
  }
  EXPECT_TRUE(m::ReadService(m::kServiceName).exists);
  EXPECT_TRUE(named.count(L"vexorasvc")) << "the service is not in the log";
  // The service starts the server, not the Run value: its removal is logged.
  EXPECT_FALSE(RunValue().has_value());
  EXPECT_NE(text.find(L"\tDelete registry value\tHKEY_LOCAL_MACHINE\\" + std::wstring(m::kRunKey) +
                      L"\\Vexora\t"),
            std::wstring::npos);

  EXPECT_NE(text.find(L"-password *** "), std::wstring::npos);
  EXPECT_EQ(text.find(L"Zq9"), std::wstring::npos) << "the password is in the log";
  EXPECT_EQ(lines.back()[1], L"End");
  EXPECT_EQ(lines.back()[2], L"exit code 0: installed");
}

TEST_F(Installation, ALogThatCannotBeWrittenStopsNothing) {
  ASSERT_NO_FATAL_FAILURE(
      InstallQuietly(L"-server C:\\Apps\\Vexora -log C:\\NoSuchFolder\\setup.log -quiet"));
  EXPECT_EQ(Bytes(kS + L"Vexora.exe"), Bytes(Payload(L"Vexora.exe")));
  EXPECT_TRUE(PathExists(kS + L"Settings.ini"));
  EXPECT_FALSE(PathExists(L"C:\\NoSuchFolder"));
}

// A log through a folder that is a link (a Unix link the build made, which Wine follows as
// Windows follows a symbolic link; Wine's own CreateSymbolicLink makes nothing) is written
// neither where the link leads nor by its name, and the run goes on; by the folder's own path
// the log is written.
TEST_F(Installation, ALogThroughAFolderThatIsALinkIsNotWritten) {
  const std::wstring link = RequiredEnv(L"VX_FOLDER_LINK");
  const std::wstring target = RequiredEnv(L"VX_FOLDER_LINK_TARGET");
  const std::wstring name = L"vx-linked-" + std::to_wstring(GetCurrentProcessId()) + L".log";
  ASSERT_NO_FATAL_FAILURE(
      InstallQuietly(L"-server C:\\Apps\\Vexora -log \"" + link + L"\\" + name + L"\" -quiet"));
  EXPECT_EQ(Bytes(kS + L"Vexora.exe"), Bytes(Payload(L"Vexora.exe")));
  EXPECT_FALSE(PathExists(target + L"\\" + name)) << "made through the link";

  ASSERT_NO_FATAL_FAILURE(
      InstallQuietly(L"-server C:\\Apps\\Vexora -log \"" + target + L"\\" + name + L"\" -quiet"));
  EXPECT_FALSE(LogText(target + L"\\" + name).empty()) << "no log by the folder's own path";
  DeleteFileW((target + L"\\" + name).c_str());
}

// The password in a file's first line (here UTF-8 with its byte-order mark, with a character
// outside ASCII) gives the account file the same password on the command line gives; the log
// names the file, but holds nothing of what is in it. A file that cannot be read ends an
// unattended run with 1603 before it changes anything.
TEST_F(Installation, APasswordFileGivesTheAccountFileThePasswordOptionGives) {
  const std::wstring password_file = TempLogPath(L"vx-password.txt");
  const std::wstring log = TempLogPath(L"vx-password-file.log");
  Start(L"-server C:\\Apps\\Vexora -passwordFile \"" + password_file +
        L"\" -quiet -suppressDialogs -log \"" + log + L"\"");
  ASSERT_NO_FATAL_FAILURE(ExpectExitCode(1603, kInstallLimit));
  ExpectNothingInstalled();

  WriteBytes(password_file,
             "\xEF\xBB\xBFZq9 S\xC3\xA9"
             "cret\r\nsecond line\r\n");
  ASSERT_NO_FATAL_FAILURE(
      InstallQuietly(L"-server C:\\Apps\\Vexora -password \"Zq9 S\u00E9cret\" -quiet"));
  const std::string by_option = Bytes(kS + L"accounts\\Admin.uac");
  EXPECT_NE(by_option.find("Password=Zq9 S\xE9"
                           "cret\r\n"),
            std::string::npos)
      << by_option;
  ASSERT_TRUE(DeleteFileW((kS + L"accounts\\Admin.uac").c_str()));

  ASSERT_NO_FATAL_FAILURE(InstallQuietly(L"-server C:\\Apps\\Vexora -passwordFile \"" +
                                         password_file + L"\" -quiet -log \"" + log + L"\""));
  EXPECT_EQ(Bytes(kS + L"accounts\\Admin.uac"), by_option);
  EXPECT_EQ(m::FileBytes(password_file), std::string("\xEF\xBB\xBFZq9 S\xC3\xA9"
                                                     "cret\r\nsecond line\r\n"))
      << "the password file was changed";
  const std::wstring text = LogText(log);
  EXPECT_NE(text.find(L"-passwordFile " + password_file), std::wstring::npos) << Narrow(text);
  for (const wchar_t* secret : {L"Zq9", L"cret", L"second line"})
    EXPECT_EQ(text.find(secret), std::wstring::npos) << Narrow(secret) << " is in the log";
  EXPECT_NE(text.find(L"Cannot read the password file"), std::wstring::npos)
      << "the first run's error is not in the log";
  DeleteFileW(password_file.c_str());
}

// --- A server program in use -----------------------------------------------------------------

class RunningServer : public Installation {
 protected:
  // Installs the server, marks its program file as the old copy and keeps it in use.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Installation::SetUp());
    ASSERT_NO_FATAL_FAILURE(InstallQuietly(L"-server C:\\Apps\\Vexora -quiet"));
    HANDLE file = CreateFileW(program_file_.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SYSTEMTIME old_time{2001, 1, 1, 1, 12, 0, 0, 0};
    FILETIME old{};
    SystemTimeToFileTime(&old_time, &old);
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
    CloseHandle(file);
    old_write_time_ = *m::FileWriteTime(program_file_);
    // Files the next run would write only after the program is replaced.
    ASSERT_TRUE(DeleteFileW((kS + L"Settings.ini").c_str()));
    ASSERT_TRUE(DeleteFileW((kS + L"InstallService.bat").c_str()));
    server_ = std::make_unique<HeldProgram>(program_file_);
    ASSERT_FALSE(DeleteFileW(program_file_.c_str())) << "the running program does not hold "
                                                        "its file";
  }

  Window WaitForQuestion() {
    Window dialog = program().WaitForWindow(L"MessageDialog", kInstallLimit);
    EXPECT_EQ(dialog.Text(), L"Warning");
    EXPECT_EQ(dialog.Child(L"Message").Text(),
              L"Vexora seems to be running, please close it to continue installation.");
    return dialog;
  }

  const std::wstring program_file_ = kS + L"Vexora.exe";
  uint64_t old_write_time_ = 0;
  std::unique_ptr<HeldProgram> server_;
};

TEST_F(RunningServer, RetryAsksAgainAndYesEndsTheProgramAndReplacesIt) {
  Start(L"-server C:\\Apps\\Vexora -quiet");
  Window dialog = WaitForQuestion();
  dialog.Child(L"Retry").Click();
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog.handle()); }));
  dialog = WaitForQuestion();  // the file is still held: the same question again
  EXPECT_TRUE(server_->Running());
  EXPECT_FALSE(PathExists(kS + L"Settings.ini"));

  dialog.Child(L"Yes").Click();
  ExpectExitCode(0, kInstallLimit);
  EXPECT_EQ(server_->WaitForEnd(Millis(0)), std::optional<DWORD>(0)) << "not terminated";
  // The payload's copy, with the payload's time: replaced, not left.
  EXPECT_EQ(Bytes(program_file_), Bytes(Payload(L"Vexora.exe")));
  EXPECT_EQ(m::FileWriteTime(program_file_), m::FileWriteTime(Payload(L"Vexora.exe")));
  EXPECT_NE(m::FileWriteTime(program_file_), old_write_time_);
  EXPECT_TRUE(PathExists(kS + L"Settings.ini"));
  EXPECT_TRUE(PathExists(kS + L"InstallService.bat"));
}

TEST_F(RunningServer, AbortEndsTheSetupAtOnceAsCancelledByTheUser) {
  Start(L"-server C:\\Apps\\Vexora -quiet");
  WaitForQuestion().Child(L"Abort").Click();
  ExpectExitCode(1602, kInstallLimit);
  EXPECT_TRUE(server_->Running());
  EXPECT_EQ(m::FileWriteTime(program_file_), old_write_time_);
  // Nothing after the question: no copies, no settings.
  EXPECT_FALSE(PathExists(kS + L"InstallService.bat"));
  EXPECT_FALSE(PathExists(kS + L"Settings.ini"));
}

TEST_F(RunningServer, SuppressedDialogsEndTheProgramAndReplaceItUnasked) {
  const std::wstring log = TempLogPath(L"vx-running-server.log");
  Start(L"-server C:\\Apps\\Vexora -suppressDialogs -log \"" + log + L"\" -quiet");
  // Nobody answers: the question is not asked.
  ExpectExitCode(0, kInstallLimit);
  EXPECT_EQ(server_->WaitForEnd(Millis(0)), std::optional<DWORD>(0)) << "not terminated";
  EXPECT_EQ(Bytes(program_file_), Bytes(Payload(L"Vexora.exe")));
  EXPECT_TRUE(PathExists(kS + L"Settings.ini"));
  const std::wstring text = LogText(log);
  size_t at = 0;
  for (const std::wstring& step : std::vector<std::wstring>{
           L"\tQuestion\tVexora seems to be running, please close it to continue installation.\r\n",
           std::wstring(L"\tAnswer\tYes (unattended run)\r\n"),
           L"\tEnd process\t" + program_file_ + L"\tok\r\n",
           L"\tCopy file\t" + Payload(L"Vexora.exe") + L" -> " + program_file_ + L"\tok\r\n",
           std::wstring(L"\tEnd\texit code 0: installed\r\n")}) {
    at = text.find(step, at);
    ASSERT_NE(at, std::wstring::npos) << "not in its place: " << Narrow(step) << "\n"
                                      << Narrow(text);
  }
}

// --- A German user --------------------------------------------------------------------------

using GermanUserInstallation = RunningServer;

// Runs as a German user (see CMakeLists.txt): the run writes and shows the German texts.
TEST_F(GermanUserInstallation, GermanTextsInFilesShortcutsAndTheQuestion) {
  Start(L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -adminAtBoot -quiet");
  Window dialog = program().WaitForWindow(L"MessageDialog", kInstallLimit);
  EXPECT_EQ(dialog.Text(), L"Warnung");
  EXPECT_EQ(dialog.Child(L"Message").Text(),
            L"Vexora wird anscheinend ausgeführt. Bitte schließen Sie das Programm, um die "
            L"Installation fortzusetzen.");
  dialog.Child(L"Yes").Click();
  ExpectExitCode(0, kInstallLimit);

  EXPECT_EQ(Bytes(kS + L"Settings.ini"),
            "[INI-Version]\r\n1\r\n[Vexora Administration Location]\r\n"
            "\"C:\\Apps\\Vexora Admin\\VexoraAdmin.exe\"\r\n[Vexora GUI Language]\r\n1031\r\n");
  EXPECT_EQ(Bytes(kA + L"Preferences.ini"), "[Language]\r\n1031\r\n");
  EXPECT_EQ(Bytes(kA + L"Vexora Suite FAQ (1031).htm"),
            Bytes(Payload(L"Vexora Suite FAQ (1031).htm")));
  EXPECT_FALSE(PathExists(kA + L"Vexora Suite FAQ (1033).htm"));
  ExpectShortcuts({
      {Group() + L"\\Vexora Suite FAQ.lnk", kA + L"Vexora Suite FAQ (1031).htm", kA, L"",
       kShowNormal, L""},
      {Startup() + L"\\Vexora Administration.lnk", kA + L"VexoraAdmin.exe", kA,
       L"Administrationsprogramm für Vexora", kShowMinimized, L""},
  });
}

}  // namespace
}  // namespace vx::e2e
