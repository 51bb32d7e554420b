// An update that fails, is cancelled or is killed leaves the earlier installation as it was.
//
// Over a full installation whose server runs as the service (the payload's server program is a
// real service program here, so that the service runs and holds its program file as the
// suite's server does): a copy that cannot be made, a payload folder without the payload, Abort
// at the second program's question, and the setup killed while it waits there. What is on the
// machine before and after is read back by this process: every file of the installation's
// folders with its bytes and attributes, the shortcuts, the Run value, the service's key and its
// configuration and state.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "held_program.h"
#include "install_exe_test.h"
#include "lnk_reader.h"
#include "machine_reader.h"
#include "winget_manifest.h"

namespace vx::e2e {
namespace {

namespace m = machine;

const std::wstring kJournalKey = L"Software\\Vexora Suite setup journal";

// Everything an installation of both programs leaves, as one comparable picture.
using MachineState = std::map<std::wstring, std::string>;

std::string Attributes(const std::wstring& path) {
  return std::to_string(GetFileAttributesW(path.c_str()) & ~FILE_ATTRIBUTE_ARCHIVE);
}

MachineState ReadMachine(const std::vector<std::wstring>& loose_shortcuts) {
  MachineState state;
  for (const std::wstring& folder : {kServer, kAdmin, m::ProgramGroup()}) {
    if (!PathExists(folder)) continue;
    state[folder] = "folder";
    for (const m::FolderEntry& entry : m::ListFolder(folder)) {
      const std::wstring path = folder + L"\\" + entry.name;
      state[path] = entry.folder ? "folder"
                                 : m::FileBytes(path).value_or("(unreadable)") + " [attributes " +
                                       Attributes(path) + "]";
    }
  }
  for (const std::wstring& shortcut : loose_shortcuts)
    if (PathExists(shortcut)) state[shortcut] = *m::FileBytes(shortcut);
  for (const auto& [key, name] : {std::pair{std::wstring(m::kRunKey), std::wstring(L"Vexora")},
                                  {m::kServiceKey, L"ImagePath"},
                                  {m::kServiceKey, L"Description"}}) {
    if (const auto value = m::MachineString(key, name))
      state[key + L"\\" + name] =
          Narrow(value->text) + " (type " + std::to_string(value->type) + ")";
  }
  const m::Service service = m::ReadService(m::kServiceName);
  if (service.exists)
    state[L"service"] = Narrow(service.binary_path) + ", " + m::StartTypeName(service.start_type) +
                        ", " + m::ServiceStateName(service.state);
  HKEY journal = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kJournalKey.c_str(), 0, KEY_READ, &journal) ==
      ERROR_SUCCESS) {
    RegCloseKey(journal);
    state[L"journal"] = "left";
  }
  return state;
}

std::string Difference(const MachineState& expected, const MachineState& actual) {
  std::string out;
  for (const auto& [what, value] : expected) {
    auto it = actual.find(what);
    if (it == actual.end())
      out += "  missing: " + Narrow(what) + "\n";
    else if (it->second != value)
      out += "  changed: " + Narrow(what) + "\n";
  }
  for (const auto& [what, value] : actual)
    if (!expected.count(what)) out += "  added:   " + Narrow(what) + "\n";
  return out;
}

// Waits (bounded) until the service reports `state`.
bool ServiceReaches(DWORD state) {
  return WaitUntil([&] { return m::ReadService(m::kServiceName).state == state; }, Millis(30000));
}

class Rollback : public InstallExeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallExeTest::SetUp());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kJournalKey.c_str());
    // The payload, with a real service program as the server.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    payload_ = std::wstring(temp) + L"vx-rollback-payload";
    std::error_code ignored;
    std::filesystem::remove_all(payload_, ignored);
    std::filesystem::create_directories(payload_);
    for (const m::FolderEntry& entry : m::ListFolder(RequiredEnv(L"VX_PAYLOAD_DIR"))) {
      if (entry.folder) continue;
      const std::wstring copy = payload_ + L"\\" + entry.name;
      ASSERT_TRUE(CopyFileW(Payload(entry.name).c_str(), copy.c_str(), FALSE));
    }
    ASSERT_TRUE(CopyFileW((RequiredEnv(L"VX_HOSTS_DIR") + L"\\test_service.exe").c_str(),
                          (payload_ + L"\\Vexora.exe").c_str(), FALSE));

    // The earlier installation: both programs, the server as the running service.
    ASSERT_NO_FATAL_FAILURE(Update(0));
    ASSERT_TRUE(ServiceReaches(SERVICE_STOPPED));
    StartTheService();
    // The installed server is an older one; a file of the administrator's own beside it.
    WriteBytes(kA + L"Preferences.ini", "[Language]\r\n1031\r\nmine=1\r\n");
    before_ = ReadMachine(LooseShortcuts());
    ASSERT_EQ(before_.count(L"service"), 1u);
  }

  void TearDown() override {
    admin_.reset();
    InstallExeTest::TearDown();
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kJournalKey.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(payload_, ignored);
  }

  static void StartTheService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_TRUE(manager);
    SC_HANDLE service = OpenServiceW(manager, m::kServiceName, SERVICE_START);
    ASSERT_TRUE(service);
    ::StartServiceW(service, 0, nullptr);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    ASSERT_TRUE(ServiceReaches(SERVICE_RUNNING));
  }

  // The quiet update with both programs and the service from `folder` (the test's payload
  // unless given), ending with `code`.
  void Update(DWORD code, const std::wstring& extra = L"", const std::wstring& folder = L"") {
    Start(kBoth + extra, folder.empty() ? payload_ : folder);
    ExpectExitCode(code, kInstallLimit);
  }

  void ExpectAsBefore() {
    EXPECT_EQ(Difference(before_, ReadMachine(LooseShortcuts())), "");
    EXPECT_EQ(m::ReadService(m::kServiceName).state, static_cast<DWORD>(SERVICE_RUNNING));
  }

  Window WaitForQuestion(const std::wstring& text) {
    Window dialog = program().WaitForWindow(L"MessageDialog", kInstallLimit);
    EXPECT_EQ(dialog.Child(L"Message").Text(), text);
    return dialog;
  }
  // Answers the question `text` with the button `answer`, once it has gone.
  void Answer(const std::wstring& text, const wchar_t* answer) {
    Window dialog = WaitForQuestion(text);
    dialog.Child(answer).Click();
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog.handle()); }, kInstallLimit));
  }

  const std::wstring kBoth =
      L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -systemService "
      L"-serverOnDesktop -adminAtBoot -quiet";
  const std::wstring kAdminQuestion =
      L"Vexora Administration seems to be running, please close it to continue installation.";
  std::wstring payload_;
  MachineState before_;
  std::unique_ptr<HeldProgram> admin_;
};

TEST_F(Rollback, ACopyThatCannotBeMadeLeavesEverythingAsItWasAndTheServiceRunning) {
  const std::wstring held = payload_ + L"\\Vexora.exe";
  HANDLE file = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Unattended: 1603, nothing asked; the server was stopped for the update and runs again.
  Update(1603, L" -suppressDialogs");
  CloseHandle(file);
  ExpectAsBefore();
}

TEST_F(Rollback, APayloadFolderWithoutThePayloadChangesNothing) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring empty = std::wstring(temp) + L"vx-rollback-empty";
  std::filesystem::create_directories(empty);
  Update(1603, L" -suppressDialogs", empty);
  ExpectAsBefore();
}

TEST_F(Rollback, AbortAtTheSecondQuestionUndoesTheFirstProgramsUpdate) {
  admin_ = std::make_unique<HeldProgram>(kA + L"VexoraAdmin.exe");
  Start(kBoth, payload_);
  // The server's question comes first (its service holds the program): Yes stops it.
  Answer(L"Vexora seems to be running, please close it to continue installation.", L"Yes");
  WaitForQuestion(kAdminQuestion).Child(L"Abort").Click();
  ExpectExitCode(1602, kInstallLimit);
  EXPECT_TRUE(admin_->Running());
  ExpectAsBefore();
}

TEST_F(Rollback, ASetupKilledAtAQuestionIsUndoneByTheNextBeforeItInstalls) {
  admin_ = std::make_unique<HeldProgram>(kA + L"VexoraAdmin.exe");
  Start(kBoth, payload_);
  Answer(L"Vexora seems to be running, please close it to continue installation.", L"Yes");
  WaitForQuestion(kAdminQuestion);
  // A deployment tool's time-out: the process ends at once, with the server's update done and
  // the service stopped.
  program().Kill();
  EXPECT_NE(Difference(before_, ReadMachine(LooseShortcuts())), "");

  // The next setup, unattended, first restores the earlier installation, then installs.
  const std::wstring log = TempLogPath(L"vx-rollback.log");
  Update(0, L" -suppressDialogs -log \"" + log + L"\"");
  const std::wstring text = LogText(log);
  const size_t undo =
      text.find(L"\tUnfinished run\tan earlier setup stopped before it completed its changes");
  const size_t install = text.find(L"\tInstallation\tserver into");
  ASSERT_NE(undo, std::wstring::npos) << Narrow(text);
  EXPECT_LT(undo, install);
  EXPECT_NE(text.find(L"\tMove file\t" + kS + L"Vexora.exe.vxbak -> " + kS + L"Vexora.exe\tok"),
            std::wstring::npos)
      << Narrow(text);
  // Installed, the service running again, nothing of the runs' own left.
  EXPECT_EQ(m::FileBytes(kS + L"Vexora.exe"), m::FileBytes(payload_ + L"\\Vexora.exe"));
  EXPECT_TRUE(ServiceReaches(SERVICE_RUNNING));
  const MachineState after = ReadMachine(LooseShortcuts());
  EXPECT_EQ(after.count(L"journal"), 0u);
  for (const auto& [what, value] : after)
    EXPECT_EQ(what.find(L".vx"), std::wstring::npos) << Narrow(what) << " was left";
}

// Another user's object of the run lock's name: a setup started meanwhile cannot know that the
// journal it finds is not that of a run working right now, and leaves it alone (1603); once the
// object is gone, the next setup restores the killed run's "before" and installs.
TEST_F(Rollback, AJournalIsLeftAloneWhileAnotherUsersLockIsThere) {
  admin_ = std::make_unique<HeldProgram>(kA + L"VexoraAdmin.exe");
  Start(kBoth, payload_);
  Answer(L"Vexora seems to be running, please close it to continue installation.", L"Yes");
  WaitForQuestion(kAdminQuestion);
  program().Kill();
  const MachineState killed = ReadMachine(LooseShortcuts());
  ASSERT_EQ(killed.count(L"journal"), 1u);

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"O:S-1-5-21-1-2-3-1001D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  HANDLE squatter = CreateMutexW(&attributes, FALSE, L"Global\\VexoraSuiteSetupRun");
  LocalFree(descriptor);
  ASSERT_TRUE(squatter);
  const std::wstring log = TempLogPath(L"vx-squatted.log");
  Update(1603, L" -suppressDialogs -log \"" + log + L"\"");
  EXPECT_EQ(Difference(killed, ReadMachine(LooseShortcuts())), "") << "the journal was acted on";
  EXPECT_NE(LogText(log).find(L"Another setup may be running"), std::wstring::npos)
      << Narrow(LogText(log));
  CloseHandle(squatter);

  admin_.reset();
  Update(0, L" -suppressDialogs");
  EXPECT_EQ(m::FileBytes(kS + L"Vexora.exe"), m::FileBytes(payload_ + L"\\Vexora.exe"));
  const MachineState after = ReadMachine(LooseShortcuts());
  EXPECT_EQ(after.count(L"journal"), 0u);
  for (const auto& [what, value] : after)
    EXPECT_EQ(what.find(L".vx"), std::wstring::npos) << Narrow(what) << " was left";
}

// Files an administrator made read-only are replaced by an update like any other, twice over.
TEST_F(Rollback, ReadOnlyFilesAreUpdatedLikeAnyOther) {
  for (const wchar_t* name : {L"LICENSE.htm", L"Vexora.exe"})
    ASSERT_TRUE(SetFileAttributesW((kS + name).c_str(), FILE_ATTRIBUTE_READONLY));
  // The new licence differs from the installed one.
  WriteBytes(payload_ + L"\\LICENSE.htm", "<html>new licence</html>");
  for (int update = 1; update <= 2; ++update) {
    SCOPED_TRACE("update " + std::to_string(update));
    Update(0, L" -suppressDialogs");
    EXPECT_EQ(m::FileBytes(kS + L"LICENSE.htm"), "<html>new licence</html>");
    const MachineState after = ReadMachine(LooseShortcuts());
    EXPECT_EQ(after.count(L"journal"), 0u);
    for (const auto& [what, value] : after)
      EXPECT_EQ(what.find(L".vx"), std::wstring::npos) << Narrow(what) << " was left";
  }
}

TEST_F(Rollback, AQuietUpdateEndsWithTheServiceRunning) {
  Update(0, L" -suppressDialogs");
  EXPECT_TRUE(ServiceReaches(SERVICE_RUNNING));
  EXPECT_EQ(ReadMachine(LooseShortcuts()).count(L"journal"), 0u);
}

// winget's update: the manifest's silent switches, nothing else. The service stays registered and
// runs again, the desktop and startup shortcuts, the folders and every file are as before.
TEST_F(Rollback, AnUpdateWithTheManifestsSwitchesKeepsTheInstallationsChoices) {
  const std::optional<std::string> silent = SwitchText(InstallerManifest(), "Silent");
  ASSERT_TRUE(silent.has_value());
  ASSERT_NE(silent->find("-suite"), std::string::npos);
  Start(Widen(*silent), payload_);
  ExpectExitCode(0, kInstallLimit);
  ASSERT_TRUE(ServiceReaches(SERVICE_RUNNING));
  // The preferences get the run's language; the administrator's own line stays.
  MachineState after = ReadMachine(LooseShortcuts());
  const std::wstring preferences = kA + L"Preferences.ini";
  EXPECT_NE(after[preferences].find("mine=1"), std::string::npos);
  after.erase(preferences);
  MachineState expected = before_;
  expected.erase(preferences);
  // A shortcut written again carries the new file times: what it starts, and how, is compared.
  for (MachineState* state : {&expected, &after}) {
    for (auto& [path, value] : *state) {
      if (!path.ends_with(L".lnk")) continue;
      const LnkFile link = ParseLnk(std::vector<uint8_t>(value.begin(), value.end()));
      value = Narrow(link.local_base_path + L" | " + link.working_dir.value_or(L"") + L" | " +
                     link.description.value_or(L"") + L" | " + link.icon_location.value_or(L"")) +
              " | show " + std::to_string(link.show_command);
    }
  }
  EXPECT_EQ(Difference(expected, after), "");
}

}  // namespace
}  // namespace vx::e2e
