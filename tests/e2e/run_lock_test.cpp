// Two setups at once on the real machine (under Wine): the second run does its work only after
// the first has ended, whether that run completes, is given up by the user or is killed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "held_program.h"
#include "install_exe_test.h"
#include "machine_reader.h"

namespace vx::e2e {
namespace {

namespace m = machine;

const std::wstring kFullInstallation =
    L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -password pw -serverAtBoot "
    L"-adminAtBoot -serverOnDesktop -adminOnDesktop -quiet";

// The same choices for the server, without the administration program.
const std::wstring kServerOnly =
    L"-server C:\\Apps\\Vexora -password pw -serverAtBoot -serverOnDesktop -quiet";

// A quiet installation writes a few dozen files and shortcuts; Wine on a loaded machine is slow,
// and two of them share it.
constexpr Millis kRunLockLimit{120000};

// The server's settings as the suite's programs may have left them: lines of their own in and
// around the installer's sections.
const std::string kForeignSettings =
    "[Server]\r\nPort=2121\r\n[INI-Version]\r\n1\r\n[Vexora GUI Language]\r\n1031\r\n"
    "Remember=yes\r\n[Users]\r\ncount=3\r\n";

std::string Bytes(const std::wstring& path) {
  return m::FileBytes(path).value_or("(no file " + Narrow(path) + ")");
}

// What an installation left in its folders: every file's name and, but for shortcuts (whose
// bytes are the shell's), its bytes.
std::vector<std::string> Contents() {
  std::vector<std::string> out;
  for (const std::wstring& folder : {kS + L"accounts", kS.substr(0, kS.size() - 1),
                                     kA.substr(0, kA.size() - 1), m::ProgramGroup()}) {
    for (const std::wstring& name : m::FileNames(folder)) {
      const std::wstring path = folder + L"\\" + name;
      out.push_back(Narrow(path) + (name.ends_with(L".lnk") ? "" : ": " + Bytes(path)));
    }
  }
  return out;
}

std::unique_ptr<Program> StartInstall(const std::wstring& arguments) {
  return std::make_unique<Program>(RequiredEnv(L"VX_INSTALL_EXE"), arguments,
                                   RequiredEnv(L"VX_PAYLOAD_DIR"));
}

class TwoRuns : public InstallExeTest {
 protected:
  // The server folder with the programs' own settings, as before an update.
  static void PrepareSettings() {
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Apps", nullptr));
    ASSERT_TRUE(CreateDirectoryW(kS.c_str(), nullptr));
    ASSERT_NO_FATAL_FAILURE(WriteBytes(kS + L"Settings.ini", kForeignSettings));
  }
};

TEST_F(TwoRuns, StartedTogetherTheyLoseNoLine) {
  ASSERT_NO_FATAL_FAILURE(PrepareSettings());
  {
    std::unique_ptr<Program> one = StartInstall(kFullInstallation);
    ASSERT_EQ(one->WaitForExit(kRunLockLimit), std::optional<DWORD>(0));
  }
  const std::string settings = Bytes(kS + L"Settings.ini");
  const std::vector<std::string> one_run = Contents();
  // Every line of the programs' own kept, the installer's added once.
  EXPECT_EQ(settings,
            "[Server]\r\nPort=2121\r\n[INI-Version]\r\n1\r\n[Vexora GUI Language]\r\n1033\r\n"
            "Remember=yes\r\n[Users]\r\ncount=3\r\n[Vexora Administration Location]\r\n"
            "\"C:\\Apps\\Vexora Admin\\VexoraAdmin.exe\"\r\n");

  // The same from scratch, with a second run for the server alone started at the same moment, a
  // few times over (interleaving runs would not collide every time). That run records no
  // administration location: had it read the settings before the first run wrote them and
  // written its own after, the first run's location line would be lost. One after the other,
  // in either order, they leave what the first run alone leaves.
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(InstallExeTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(PrepareSettings());
    std::unique_ptr<Program> first = StartInstall(kFullInstallation);
    std::unique_ptr<Program> second = StartInstall(kServerOnly);
    EXPECT_EQ(first->WaitForExit(kRunLockLimit), std::optional<DWORD>(0));
    EXPECT_EQ(second->WaitForExit(kRunLockLimit), std::optional<DWORD>(0));
    EXPECT_EQ(Bytes(kS + L"Settings.ini"), settings);
    // No temporary file left beside the settings, nothing missing or more anywhere.
    EXPECT_EQ(Contents(), one_run);
  }
}

// The first run waits at the question about the running server program; a second run, for the
// administration program alone and into a folder of its own, waits for it without a change.
class BehindAWaitingRun : public InstallExeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallExeTest::SetUp());
    {
      std::unique_ptr<Program> install = StartInstall(L"-server C:\\Apps\\Vexora -quiet");
      ASSERT_EQ(install->WaitForExit(kRunLockLimit), std::optional<DWORD>(0));
    }
    server_ = std::make_unique<HeldProgram>(kS + L"Vexora.exe");
    first_ = StartInstall(L"-server C:\\Apps\\Vexora -quiet");
    question_ = first_->WaitForWindow(L"MessageDialog", kRunLockLimit);
    ASSERT_EQ(question_.Child(L"Message").Text(),
              L"Vexora seems to be running, please close it to continue installation.");

    second_ = StartInstall(L"-admin \"" + kSecondAdmin + L"\" -quiet");
    // Long enough for a run that does not wait to make its folder several times over.
    const bool changed =
        WaitUntil([&] { return PathExists(kSecondAdmin) || !second_->Running(); }, Millis(8000));
    ASSERT_FALSE(changed) << (PathExists(kSecondAdmin) ? "the second run made its folder"
                                                       : "the second run ended");
    EXPECT_TRUE(first_->FindShownWindow(L"MessageDialog")) << "the question went away";
  }

  // The second run does its work now, and all of it.
  void ExpectSecondRunCompletes() {
    ASSERT_EQ(second_->WaitForExit(kRunLockLimit), std::optional<DWORD>(0));
    EXPECT_EQ(Bytes(kSecondAdmin + L"\\VexoraAdmin.exe"),
              Bytes(RequiredEnv(L"VX_PAYLOAD_DIR") + L"\\VexoraAdmin.exe"));
    EXPECT_EQ(Bytes(kSecondAdmin + L"\\Preferences.ini"), "[Language]\r\n1033\r\n");
  }

  const std::wstring kSecondAdmin = L"C:\\Apps\\Second Admin";
  std::unique_ptr<HeldProgram> server_;
  std::unique_ptr<Program> first_;
  std::unique_ptr<Program> second_;
  Window question_;
};

TEST_F(BehindAWaitingRun, GoesOnWhenTheFirstIsGivenUp) {
  question_.Child(L"Abort").Click();
  EXPECT_EQ(first_->WaitForExit(kRunLockLimit), std::optional<DWORD>(1602));
  ExpectSecondRunCompletes();
  EXPECT_TRUE(server_->Running());
}

TEST_F(BehindAWaitingRun, GoesOnWhenTheFirstCompletes) {
  server_.reset();  // the user closed the server program
  question_.Child(L"Retry").Click();
  EXPECT_EQ(first_->WaitForExit(kRunLockLimit), std::optional<DWORD>(0));
  EXPECT_EQ(Bytes(kS + L"Vexora.exe"), Bytes(RequiredEnv(L"VX_PAYLOAD_DIR") + L"\\Vexora.exe"));
  ExpectSecondRunCompletes();
}

TEST_F(BehindAWaitingRun, TakesOverFromAKilledRun) {
  first_->Kill();
  ExpectSecondRunCompletes();
}

}  // namespace
}  // namespace vx::e2e
