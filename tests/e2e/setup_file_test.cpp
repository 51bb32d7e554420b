// VexoraSuiteSetup.exe, the one file a package manager downloads, on the real machine (under
// Wine): Install.exe's own program with its payload as a cabinet resource. Started the way
// winget starts a downloaded installer, it installs the suite from the files it carries
// wherever it lies and whatever the working folder, as one process that writes no program file
// of its own; its private folder is gone afterwards, also after a kill (the next run removes
// it); a damaged copy installs nothing and says why; relative options resolve in the caller's
// working folder.
//
// The test environment names the setup file: VX_SETUP_FILE (a Windows path); the demo payload
// folder it carries (VX_PAYLOAD_DIR) and the manifest's folder (VX_WINGET_DIR).
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "held_program.h"
#include "install_exe_test.h"
#include "machine_reader.h"
#include "winget_manifest.h"

namespace vx::e2e {
namespace {

namespace m = machine;

// The folder the setup file unpacks into lies in the system's temporary folder under this name.
const std::wstring kExtractionPrefix = L"VexoraSetup-";

std::wstring SystemTempFolder() {
  wchar_t windows[MAX_PATH] = {};
  if (!GetSystemWindowsDirectoryW(windows, MAX_PATH)) throw DriverError("no Windows folder");
  return std::wstring(windows) + L"\\Temp";
}

// The setup file's folders in the system's temporary folder now.
std::vector<std::wstring> ExtractionFolders() {
  std::vector<std::wstring> found;
  for (const m::FolderEntry& entry : m::ListFolder(SystemTempFolder()))
    if (entry.folder && entry.name.rfind(kExtractionPrefix, 0) == 0)
      found.push_back(SystemTempFolder() + L"\\" + entry.name);
  return found;
}

// The payload's cabinet inside the setup file's bytes: where its data blocks begin and where it
// ends (the header's "MSCF", its size at 8, the first folder's data at 36, version 1.3 at 24).
// The program carries further cabinets (its language texts): the payload is the largest.
std::pair<size_t, size_t> CabinetData(const std::string& file) {
  auto number = [&](size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
      value |= uint32_t{static_cast<uint8_t>(file.at(at + static_cast<size_t>(i)))} << (8 * i);
    return static_cast<size_t>(value);
  };
  size_t best = std::string::npos;
  for (size_t mark = file.find(std::string("MSCF\0\0\0\0", 8)); mark != std::string::npos;
       mark = file.find(std::string("MSCF\0\0\0\0", 8), mark + 1)) {
    if (file.size() - mark < 40 || file[mark + 24] != 3 || file[mark + 25] != 1) continue;
    const size_t size = number(mark + 8);
    if (size > file.size() - mark) continue;
    if (best == std::string::npos || size > number(best + 8)) best = mark;
  }
  if (best == std::string::npos) throw DriverError("no cabinet in the setup file");
  return {best + number(best + 36), best + number(best + 8)};
}

// A run of a program with its standard error in a file; the exit code (nothing when it did not
// end within `limit`) and what it wrote there.
struct FinishedRun {
  std::optional<DWORD> exit_code;
  std::string standard_error;
};

FinishedRun RunWithStandardError(const std::wstring& exe, const std::wstring& arguments,
                                 const std::wstring& folder, const std::wstring& error_file) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE error = CreateFileW(error_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (error == INVALID_HANDLE_VALUE) throw DriverError("cannot make " + Narrow(error_file));
  std::wstring command_line = L"\"" + exe + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = error;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, folder.c_str(), &startup, &process);
  CloseHandle(error);
  if (!started) throw DriverError("cannot start " + Narrow(command_line));
  FinishedRun run;
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(kInstallLimit.count())) ==
      WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.exit_code = code;
  } else {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.standard_error = m::FileBytes(error_file).value_or("");
  return run;
}

// The texts of a window's children (a message box's text and button).
std::wstring ChildTexts(HWND window) {
  std::wstring texts;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM into) {
        wchar_t text[1024] = {};
        GetWindowTextW(child, text, 1024);
        *reinterpret_cast<std::wstring*>(into) += std::wstring(text) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

class SetupFile : public InstallExeTest {
 protected:
  void SetUp() override {
    InstallExeTest::SetUp();
    wchar_t temp[MAX_PATH] = {};
    ASSERT_TRUE(GetTempPathW(MAX_PATH, temp));
    work_ = std::wstring(temp) + L"setup file test";
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
    for (const std::wstring& folder : {work_, Downloads(), EmptyFolder()})
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << Narrow(folder);
    before_ = ExtractionFolders();
  }

  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(work_, ignored);
    InstallExeTest::TearDown();
  }

  std::wstring Work() const { return work_; }
  std::wstring Downloads() const { return work_ + L"\\downloads"; }
  // A working folder with nothing in it: no payload beside the setup.
  std::wstring EmptyFolder() const { return work_ + L"\\working folder"; }

  // `bytes` as winget keeps a download: alone in a folder, named after a digest plus ".exe".
  std::wstring Download(const std::string& bytes) {
    std::wstring name;
    for (int i = 0; i < 64; ++i) name += L"0123456789ABCDEF"[(i * 7 + 3) % 16];
    const std::wstring path = Downloads() + L"\\" + name + L".exe";
    WriteBytes(path, bytes);
    return path;
  }
  static std::string SetupFileBytes() {
    const std::optional<std::string> bytes = m::FileBytes(RequiredEnv(L"VX_SETUP_FILE"));
    if (!bytes) throw DriverError("no setup file");
    return *bytes;
  }

  // The setup file's folders made since the test began.
  std::vector<std::wstring> NewExtractionFolders() const {
    std::vector<std::wstring> made;
    for (const std::wstring& f : ExtractionFolders())
      if (std::find(before_.begin(), before_.end(), f) == before_.end()) made.push_back(f);
    return made;
  }
  // No folder of the setup file is left in the system's temporary folder.
  void ExpectNoExtractionFolderLeft() const {
    EXPECT_TRUE(NewExtractionFolders().empty()) << "an extraction folder was left";
  }
  // Only what the test put there: nothing of the setup beside the download or in the
  // working folder.
  void ExpectDownloadsAndWorkingFolderUntouched(const std::wstring& download) const {
    const std::vector<std::wstring> expected = {download.substr(Downloads().size() + 1)};
    EXPECT_EQ(m::FileNames(Downloads()), expected);
    EXPECT_TRUE(m::ListFolder(EmptyFolder()).empty());
  }

  // The payload's copies of the two programs installed byte for byte at `server`, `admin`.
  static void ExpectProgramsInstalled(const std::wstring& server, const std::wstring& admin) {
    for (const auto& [installed, payload] :
         {std::pair{server + L"\\Vexora.exe", L"Vexora.exe"},
          std::pair{admin + L"\\VexoraAdmin.exe", L"VexoraAdmin.exe"}}) {
      SCOPED_TRACE(Narrow(installed));
      const std::optional<std::string> expected = m::FileBytes(Payload(payload));
      ASSERT_TRUE(expected.has_value());
      const std::optional<std::string> bytes = m::FileBytes(installed);
      ASSERT_TRUE(bytes.has_value()) << "not installed";
      EXPECT_TRUE(*bytes == *expected) << "not the payload's copy";
    }
  }

 private:
  std::wstring work_;
  std::vector<std::wstring> before_;
};

// winget downloads the file, names it after its digest and starts it with ShellExecuteExW
// without a working folder, so the setup runs in whatever folder winget runs in, with the
// manifest's Silent and Log switches.
TEST_F(SetupFile, InstallsAsWingetRunsItFromAnyFolder) {
  const std::string manifest = InstallerManifest();
  EXPECT_NE(manifest.find("VexoraSuiteSetup.exe"), std::string::npos)
      << "the manifest's InstallerUrl is not the setup file";
  const std::optional<std::string> silent = SwitchText(manifest, "Silent");
  const std::optional<std::string> log_switch = SwitchText(manifest, "Log");
  ASSERT_TRUE(silent && log_switch);
  const std::wstring log = Work() + L"\\winget log\\Vexora.Suite install.log";
  ASSERT_TRUE(CreateDirectoryW((Work() + L"\\winget log").c_str(), nullptr));
  std::wstring arguments = Widen(*silent) + L" " + Widen(*log_switch);
  const size_t token = arguments.find(L"<LOGPATH>");
  ASSERT_NE(token, std::wstring::npos);
  arguments.replace(token, 9, log);
  const std::wstring download = Download(SetupFileBytes());

  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(EmptyFolder().c_str()));
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  execute.lpFile = download.c_str();
  execute.lpParameters = arguments.c_str();
  execute.lpDirectory = nullptr;
  execute.nShow = SW_SHOWNORMAL;
  const BOOL started = ShellExecuteExW(&execute);
  SetCurrentDirectoryW(previous);
  ASSERT_TRUE(started && execute.hProcess) << "error " << GetLastError();
  const DWORD waited =
      WaitForSingleObject(execute.hProcess, static_cast<DWORD>(kInstallLimit.count()));
  DWORD code = 0;
  GetExitCodeProcess(execute.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(execute.hProcess, 1);
  CloseHandle(execute.hProcess);
  ASSERT_EQ(waited, WAIT_OBJECT_0) << "the setup did not end by itself";
  EXPECT_EQ(code, 0u);

  const std::wstring program_files = ProgramFilesFolder();
  ExpectProgramsInstalled(program_files + L"\\Vexora", program_files + L"\\Vexora Administration");
  const std::wstring text = LogText(log);
  ASSERT_FALSE(text.empty()) << "no log at " << Narrow(log);
  EXPECT_NE(text.find(L"\tEnd\texit code 0: installed"), std::wstring::npos) << Narrow(text);
  // Install.exe ran in the setup file's folder, which is gone.
  const std::wstring from = L"payload from \"" + SystemTempFolder() + L"\\" + kExtractionPrefix;
  const size_t at = text.find(from);
  ASSERT_NE(at, std::wstring::npos) << Narrow(text);
  const std::wstring folder = text.substr(at + 14, text.find(L'"', at + 14) - at - 14);
  EXPECT_FALSE(PathExists(folder)) << Narrow(folder);
  ExpectNoExtractionFolderLeft();
  ExpectDownloadsAndWorkingFolderUntouched(download);
}

// The wizard: the payload is unpacked into the setup's folder, which holds the payload's files
// and no program of the setup's own, while the wizard is open in the one process; the folder is
// gone once the wizard is closed.
TEST_F(SetupFile, UnpacksItsPayloadForTheWizardAndRemovesItAfterwards) {
  const std::wstring download = Download(SetupFileBytes());
  Program& setup = Start(L"", EmptyFolder(), download);
  std::wstring folder;
  ASSERT_TRUE(WaitUntil([&] {
    for (const std::wstring& f : NewExtractionFolders())
      if (PathExists(f + L"\\VexoraAdmin.exe")) folder = f;
    return !folder.empty();
  })) << "no extraction folder in "
      << Narrow(SystemTempFolder());
  std::vector<std::wstring> expected = m::FileNames(RequiredEnv(L"VX_PAYLOAD_DIR"));
  std::vector<std::wstring> unpacked = m::FileNames(folder);
  std::sort(expected.begin(), expected.end());
  std::sort(unpacked.begin(), unpacked.end());
  EXPECT_EQ(unpacked, expected);
  // The licence link's file, readable by another program.
  EXPECT_EQ(m::FileBytes(folder + L"\\LICENSE.htm"), m::FileBytes(Payload(L"LICENSE.htm")));

  Window wizard = setup.WaitForWindow(L"Main", kInstallLimit);
  ASSERT_TRUE(wizard);
  wizard.PostClose();
  const std::optional<DWORD> code = setup.WaitForExit(kInstallLimit);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0u);
  EXPECT_FALSE(PathExists(folder));
  ExpectNothingInstalled();
}

// Killed while it waits at the running-program question (the deployment tool's time-out): no
// process of it is left, and the next run with the manifest's switches removes its folder and
// installs.
TEST_F(SetupFile, AKilledRunLeavesNothingTheNextRunDoesNotClearAway) {
  // The server installed and running, so that the next installation asks about it.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Apps", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW(kServer.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(Payload(L"Vexora.exe").c_str(), (kS + L"Vexora.exe").c_str(), FALSE));
  HeldProgram running(kS + L"Vexora.exe");
  const std::wstring download = Download(SetupFileBytes());
  Program& setup = Start(L"-server \"" + kServer + L"\" -quiet", EmptyFolder(), download);
  ASSERT_TRUE(setup.WaitForWindow(L"MessageDialog", kInstallLimit))
      << "no running-program question";
  ASSERT_EQ(NewExtractionFolders().size(), 1u);
  const std::wstring left = NewExtractionFolders()[0];
  setup.Kill();
  EXPECT_TRUE(PathExists(left)) << "the kill left no folder to clear away";
  EXPECT_FALSE(setup.Running());

  const std::string manifest = InstallerManifest();
  const std::optional<std::string> silent = SwitchText(manifest, "Silent");
  ASSERT_TRUE(silent);
  const FinishedRun run =
      RunWithStandardError(download, Widen(*silent) + L" -server \"" + kServer + L"\"",
                           EmptyFolder(), Work() + L"\\stderr.txt");
  ASSERT_TRUE(run.exit_code.has_value());
  EXPECT_EQ(*run.exit_code, 0u) << run.standard_error;
  EXPECT_FALSE(PathExists(left));
  ExpectNoExtractionFolderLeft();
  EXPECT_TRUE(m::FileBytes(kS + L"Vexora.exe") == m::FileBytes(Payload(L"Vexora.exe")));
}

// A relative server folder is the caller's working folder's: the service's program lies there,
// outside any temporary folder.
TEST_F(SetupFile, ResolvesRelativeFoldersInTheCallersWorkingFolder) {
  const std::wstring download = Download(SetupFileBytes());
  const FinishedRun run =
      RunWithStandardError(download, L"-server Vexora -systemService -quiet -suppressDialogs",
                           Work(), Work() + L"\\stderr.txt");
  ASSERT_TRUE(run.exit_code.has_value());
  EXPECT_EQ(*run.exit_code, 0u) << run.standard_error;
  const std::optional<m::RegistryValue> image =
      m::MachineString(L"SYSTEM\\CurrentControlSet\\Services\\VexoraSvc", L"ImagePath");
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->text, L"\"" + Work() + L"\\Vexora\\Vexora.exe\" /service");
  EXPECT_TRUE(PathExists(Work() + L"\\Vexora\\Vexora.exe"));
  ExpectNoExtractionFolderLeft();
}

// The setup file with one byte of a carried file changed.
std::string DamagedSetupFile(const std::string& good) {
  std::string damaged = good;
  const auto [begin, end] = CabinetData(good);
  damaged.at(begin + (end - begin) / 2) ^= 0x10;
  return damaged;
}

TEST_F(SetupFile, DamagedInstallsNothingAndSaysWhyUnattended) {
  const std::wstring download = Download(DamagedSetupFile(SetupFileBytes()));
  const std::wstring log = Work() + L"\\setup.log";
  const FinishedRun run =
      RunWithStandardError(download, L"-suite -quiet -suppressDialogs -log \"" + log + L"\"",
                           EmptyFolder(), Work() + L"\\stderr.txt");
  ASSERT_TRUE(run.exit_code.has_value()) << "the setup did not end by itself (a box?)";
  EXPECT_EQ(*run.exit_code, 1603u);
  EXPECT_NE(run.standard_error.find("The setup program is damaged: "), std::string::npos)
      << run.standard_error;
  const std::wstring text = LogText(log);
  EXPECT_NE(text.find(L"\tEnd\texit code 1603: The setup program is damaged: "), std::wstring::npos)
      << Narrow(text);
  EXPECT_EQ(text.find(L"\tInstallation\t"), std::wstring::npos) << "it installed:\n"
                                                                << Narrow(text);
  ExpectNothingInstalled();
  EXPECT_FALSE(m::MachineString(m::kRunKey, L"Vexora").has_value());
  ExpectNoExtractionFolderLeft();
  ExpectDownloadsAndWorkingFolderUntouched(download);
}

TEST_F(SetupFile, DamagedShowsWhyToAPersonAndEndsWith1) {
  const std::wstring download = Download(DamagedSetupFile(SetupFileBytes()));
  Program& setup = Start(L"-suite -quiet", EmptyFolder(), download);
  Window box;
  ASSERT_TRUE(WaitUntil([&] {
    for (const Window& w : setup.TopWindows())
      if (w.ClassName() == L"#32770" && IsWindowVisible(w.handle())) box = w;
    return static_cast<bool>(box);
  })) << "no message box";
  EXPECT_NE(ChildTexts(box.handle()).find(L"The setup program is damaged: "), std::wstring::npos)
      << Narrow(ChildTexts(box.handle()));
  box.PostClose();
  ASSERT_NO_FATAL_FAILURE(ExpectExitCode(1));
  ExpectNothingInstalled();
  ExpectNoExtractionFolderLeft();
}

// The arguments reach Install.exe as given (blanks and quotes), and Install.exe's exit code and
// standard error come back whole.
TEST_F(SetupFile, PassesTheCommandLineOnAndInstallExesEndBack) {
  const std::wstring download = Download(SetupFileBytes());
  const std::wstring log = Work() + L"\\setup.log";
  const std::wstring arguments = L"-server \"" + kServer + L"\" -admin \"" + kAdmin +
                                 L"\" -quiet -suppressDialogs -log \"" + log + L"\"";
  const FinishedRun installed =
      RunWithStandardError(download, arguments, EmptyFolder(), Work() + L"\\stderr.txt");
  ASSERT_TRUE(installed.exit_code.has_value());
  EXPECT_EQ(*installed.exit_code, 0u);
  ExpectProgramsInstalled(kServer, kAdmin);
  const std::wstring text = LogText(log);
  // As the log shows a command line: the items with a blank quoted.
  const std::wstring shown = L".exe\" -server " + kServer + L" -admin \"" + kAdmin +
                             L"\" -quiet -suppressDialogs -log \"" + log + L"\"\r\n";
  EXPECT_NE(text.find(shown), std::wstring::npos) << Narrow(shown) << " not in\n" << Narrow(text);

  // A folder Windows refuses: Install.exe's unattended failure, 1603, and its reason.
  const FinishedRun failed =
      RunWithStandardError(download, L"-server \"C:\\Apps\\a<b\" -quiet -suppressDialogs",
                           EmptyFolder(), Work() + L"\\stderr of the failed run.txt");
  ASSERT_TRUE(failed.exit_code.has_value());
  EXPECT_EQ(*failed.exit_code, 1603u);
  EXPECT_NE(failed.standard_error.find("Install: Cannot open folder \"C:\\Apps\\a<b\". "),
            std::string::npos)
      << failed.standard_error;
  ExpectNoExtractionFolderLeft();
}

}  // namespace
}  // namespace vx::e2e
