// Machines a local user prepared before an administrator installs the suite with the service,
// on the fake machine, whose descriptors say what the user may do afterwards. For each: a quiet
// installation with the service, then the same again as an update; whether it ends in an error
// (1603 for a quiet run) or installs; and then that the user can neither change a file the
// service runs or reads nor reach the password.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/error.h"
#include "install/folder_rights.h"
#include "install/installation.h"
#include "os/fake/fake_os.h"
#include "os/sddl.h"
#include "unit/installation_machine.h"

namespace vx::install {
namespace {

constexpr char kUser[] = "S-1-5-21-1-2-3-1001";
constexpr char kPassword[] = "s3cret-pw";
// What the user owns and may do anything with.
const Ansi kUserOwned =
    Ansi("O:") + kUser + "D:P(A;OICI;FA;;;" + kUser + ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
const Ansi kAdminOnly = kProgramFolderRights;

class HostileView : public InstallationView {
 public:
  SetupChoices Choices() const override {
    SetupChoices c;
    c.install_server = true;
    c.server_folder = u"C:\\Apps\\Vexora";
    c.system_service = true;
    c.create_admin = true;
    c.admin_password = u"s3cret-pw";
    c.install_admin = true;
    c.admin_folder = u"C:\\Apps\\Admin";
    return c;
  }
  void BeginProgress() override {}
  void StepProgress(int) override {}
  void CompleteProgress(const Utf16&) override {}
};

struct Row {
  const char* what;
  std::function<void(os::FakeFileSystem&)> prepare;
  bool installs;      // false: the run ends in an error (1603 unattended), and changes nothing
  const char* error;  // a part of the error's text
  Ansi held = {};     // a file the user holds open (sharing reading and writing)
};

void AdminsApps(os::FakeFileSystem& files) {
  files.AddDirectory("C:\\Apps");
  files.SetSecurity("C:\\Apps", kAdminOnly);
}

const Row kRows[] = {
    {"a program folder owned by a user who denies administrators changing its rights",
     [](os::FakeFileSystem& files) {
       AdminsApps(files);
       files.AddDirectory("C:\\Apps\\Vexora");
       files.SetSecurity(
           "C:\\Apps\\Vexora",
           Ansi("O:") + kUser + "D:P(D;OICI;WDWO;;;BA)(A;OICI;FA;;;" + kUser + ")(A;OICI;FA;;;SY)");
     },
     true, ""},
    {"a planted version.dll, the user's StartService.bat and Admin.uac inside",
     [](os::FakeFileSystem& files) {
       AdminsApps(files);
       files.AddDirectory("C:\\Apps\\Vexora");
       files.SetSecurity("C:\\Apps\\Vexora", kAdminOnly);
       for (const char* name : {"version.dll", "StartService.bat", "accounts\\Admin.uac"}) {
         files.AddFile(Ansi("C:\\Apps\\Vexora\\") + name, "the user's");
         files.SetSecurity(Ansi("C:\\Apps\\Vexora\\") + name, kUserOwned);
       }
       files.AddDirectory("C:\\Apps\\Vexora\\plugins");
       files.SetSecurity("C:\\Apps\\Vexora\\plugins", kUserOwned);
     },
     true, ""},
    {"Admin.uac held open by the user with write sharing",
     [](os::FakeFileSystem& files) {
       AdminsApps(files);
       files.AddFile("C:\\Apps\\Vexora\\accounts\\Admin.uac", "the user's");
       files.SetSecurity("C:\\Apps\\Vexora\\accounts\\Admin.uac", kUserOwned);
       files.HoldSharingWrites("C:\\Apps\\Vexora\\accounts\\Admin.uac");
     },
     false, "Cannot create file \"C:\\Apps\\Vexora\\accounts\\Admin.uac\"",
     "C:\\Apps\\Vexora\\accounts\\Admin.uac"},
    {"a parent the user owns",
     [](os::FakeFileSystem& files) {
       files.AddDirectory("C:\\Apps");
       files.SetSecurity("C:\\Apps", kUserOwned);
     },
     false, "the folder \"C:\\Apps\" on the way"},
    {"a parent made in the drive's root, Authenticated Users modify it",
     [](os::FakeFileSystem& files) { files.AddDirectory("C:\\Apps"); }, false,
     "the folder \"C:\\Apps\" on the way"},
    {"a junction at the program folder to the user's folder",
     [](os::FakeFileSystem& files) {
       AdminsApps(files);
       files.AddDirectory("C:\\Users\\evil\\v");
       files.SetSecurity("C:\\Users\\evil\\v", kUserOwned);
       files.AddLink("C:\\Apps\\Vexora", "C:\\Users\\evil\\v");
     },
     false, "\"C:\\Apps\\Vexora\" is a link"},
    {"a junction at a parent to the user's folder",
     [](os::FakeFileSystem& files) {
       files.AddDirectory("C:\\Users\\evil\\apps");
       files.SetSecurity("C:\\Users\\evil\\apps", kUserOwned);
       files.AddLink("C:\\Apps", "C:\\Users\\evil\\apps");
     },
     false, "\"C:\\Apps\" is a link"},
};

// Whether the user may change the file or folder (or, `read`, look into it), or delete or rename
// it through its folder.
bool UserMayChange(const os::FakeFileSystem& files, const Ansi& path, bool read) {
  uint32_t rights = kChangeRights & 0x0FFFFFFF;
  if (read) rights |= 0x1 | 0x80000000u;
  const size_t slash = path.rfind('\\');
  const Ansi parent = path.substr(0, slash);
  return (files.UserRights(path, kUser) & rights) ||
         (parent.size() > 2 && (files.UserRights(parent, kUser) & os::sddl::kDeleteChild));
}

TEST(HostileMachine, NothingTheServiceUsesStaysInAUsersReach) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    test::InstallationMachine m;
    m.unattended.suppress_dialogs = true;
    os::FakeFileSystem& files = m.fake.files;
    row.prepare(files);
    const std::vector<Ansi> before = files.List();
    for (const char* pass : {"installation", "update"}) {
      SCOPED_TRACE(pass);
      HostileView view;
      std::string error;
      try {
        RunInstallation(m.Context(), view);
      } catch (const Error& e) {
        error = Utf16ToUtf8(e.message());
      }
      if (row.installs) {
        EXPECT_EQ(error, "");
      } else {
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
        EXPECT_EQ(files.List(), before) << "nothing is left";
        EXPECT_FALSE(m.fake.services.Find(kServiceName));
      }

      // The password is nowhere the user can read it, nor in a file the user holds.
      for (const Ansi& path : files.List()) {
        const std::optional<std::string> text = files.Text(path);
        if (!text || text->find(kPassword) == std::string::npos) continue;
        EXPECT_FALSE(UserMayChange(files, path, true)) << path;
        EXPECT_FALSE(!row.held.empty() && files.SameFile(path, row.held)) << path;
      }
      if (!row.installs) continue;
      // Every file and folder of the server's (what the service runs and reads, and whatever
      // else is there), and each folder on the way to it.
      for (const Ansi& path : files.List()) {
        if (path.rfind("C:\\Apps\\Vexora\\", 0) != 0) continue;
        Ansi bare = path;
        if (bare.back() == '\\') bare.pop_back();
        EXPECT_FALSE(UserMayChange(files, bare, bare.find("accounts") != Ansi::npos)) << bare;
      }
      for (const char* folder : {"C:\\Apps", "C:\\Apps\\Vexora"})
        EXPECT_FALSE(UserMayChange(files, folder, false)) << folder;
      EXPECT_EQ(files.Text("C:\\Apps\\Vexora\\StartService.bat"), "payload StartService.bat");
    }
  }
}

}  // namespace
}  // namespace vx::install

namespace vx::install {
namespace {

// The user swaps a link in for the program folder after it was checked and made, right before
// the run opens it to install: the folder opened is not the one checked, and nothing goes there.
TEST(HostileMachine, AFolderSwappedForALinkAfterTheCheckGetsNothing) {
  test::InstallationMachine m;
  m.unattended.suppress_dialogs = true;
  os::FakeFileSystem& files = m.fake.files;
  AdminsApps(files);
  files.AddDirectory("C:\\Users\\evil\\v");
  files.SetSecurity("C:\\Users\\evil\\v", kUserOwned);
  files.before_hold_folder = [&](const Ansi& folder) {
    if (folder == "C:\\Apps\\Vexora") files.AddLink("C:\\Apps\\Vexora", "C:\\Users\\evil\\v");
  };
  HostileView view;
  std::string error;
  try {
    RunInstallation(m.Context(), view);
  } catch (const Error& e) {
    error = Utf16ToUtf8(e.message());
  }
  EXPECT_NE(error.find("\"C:\\Apps\\Vexora\\\" was replaced"), std::string::npos) << error;
  for (const Ansi& path : files.List())
    EXPECT_NE(path.rfind("C:\\Users\\evil\\v\\", 0), 0u) << path;
  EXPECT_FALSE(m.fake.services.Find(kServiceName));
}

}  // namespace
}  // namespace vx::install
