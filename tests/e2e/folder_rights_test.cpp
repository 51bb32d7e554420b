// The rights of the folders the installation makes, read back with GetNamedSecurityInfo under
// Wine. Wine keeps a file's rights as its Unix mode: a folder made with rights for SYSTEM and
// Administrators (and Users' reading) reads back without the Everyone entry that a plain folder
// shows, which is what can be seen of the rights here.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "install_exe_test.h"
#include "machine_reader.h"

namespace vx::e2e {
namespace {

// The owner and DACL of `path` as SDDL text; empty when they cannot be read.
std::wstring Rights(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
    return L"";
  LPWSTR text = nullptr;
  std::wstring sddl;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          &text, nullptr)) {
    sddl = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

using FolderRights = InstallExeTest;

TEST_F(FolderRights, TheFoldersTheRunMakesGrantEveryoneNothing) {
  // A plain folder beside them, made without rights of its own, grants Everyone (WD) access.
  const std::wstring plain = L"C:\\Apps\\plain";
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Apps", nullptr));
  ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
  ASSERT_NE(Rights(plain).find(L";;;WD)"), std::wstring::npos) << Narrow(Rights(plain));

  Start(L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -systemService -quiet");
  ExpectExitCode(0, kInstallLimit);
  for (const std::wstring& folder : {kServer, kS + L"accounts", kAdmin}) {
    const std::wstring rights = Rights(folder);
    SCOPED_TRACE(Narrow(folder) + ": " + Narrow(rights));
    EXPECT_FALSE(rights.empty());
    EXPECT_EQ(rights.find(L";;;WD)"), std::wstring::npos);
  }
}

}  // namespace
}  // namespace vx::e2e
