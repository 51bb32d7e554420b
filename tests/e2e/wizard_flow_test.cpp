// The wizard from its first page to its end, driven through the real window as a user drives
// it: Next and Back, the tabs and their guard with its messages, the folder browser buttons,
// the installation that the last Next starts (read back by the test's own code and compared
// with the same choices installed quietly), what Finish starts, and the licence link.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "folder_dialog.h"
#include "install_exe_test.h"
#include "machine_reader.h"

namespace vx::e2e {
namespace {

namespace m = machine;

// An installation in the wizard writes a few dozen files and shortcuts; Wine on a loaded
// machine is slow.

bool SameText(const std::wstring& a, const std::wstring& b) {
  return _wcsicmp(a.c_str(), b.c_str()) == 0;
}

// ---- Reading an installation back -----------------------------------------------------------

// What an installation left, one entry per thing: file contents byte for byte, shortcuts by
// their properties (a .lnk file also holds times of its target, which differ between any two
// installations), registry values and the service.
using Snapshot = std::map<std::string, std::string>;

std::string Describe(const m::Shortcut& s) {
  return "target=" + Narrow(s.target) + " dir=" + Narrow(s.working_dir) +
         " description=" + Narrow(s.description) + " arguments=" + Narrow(s.arguments) +
         " icon=" + Narrow(s.icon_location) + "," + std::to_string(s.icon_index) +
         " show=" + std::to_string(s.show_command) + " hotkey=" + std::to_string(s.hot_key);
}

void AddShortcut(Snapshot& snapshot, const std::string& key, const std::wstring& path) {
  std::optional<m::Shortcut> shortcut = m::ReadShortcut(path);
  if (shortcut) snapshot[key] = Describe(*shortcut);
}

void AddFolder(Snapshot& snapshot, const std::string& label, const std::wstring& folder) {
  for (const m::FolderEntry& entry : m::ListFolder(folder)) {
    const std::string key = label + "\\" + Narrow(entry.name);
    const std::wstring path = folder + L"\\" + entry.name;
    if (entry.folder)
      snapshot[key] = "(folder)";
    else if (entry.name.size() > 4 && SameText(entry.name.substr(entry.name.size() - 4), L".lnk"))
      AddShortcut(snapshot, key, path);
    else
      snapshot[key] = m::FileBytes(path).value_or("(gone)");
  }
}

void AddValue(Snapshot& snapshot, const std::wstring& key, const wchar_t* name) {
  std::optional<m::RegistryValue> value = m::MachineString(key, name);
  if (value)
    snapshot["HKLM\\" + Narrow(key) + "\\" + Narrow(name)] =
        std::to_string(value->type) + ":" + Narrow(value->text);
}

Snapshot ReadInstallation(const std::wstring& server, const std::wstring& admin) {
  Snapshot snapshot;
  AddFolder(snapshot, "server", server);
  AddFolder(snapshot, "admin", admin);
  AddFolder(snapshot, "group", m::ProgramGroup());
  const std::wstring desktop = m::ShellFolder(CSIDL_DESKTOPDIRECTORY);
  const std::wstring startup = m::ShellFolder(CSIDL_STARTUP);
  AddShortcut(snapshot, "desktop\\Vexora.lnk", desktop + L"\\Vexora.lnk");
  AddShortcut(snapshot, "desktop\\Vexora Administration.lnk",
              desktop + L"\\Vexora Administration.lnk");
  AddShortcut(snapshot, "startup\\Vexora Administration.lnk",
              startup + L"\\Vexora Administration.lnk");
  AddValue(snapshot, m::kRunKey, L"Vexora");
  AddValue(snapshot, m::kServiceKey, L"ImagePath");
  AddValue(snapshot, m::kServiceKey, L"Description");
  const m::Service service = m::ReadService(m::kServiceName);
  if (service.exists)
    snapshot["service"] = std::string(m::ServiceStateName(service.state)) + " " +
                          m::StartTypeName(service.start_type) + " " + Narrow(service.binary_path);
  return snapshot;
}

std::string Shorten(const std::string& text) {
  return text.size() <= 160
             ? text
             : text.substr(0, 160) + "... (" + std::to_string(text.size()) + " bytes)";
}

void ExpectSameInstallation(const Snapshot& wizard, const Snapshot& quiet) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : wizard) keys.push_back(key);
  for (const auto& [key, value] : quiet)
    if (!wizard.count(key)) keys.push_back(key);
  for (const std::string& key : keys) {
    auto w = wizard.find(key);
    auto q = quiet.find(key);
    if (w == wizard.end())
      ADD_FAILURE() << key << " only after the quiet installation: " << Shorten(q->second);
    else if (q == quiet.end())
      ADD_FAILURE() << key << " only after the wizard: " << Shorten(w->second);
    else if (w->second != q->second)
      ADD_FAILURE() << key << " differs\n  wizard: " << Shorten(w->second)
                    << "\n  quiet:  " << Shorten(q->second);
  }
}

// ---- Launch records ---------------------------------------------------------------------------

// One start of launch_recorder.exe, as it wrote it into launches.txt beside itself.
struct Launch {
  std::string mode;  // "program" or "service"
  std::wstring program;
  std::wstring folder;
  std::wstring command_line;
  unsigned long long time = 0;
};

std::vector<Launch> Launches(const std::wstring& folder) {
  std::vector<Launch> launches;
  std::istringstream lines(m::FileBytes(folder + L"\\launches.txt").value_or(""));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '|');) fields.push_back(field);
    if (fields.size() != 5) {
      ADD_FAILURE() << "a broken launch record: " << line;
      continue;
    }
    launches.push_back(
        {fields[0], Widen(fields[1]), Widen(fields[2]), Widen(fields[3]), std::stoull(fields[4])});
  }
  return launches;
}

// The arguments of a command line after the program's name (quoted or not), blanks trimmed.
std::wstring Arguments(const std::wstring& command_line) {
  size_t at = 0;
  if (!command_line.empty() && command_line[0] == L'"')
    at = command_line.find(L'"', 1) + 1;
  else
    at = command_line.find(L' ');
  if (at == std::wstring::npos || at == 0 || at > command_line.size()) return {};
  std::wstring rest = command_line.substr(at);
  rest.erase(0, rest.find_first_not_of(L' '));
  rest.erase(rest.find_last_not_of(L' ') + 1);
  return rest;
}

std::wstring WithoutFinalBackslash(std::wstring path) {
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// A folder of the test's own under the temporary folder, removed at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    path_ = WithoutFinalBackslash(temp) + L"\\" + name + std::to_wstring(GetCurrentProcessId());
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (!CreateDirectoryW(path_.c_str(), nullptr))
      throw DriverError("cannot create " + Narrow(path_));
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

void CopyOrThrow(const std::wstring& from, const std::wstring& to) {
  if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
    throw DriverError("cannot copy " + Narrow(from) + " to " + Narrow(to));
}

std::wstring Recorder() {
  return RequiredEnv(L"VX_HOSTS_DIR") + L"\\launch_recorder.exe";
}

// ---- The fixture --------------------------------------------------------------------------------

class WizardFlow : public InstallExeTest {
 protected:
  Window StartWizard(const std::wstring& folder = L"", const std::wstring& exe = L"") {
    Program& program = folder.empty() ? Start(L"") : Start(L"", folder, exe);
    return program.WaitForWindow(L"Main");
  }

  // Shows the page `index` is the one shown: its tab selected, its sheet alone visible.
  static void ExpectPage(const Window& form, int index) {
    Window page = form.Child(L"InstallStep" + std::to_wstring(index + 1));
    ASSERT_TRUE(WaitUntil([&] { return page.Shown(); })) << "page " << index + 1 << " not shown";
    EXPECT_EQ(form.Child(L"PageControl").SelectedTab(), index);
    for (int other = 0; other < 3; ++other) {
      if (other == index) continue;
      EXPECT_FALSE(form.Child(L"InstallStep" + std::to_wstring(other + 1)).Shown())
          << "page " << other + 1 << " shown as well";
    }
  }

  // Presses Next and expects page `index`.
  static void NextTo(const Window& form, int index) {
    form.Child(L"Next").Click();
    ExpectPage(form, index);
  }

  // Presses Next on the last page and waits for the end of the installation run.
  void NextInstalls(const Window& form) {
    form.Child(L"Next").PostClick();
    // The run's last step shows Finish and then the box beside it.
    Window finish = form.Child(L"Finish");
    Window run = form.Child(L"cbRun");
    ASSERT_TRUE(WaitUntil([&] { return finish.Shown() && run.Shown(); }, kInstallLimit))
        << "the installation run did not end with Finish";
  }

  // The progress panel after a completed run: the pages and the bottom panel gone, the bar
  // full, the completion text, Finish focused and cbRun offered.
  static void ExpectCompletedRun(const Window& form) {
    EXPECT_TRUE(form.Child(L"InstallStep4").Shown());
    EXPECT_FALSE(form.Child(L"PageControl").Shown());
    EXPECT_FALSE(form.Child(L"BottomPanel").Shown());
    EXPECT_FALSE(form.Child(L"Next").Shown());
    EXPECT_EQ(form.Child(L"Label6").Text(), L"Vexora Suite has been installed");
    EXPECT_EQ(SendMessageW(form.Child(L"ProgressBar").handle(), PBM_GETPOS, 0, 0), 100);
    EXPECT_TRUE(form.Child(L"Finish").Shown());
    EXPECT_TRUE(form.Child(L"Finish").Focused());
    EXPECT_TRUE(form.Child(L"cbRun").Shown());
    EXPECT_TRUE(form.Child(L"cbRun").Checked());
  }
};

// ---- A whole installation by clicks
// --------------------------------------------------------------

TEST_F(WizardFlow, ClickedInstallationLeavesWhatTheQuietOneLeaves) {
  const std::wstring server = ProgramFilesFolder() + L"\\Vexora";
  const std::wstring admin = ProgramFilesFolder() + L"\\Vexora Administration";

  Window form = StartWizard();
  ExpectPage(form, 0);
  NextTo(form, 1);
  EXPECT_TRUE(form.Child(L"Back").Enabled());
  EXPECT_TRUE(form.Child(L"cbInstallServer").Focused());
  NextTo(form, 2);
  EXPECT_TRUE(form.Child(L"cbCreateAdmin").Checked());  // nothing installed before
  EXPECT_TRUE(form.Child(L"AdminPassword1").Focused());
  form.Child(L"AdminPassword1").Type(L"pw");
  form.Child(L"AdminPassword2").Type(L"pw");
  ASSERT_NO_FATAL_FAILURE(NextInstalls(form));
  ExpectCompletedRun(form);
  form.PostClose();  // after the run: ends without starting anything
  ExpectExitCode(0);
  Snapshot by_clicks = ReadInstallation(server, admin);
  // Not two empty read-backs: the programs and the account are there.
  EXPECT_TRUE(by_clicks.count("server\\Vexora.exe"));
  EXPECT_TRUE(by_clicks.count("admin\\VexoraAdmin.exe"));
  EXPECT_NE(by_clicks["server\\accounts\\Admin.uac"].find("Password=pw\r\n"), std::string::npos);
  // The defaults' shortcuts and start-up entry: both ways read the same choices, so what the
  // defaults mean is checked here and not only compared.
  for (const char* key : {"desktop\\Vexora.lnk", "desktop\\Vexora Administration.lnk",
                          "startup\\Vexora Administration.lnk",
                          "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\Vexora"})
    EXPECT_TRUE(by_clicks.count(key)) << key;

  ASSERT_NO_FATAL_FAILURE(InstallExeTest::SetUp());
  Start(L"-server \"" + server + L"\" -serverAtBoot -serverOnDesktop -admin \"" + admin +
        L"\" -adminAtBoot -adminOnDesktop -password pw -quiet");
  ExpectExitCode(0, kInstallLimit);
  ExpectSameInstallation(by_clicks, ReadInstallation(server, admin));
}

TEST_F(WizardFlow, WithoutEitherProgramNextOnTheComponentsPageInstalls) {
  Window form = StartWizard();
  NextTo(form, 1);
  form.Child(L"cbInstallServer").Click();
  form.Child(L"cbInstallAdministration").Click();
  ASSERT_NO_FATAL_FAILURE(NextInstalls(form));
  ExpectCompletedRun(form);
  form.PostClose();
  ExpectExitCode(0);
  // Only the program group.
  EXPECT_TRUE(PathExists(m::ProgramGroup()));
  EXPECT_EQ(m::ListFolder(m::ProgramGroup()).size(), 0u);
  EXPECT_FALSE(PathExists(ProgramFilesFolder() + L"\\Vexora"));
  EXPECT_FALSE(PathExists(ProgramFilesFolder() + L"\\Vexora Administration"));
}

TEST_F(WizardFlow, BackReturnsThroughThePages) {
  Window form = StartWizard();
  NextTo(form, 1);
  NextTo(form, 2);
  form.Child(L"Back").Click();
  ExpectPage(form, 1);
  EXPECT_TRUE(form.Child(L"Back").Enabled());
  form.Child(L"Back").Click();
  ExpectPage(form, 0);
  EXPECT_FALSE(form.Child(L"Back").Enabled());
  // The tabs go anywhere while Next is enabled, also over a page.
  form.Child(L"PageControl").ClickTab(L"Step 3: Security");
  ExpectPage(form, 2);
  EXPECT_TRUE(form.Child(L"Back").Enabled());
  form.PostClose();
  ExpectExitCode(0);
  ExpectNothingInstalled();
}

// ---- The tab guard ----------------------------------------------------------------------------

struct GuardCase {
  const char* label;
  int language;  // index in cbLanguage to pick first, or -1
  int page;      // where the user is
  const wchar_t* edit;
  const wchar_t* typed;
  const wchar_t* tab;  // the tab clicked
  const wchar_t* title;
  const wchar_t* message;
};

void PrintTo(const GuardCase& c, std::ostream* os) {
  *os << c.label;
}

class WizardTabGuard : public WizardFlow, public testing::WithParamInterface<GuardCase> {};

TEST_P(WizardTabGuard, RefusesTheTabWithTheMessageOfThePage) {
  const GuardCase& c = GetParam();
  Window form = StartWizard();
  if (c.language >= 0) form.Child(L"cbLanguage").Pick(c.language);
  for (int page = 1; page <= c.page; ++page) NextTo(form, page);
  form.Child(c.edit).Type(c.typed);
  ASSERT_FALSE(form.Child(L"Next").Enabled());
  // Differing passwords hold the user on the security page either way.
  EXPECT_EQ(form.Child(L"Back").Enabled(), c.page != 2);

  form.Child(L"PageControl").ClickTab(c.tab);
  Window dialog = program().WaitForWindow(L"MessageDialog");
  EXPECT_EQ(dialog.Text(), c.title);
  EXPECT_EQ(dialog.Child(L"Message").Text(), c.message);
  dialog.Child(L"OK").Click();
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog.handle()); }));
  ExpectPage(form, c.page);

  form.PostClose();
  ExpectExitCode(0);
  ExpectNothingInstalled();
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WizardTabGuard,
    testing::Values(GuardCase{"relative server folder, forwards", -1, 1, L"LocationServer",
                              L"Vexora", L"Step 3: Security", L"Error",
                              L"You must specify a correct path."},
                    // The message is looked up when it is shown: in the language picked since.
                    GuardCase{"German, relative server folder, forwards", 6, 1, L"LocationServer",
                              L"Vexora", L"Schritt 3: Sicherheit", L"Fehler",
                              L"Sie m\u00fcssen einen g\u00fcltigen Pfad angeben."},
                    GuardCase{"German, administration folder, backwards", 6, 1,
                              L"LocationAdministration", L"D:/Vexora", L"Schritt 1: Informationen",
                              L"Fehler", L"Sie m\u00fcssen einen g\u00fcltigen Pfad angeben."},
                    GuardCase{"differing passwords", -1, 2, L"AdminPassword1", L"secret",
                              L"Step 2: Components", L"Error", L"Passwords not identical."}));

TEST_F(WizardFlow, ATabFromTheInformationPagePastABadFolderLandsOnTheComponentsPage) {
  Window form = StartWizard();
  NextTo(form, 1);
  form.Child(L"LocationServer").Type(L"Vexora");
  form.Child(L"Back").Click();
  ExpectPage(form, 0);
  ASSERT_TRUE(form.Child(L"Next").Enabled());  // the information page has nothing to check

  form.Child(L"PageControl").ClickTab(L"Step 3: Security");
  Window dialog = program().WaitForWindow(L"MessageDialog");
  EXPECT_EQ(dialog.Child(L"Message").Text(), L"You must specify a correct path.");
  dialog.Child(L"OK").Click();
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog.handle()); }));
  ExpectPage(form, 1);
  EXPECT_FALSE(form.Child(L"Next").Enabled());
  EXPECT_TRUE(form.Child(L"Back").Enabled());

  form.PostClose();
  ExpectExitCode(0);
  ExpectNothingInstalled();
}

// ---- The folder browser buttons -----------------------------------------------------------------

// A drive D: for the test, standing for a folder of the test's own that holds "Apps". Wine
// looks files up through the links in the prefix's dosdevices folder, so the drive gets one
// there, made by a Unix program (Wine starts those like any other); the shell lists the drives
// of the object namespace, so it gets a definition there too.
class DriveD {
 public:
  DriveD() : target_(L"VxDriveD") {
    if (!CreateDirectoryW((target_.path() + L"\\Apps").c_str(), nullptr))
      throw DriverError("cannot create the folder for drive D:");
    link_ = RequiredEnv(L"WINEPREFIX") + L"/dosdevices/d:";
    // A definition left by a test that ended early would take the place of the link.
    DefineDosDeviceW(DDD_REMOVE_DEFINITION, L"D:", nullptr);
    if (PathExists(L"D:\\")) throw DriverError("this machine has a drive D: already");
    try {
      Unix(L"ln -s '" + UnixPath(target_.path()) + L"' '" + link_ + L"'");
      if (!WaitUntil([] { return PathExists(L"D:\\Apps"); }))
        throw DriverError("drive D: did not appear");
      if (!DefineDosDeviceW(0, L"D:", target_.path().c_str()))
        throw DriverError("cannot define drive D: (error " + std::to_string(GetLastError()) + ")");
    } catch (...) {
      Remove();
      throw;
    }
  }
  ~DriveD() { Remove(); }
  DriveD(const DriveD&) = delete;
  DriveD& operator=(const DriveD&) = delete;

 private:
  void Remove() {
    DefineDosDeviceW(DDD_REMOVE_DEFINITION, L"D:", nullptr);
    Unix(L"rm -f '" + link_ + L"'");
  }
  static std::wstring UnixPath(const std::wstring& windows_path) {
    using Fn = char*(__cdecl*)(const wchar_t*);
    auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix_path = fn ? fn(windows_path.c_str()) : nullptr;
    if (!unix_path) throw DriverError("no Unix path for " + Narrow(windows_path));
    std::wstring path = Widen(unix_path);
    HeapFree(GetProcessHeap(), 0, unix_path);
    return path;
  }
  // Runs `command` with the Unix shell; paths in it are quoted with single quotes.
  static void Unix(const std::wstring& command) {
    std::wstring line = L"/bin/sh -c \"" + command + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
      throw DriverError("cannot run " + Narrow(line) + " (error " + std::to_string(GetLastError()) +
                        ")");
    WaitForSingleObject(info.hProcess, 10000);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
  }

  ScratchFolder target_;
  std::wstring link_;
};

TEST_F(WizardFlow, BrowseButtonsPutTheChosenFolderWithTheProgramsNameAndACancelKeepsTheText) {
  DriveD drive;
  Window form = StartWizard();
  NextTo(form, 1);
  struct Round {
    const wchar_t* button;
    const wchar_t* edit;
    const wchar_t* typed;   // before the browser
    const wchar_t* chosen;  // nullptr: cancel
    const wchar_t* result;
    const wchar_t* title;
  } rounds[] = {
      {L"LocationBrowseServer", L"LocationServer", L"Vexora", L"D:\\Apps", L"D:\\Apps\\Vexora",
       L"Select where to install Vexora.\r\n\r\nThe subdirectory \"Vexora\" will be created "
       L"automatically."},
      {L"LocationBrowseAdministration", L"LocationAdministration", L"C:\\Somewhere", nullptr,
       L"C:\\Somewhere",
       L"Select where to install Vexora Administration.\r\n\r\nThe subdirectory \"Vexora "
       L"Administration\" will be created automatically."},
      // A drive's root already ends in a backslash.
      {L"LocationBrowseAdministration", L"LocationAdministration", L"x", L"D:\\",
       L"D:\\Vexora Administration", nullptr},
  };
  for (const Round& r : rounds) {
    SCOPED_TRACE(Narrow(r.button) + " " + Narrow(r.chosen ? r.chosen : L"(cancel)"));
    form.Child(r.edit).Type(r.typed);
    form.Child(r.button).PostClick();
    Window dialog = WaitForFolderDialog(program());
    if (r.title) {
      EXPECT_EQ(FolderDialogItem(dialog, kFolderTitleId).Text(), r.title);
    }
    if (r.chosen) SelectFolder(dialog, L"D:\\", r.chosen);
    FolderDialogItem(dialog, r.chosen ? IDOK : IDCANCEL).Click();
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog.handle()); }));
    Window edit = form.Child(r.edit);
    ASSERT_TRUE(WaitUntil([&] { return edit.Text() == r.result; })) << Narrow(edit.Text());
    EXPECT_TRUE(form.Child(L"Next").Enabled());
    EXPECT_TRUE(WaitUntil([&] { return form.Child(L"Next").Focused(); }));
    EXPECT_TRUE(form.Child(L"cbInstallServer").Checked());
    EXPECT_TRUE(form.Child(L"cbInstallAdministration").Checked());
  }
  form.PostClose();
  ExpectExitCode(0);
}

// ---- Finish ----------------------------------------------------------------------------------

struct FinishCase {
  const char* label;
  bool service;
  bool run;
};

void PrintTo(const FinishCase& c, std::ostream* os) {
  *os << c.label;
}

class WizardFinish : public WizardFlow, public testing::WithParamInterface<FinishCase> {};

// The suite's two programs are launch recorders here: a payload folder of the test's own.
TEST_P(WizardFinish, StartsWhatWasInstalledFromItsFolderAndEnds) {
  const FinishCase& c = GetParam();
  ScratchFolder payload(L"VxLaunchPayload");
  const std::wstring source = RequiredEnv(L"VX_PAYLOAD_DIR");
  for (const std::wstring& name : m::FileNames(source))
    CopyOrThrow(source + L"\\" + name, payload.path() + L"\\" + name);
  CopyOrThrow(Recorder(), payload.path() + L"\\Vexora.exe");
  CopyOrThrow(Recorder(), payload.path() + L"\\VexoraAdmin.exe");

  Window form = StartWizard(payload.path());
  NextTo(form, 1);
  // Typed without a final backslash: the working folder gets one.
  form.Child(L"LocationServer").Type(kServer);
  form.Child(L"LocationAdministration").Type(kAdmin);
  if (c.service) form.Child(L"cbSystemService").Click();
  NextTo(form, 2);
  ASSERT_NO_FATAL_FAILURE(NextInstalls(form));
  if (!c.run) form.Child(L"cbRun").Click();
  EXPECT_TRUE(Launches(kServer).empty());  // the run starts nothing itself
  form.Child(L"Finish").PostClick();
  ExpectExitCode(0, kInstallLimit);

  const m::Service service = m::ReadService(m::kServiceName);
  EXPECT_EQ(service.exists, c.service);
  if (!c.run) {
    // Anything started would have recorded itself by now.
    Sleep(2000);
    EXPECT_TRUE(Launches(kServer).empty());
    EXPECT_TRUE(Launches(kAdmin).empty());
    if (c.service) {
      EXPECT_EQ(service.state, static_cast<DWORD>(SERVICE_STOPPED));
    }
    return;
  }

  ASSERT_TRUE(WaitUntil([] { return Launches(kAdmin).size() == 1; }))
      << "VexoraAdmin.exe was not started";
  const Launch admin = Launches(kAdmin)[0];
  EXPECT_EQ(admin.mode, "program");
  EXPECT_TRUE(SameText(admin.program, kAdmin + L"\\VexoraAdmin.exe")) << Narrow(admin.program);
  EXPECT_TRUE(SameText(WithoutFinalBackslash(admin.folder), kAdmin)) << Narrow(admin.folder);
  EXPECT_EQ(Arguments(admin.command_line), L"") << Narrow(admin.command_line);

  ASSERT_TRUE(WaitUntil([] { return !Launches(kServer).empty(); })) << "the server was not started";
  const std::vector<Launch> server = Launches(kServer);
  ASSERT_EQ(server.size(), 1u) << "the server was started twice";
  EXPECT_TRUE(SameText(server[0].program, kServer + L"\\Vexora.exe")) << Narrow(server[0].program);
  if (c.service) {
    EXPECT_EQ(server[0].mode, "service");
    EXPECT_EQ(Arguments(server[0].command_line), L"/service") << Narrow(server[0].command_line);
    EXPECT_EQ(service.state, static_cast<DWORD>(SERVICE_RUNNING))
        << m::ServiceStateName(service.state);
    // Started and running before the administration program was started.
    EXPECT_LT(server[0].time, admin.time);
  } else {
    EXPECT_EQ(server[0].mode, "program");
    EXPECT_TRUE(SameText(WithoutFinalBackslash(server[0].folder), kServer))
        << Narrow(server[0].folder);
    EXPECT_EQ(Arguments(server[0].command_line), L"") << Narrow(server[0].command_line);
  }
}

INSTANTIATE_TEST_SUITE_P(Choices, WizardFinish,
                         testing::Values(FinishCase{"programs", false, true},
                                         FinishCase{"service", true, true},
                                         FinishCase{"nothing", true, false}),
                         [](const testing::TestParamInfo<FinishCase>& c) {
                           return std::string(c.param.label);
                         });

// ---- The licence link --------------------------------------------------------------------------

// The class of .htm files pointed at a launch recorder for the test, and back afterwards.
class HtmlViewer {
 public:
  explicit HtmlViewer(const std::wstring& viewer) {
    old_ = ReadDefault(L".htm");
    SetDefault(L".htm", L"VxLicenceTestFile");
    SetDefault(L"VxLicenceTestFile\\shell\\open\\command", L"\"" + viewer + L"\" \"%1\"");
  }
  ~HtmlViewer() {
    if (old_)
      SetDefault(L".htm", *old_);
    else
      RegDeleteKeyW(HKEY_CLASSES_ROOT, L".htm");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"VxLicenceTestFile");
  }
  HtmlViewer(const HtmlViewer&) = delete;
  HtmlViewer& operator=(const HtmlViewer&) = delete;

 private:
  static std::optional<std::wstring> ReadDefault(const wchar_t* key) {
    wchar_t data[512] = {};
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, data, &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    return std::wstring(data);
  }
  static void SetDefault(const wchar_t* key, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS)
      throw DriverError("cannot write HKCR\\" + Narrow(key));
    RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
  }

  std::optional<std::wstring> old_;
};

TEST_F(WizardFlow, LicenceLinkOpensTheLicenceBesideTheSetupProgram) {
  // The setup program in a folder of its own with a licence; the payload folder, its working
  // folder, has another one.
  ScratchFolder setup(L"VxLicenceSetup");
  CopyOrThrow(RequiredEnv(L"VX_INSTALL_EXE"), setup.path() + L"\\Install.exe");
  CopyOrThrow(RequiredEnv(L"VX_PAYLOAD_DIR") + L"\\LICENSE.htm", setup.path() + L"\\LICENSE.htm");
  ASSERT_TRUE(CreateDirectoryW((setup.path() + L"\\viewer").c_str(), nullptr));
  const std::wstring viewer = setup.path() + L"\\viewer\\viewer.exe";
  CopyOrThrow(Recorder(), viewer);
  HtmlViewer association(viewer);

  Window form = StartWizard(RequiredEnv(L"VX_PAYLOAD_DIR"), setup.path() + L"\\Install.exe");
  form.Child(L"License").PostMouseClick();
  ASSERT_TRUE(WaitUntil([&] { return !Launches(setup.path() + L"\\viewer").empty(); }))
      << "no viewer was started for the licence";
  const Launch opened = Launches(setup.path() + L"\\viewer")[0];
  std::wstring file = Arguments(opened.command_line);
  if (file.size() >= 2 && file.front() == L'"') file = file.substr(1, file.size() - 2);
  EXPECT_TRUE(SameText(file, setup.path() + L"\\LICENSE.htm")) << Narrow(opened.command_line);
  // Still on the first page, nothing else happened.
  ExpectPage(form, 0);
  form.PostClose();
  ExpectExitCode(0);
}

}  // namespace
}  // namespace vx::e2e
