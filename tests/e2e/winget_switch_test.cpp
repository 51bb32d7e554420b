// The winget manifest's switches on the real program (under Wine): Install.exe started with the
// switches winget passes for an unattended installation, as the manifest the build wrote names
// them (VX_WINGET_DIR), installs both programs into the folders the wizard proposes and ends by
// itself with exit code 0. The switches are read from the manifest, not repeated here, so the
// manifest and the program's command line cannot part.
#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "install_exe_test.h"
#include "machine_reader.h"
#include "winget_manifest.h"

namespace vx::e2e {
namespace {

namespace m = machine;

// One way winget starts the setup: the switch of an install mode, with or without its log.
struct UnattendedCase {
  const char* mode_switch;  // "Silent" (winget install --silent) or "SilentWithProgress"
  bool with_log;            // winget install --log FILE adds the manifest's Log switch
  const char* test_name;
};

void PrintTo(const UnattendedCase& c, std::ostream* os) {
  *os << c.mode_switch << (c.with_log ? " with Log" : "");
}

class UnattendedSwitch : public InstallExeTest, public testing::WithParamInterface<UnattendedCase> {
 protected:
  void TearDown() override {
    if (!log_folder_.empty()) {
      DeleteFileW(LogFile().c_str());
      RemoveDirectoryW(log_folder_.c_str());
    }
    InstallExeTest::TearDown();
  }

  // A log file in a folder whose name has a space, as a user's profile folder may: the Log
  // switch must keep such a path together.
  std::wstring LogFile() {
    if (log_folder_.empty()) {
      wchar_t temp[MAX_PATH] = {};
      if (!GetTempPathW(MAX_PATH, temp)) throw DriverError("no temporary folder");
      log_folder_ = std::wstring(temp) + L"winget log";
      CreateDirectoryW(log_folder_.c_str(), nullptr);
    }
    return log_folder_ + L"\\Vexora.Suite install.log";
  }

 private:
  std::wstring log_folder_;
};

TEST_P(UnattendedSwitch, InstallsBothProgramsWhereTheWizardProposes) {
  const UnattendedCase& c = GetParam();
  const std::string manifest = InstallerManifest();
  const std::optional<std::string> mode = SwitchText(manifest, c.mode_switch);
  ASSERT_TRUE(mode.has_value()) << "the manifest has no switch " << c.mode_switch;
  std::wstring arguments = Widen(*mode);
  if (c.with_log) {
    const std::optional<std::string> log = SwitchText(manifest, "Log");
    ASSERT_TRUE(log.has_value()) << "the manifest has no Log switch";
    std::wstring log_switch = Widen(*log);
    const std::wstring token = L"<LOGPATH>";
    const size_t at = log_switch.find(token);
    ASSERT_NE(at, std::wstring::npos) << "the Log switch has no " << Narrow(token);
    log_switch.replace(at, token.size(), LogFile());
    DeleteFileW(LogFile().c_str());
    arguments += L" " + log_switch;
  }

  SCOPED_TRACE(Narrow(arguments));
  Start(arguments);
  const std::optional<DWORD> code = program().WaitForExit(kInstallLimit);
  ASSERT_TRUE(code.has_value()) << "the installation did not end by itself (a dialog?)";
  EXPECT_EQ(*code, 0u);

  // The wizard proposes the shell's Program Files folder with the programs' own folder names.
  const std::wstring program_files = ProgramFilesFolder();
  const struct {
    std::wstring installed;
    const wchar_t* payload;
  } programs[] = {
      {program_files + L"\\Vexora\\Vexora.exe", L"Vexora.exe"},
      {program_files + L"\\Vexora Administration\\VexoraAdmin.exe", L"VexoraAdmin.exe"},
  };
  for (const auto& p : programs) {
    SCOPED_TRACE(Narrow(p.installed));
    const std::optional<std::string> payload = m::FileBytes(Payload(p.payload));
    ASSERT_TRUE(payload.has_value());
    const std::optional<std::string> installed = m::FileBytes(p.installed);
    ASSERT_TRUE(installed.has_value()) << "not installed";
    EXPECT_TRUE(*installed == *payload) << "not the payload's copy";
  }

  if (c.with_log) {
    const std::optional<std::string> log = m::FileBytes(LogFile());
    ASSERT_TRUE(log.has_value()) << "no log at " << Narrow(LogFile());
    // The log is UTF-8 and names each file it copied by its full path.
    const std::string admin = Narrow(programs[1].installed);
    EXPECT_NE(log->find(admin), std::string::npos)
        << "the log does not name " << admin << ", which it installed:\n"
        << *log;
  }
}

INSTANTIATE_TEST_SUITE_P(WingetManifest, UnattendedSwitch,
                         testing::Values(UnattendedCase{"Silent", false, "Silent"},
                                         UnattendedCase{"SilentWithProgress", false,
                                                        "SilentWithProgress"},
                                         UnattendedCase{"Silent", true, "SilentWithLog"}),
                         [](const testing::TestParamInfo<UnattendedCase>& run) {
                           return std::string(run.param.test_name);
                         });

}  // namespace
}  // namespace vx::e2e
