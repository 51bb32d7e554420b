// Installing into the folder the payload comes from: a copy of the demo payload, the setup
// started there, both programs installed into that same folder, named as "." or as its full
// path in other letter case. The payload must come through byte for byte, with the
// configuration files and shortcuts written as usual.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "held_program.h"
#include "install_exe_test.h"
#include "machine_reader.h"

namespace vx::e2e {
namespace {

namespace m = machine;

const std::wstring kFolder = L"C:\\Apps\\Payload";

std::wstring UpperAscii(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return text;
}

class PayloadFolder : public InstallExeTest {
 protected:
  void SetUp() override {
    InstallExeTest::SetUp();
    ASSERT_TRUE(CreateDirectoryW(L"C:\\Apps", nullptr));
    ASSERT_TRUE(CreateDirectoryW(kFolder.c_str(), nullptr));
    for (const std::wstring& name : m::FileNames(Payload())) {
      ASSERT_TRUE(
          CopyFileW((Payload() + L"\\" + name).c_str(), (kFolder + L"\\" + name).c_str(), TRUE))
          << Narrow(name);
      names_.push_back(name);
    }
    ASSERT_GE(names_.size(), 8u);
  }

  static std::wstring Payload() { return RequiredEnv(L"VX_PAYLOAD_DIR"); }

  void ExpectPayloadWhole() {
    for (const std::wstring& name : names_)
      EXPECT_EQ(m::FileBytes(kFolder + L"\\" + name), m::FileBytes(Payload() + L"\\" + name))
          << Narrow(name);
  }

  void ExpectInstalledThere() {
    EXPECT_EQ(m::FileBytes(kFolder + L"\\accounts\\Admin.uac")
                  .value_or("")
                  .rfind("Username=Admin\r\nPassword=pw\r\n", 0),
              0u);
    EXPECT_NE(m::FileBytes(kFolder + L"\\Settings.ini").value_or("").find("[Vexora GUI Language]"),
              std::string::npos);
    EXPECT_EQ(m::FileBytes(kFolder + L"\\Preferences.ini"), "[Language]\r\n1033\r\n");
    for (const wchar_t* link :
         {L"Vexora Administration.lnk", L"Uninstall.lnk", L"LICENSE.lnk", L"Vexora.lnk"}) {
      const std::optional<m::Shortcut> s = m::ReadShortcut(m::ProgramGroup() + L"\\" + link);
      ASSERT_TRUE(s.has_value()) << Narrow(link);
      EXPECT_TRUE(PathExists(s->target)) << Narrow(link) << " points at " << Narrow(s->target);
      EXPECT_EQ(UpperAscii(s->working_dir), UpperAscii(kFolder + L"\\")) << Narrow(link);
    }
  }

  std::vector<std::wstring> names_;
};

// The payload's own server runs meanwhile: its program file is the file to install, not an
// installed copy in use, so there is no question about it.
TEST_F(PayloadFolder, InstallingIntoItAsTheWorkingFolderKeepsThePayload) {
  HeldProgram server(kFolder + L"\\Vexora.exe");
  Start(L"-server . -admin . -password pw -quiet", kFolder);
  ExpectExitCode(0, kInstallLimit);
  EXPECT_TRUE(server.Running());
  ExpectPayloadWhole();
  ExpectInstalledThere();
}

TEST_F(PayloadFolder, InstallingIntoItByItsPathInOtherCaseKeepsThePayload) {
  Start(L"-server " + UpperAscii(kFolder) + L" -admin c:\\apps\\payload\\ -password pw -quiet",
        kFolder);
  ExpectExitCode(0, kInstallLimit);
  ExpectPayloadWhole();
  ExpectInstalledThere();
}

}  // namespace
}  // namespace vx::e2e
