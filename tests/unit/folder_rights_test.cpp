// The rights of the folders an installation makes and uses, on the fake machine: the
// descriptor each folder is made with, what becomes of a folder that was there before, and the
// account folder with and without the service.
#include "install/folder_rights.h"

#include <gtest/gtest.h>

#include <string>

#include "install/installation.h"
#include "os/fake/fake_os.h"
#include "os/recording_os.h"
#include "unit/installation_machine.h"

namespace vx::install {
namespace {

using test::kAdmin;
using test::kGroup;
using test::kServer;

class RightsView : public InstallationView {
 public:
  explicit RightsView(SetupChoices c) : choices_(std::move(c)) {}
  SetupChoices Choices() const override { return choices_; }
  void BeginProgress() override {}
  void StepProgress(int) override {}
  void CompleteProgress(const Utf16&) override {}

 private:
  SetupChoices choices_;
};

SetupChoices BothWith(bool service) {
  SetupChoices c;
  c.install_server = true;
  c.server_folder = u"C:\\Apps\\Vexora";
  c.system_service = service;
  c.load_server = !service;
  c.install_admin = true;
  c.admin_folder = u"C:\\Apps\\Admin";
  c.create_admin = true;
  c.admin_password = u"pw";
  return c;
}

// An installation run on the fake machine, with a log of its own lines in memory.
struct RightsMachine : test::InstallationMachine {
  void Install(bool service) {
    RightsView view(BothWith(service));
    RunInstallation(Context(), view);
  }
  // The descriptor the folder has of its own ("" where it has its parent's).
  Ansi Own(const Ansi& folder) const { return fake.files.Security(folder); }
};

constexpr char kAccounts[] = "C:\\Apps\\Vexora\\accounts";

TEST(FolderRights, EveryFolderTheRunMakesHasProgramFolderRightsFromTheStart) {
  for (const bool service : {true, false}) {
    SCOPED_TRACE(service ? "with the service" : "without the service");
    RightsMachine m;
    m.Install(service);
    // "C:\Apps" is made by the run too, on the way to the server's folder.
    for (const char* folder : {"C:\\Apps", kServer, kAdmin, kGroup})
      EXPECT_EQ(m.Own(folder), kProgramFolderRights) << folder;
    // Made with them, not set afterwards: no folder's rights were changed.
    for (const std::string& call : m.fake.faults.calls()) EXPECT_NE(call, "SetNamedSecurityInfo");
    Ansi read;
    ASSERT_EQ(m.fake.files.ReadSecurity(Ansi(kServer) + "Vexora.exe", read), os::kErrorSuccess);
    EXPECT_FALSE(GrantsOthers(read, kChangeRights)) << "the program inherits them: " << read;
    // The account folder: only SYSTEM and Administrators with the service; otherwise what it
    // inherits, which lets the signed-in user's server read the account file.
    EXPECT_EQ(m.Own(kAccounts), service ? Ansi(kAccountFolderRights) : Ansi());
    ASSERT_EQ(m.fake.files.ReadSecurity(Ansi(kAccounts) + "\\Admin.uac", read), os::kErrorSuccess);
    EXPECT_EQ(GrantsOthers(read, kAnyRight), !service) << read;
  }
}

// On a new machine, a folder made under C:\ without rights would let every user change it.
TEST(FolderRights, APlainFolderUnderTheSystemDriveIsOpenToUsers) {
  os::FakeOs fake;
  ASSERT_EQ(fake.files.CreateDirectories("C:\\Plain"), os::kErrorSuccess);
  Ansi read;
  ASSERT_EQ(fake.files.ReadSecurity("C:\\Plain", read), os::kErrorSuccess);
  EXPECT_TRUE(GrantsOthers(read, kChangeRights)) << read;
}

TEST(FolderRights, AnExistingProgramFolderOpenToUsersGetsProgramFolderRights) {
  const struct {
    const char* what;
    const char* rights;
    bool replaced;
  } cases[] = {
      {"owned by a user", "O:S-1-5-21-1-2-3-1001D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true},
      {"Authenticated Users may modify",
       "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)", true},
      {"Users may add files (inherit only)",
       "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;DC;;;BU)", true},
      {"Everyone may change its rights", "O:BAD:PAI(A;OICI;FA;;;SY)(A;;WD;;;WD)", true},
      {"no DACL", "O:BA", true},
      {"like the program-files folder",
       "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:PAI"
       "(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
       "(A;OICIIO;GA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
       "(A;OICI;0x1200a9;;;AC)",
       false},
      {"SYSTEM and Administrators only", "O:SYD:P(A;OICI;FA;;;S-1-5-18)(A;OICI;GA;;;BA)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RightsMachine m;
    os::RecordingOs recording(m.fake.os);
    m.fake.files.AddDirectory("C:\\Apps");
    m.fake.files.SetSecurity("C:\\Apps", kProgramFolderRights);
    for (const char* folder : {kServer, kAdmin}) {
      m.fake.files.AddDirectory(folder);
      m.fake.files.SetSecurity(folder, c.rights);
    }
    RightsView view(BothWith(true));
    InstallationLog log(m.fake.os, "C:\\setup.log");
    recording.Attach(&log);
    m.unattended.log = &log;
    RunInstallation({recording.os(), m.app, m.languages, *m.link, m.services.get(), m.unattended},
                    view);
    recording.Attach(nullptr);
    const std::string text = m.fake.files.Text("C:\\setup.log").value_or("");
    for (const char* folder : {kServer, kAdmin}) {
      EXPECT_EQ(m.Own(folder), c.replaced ? Ansi(kProgramFolderRights) : Ansi(c.rights)) << folder;
      Ansi bare = folder;
      bare.pop_back();
      const std::string note = "Folder rights\t" + bare +
                               ": users who are not administrators may change it (" + c.rights +
                               "); it gets the rights of a program folder";
      EXPECT_EQ(text.find(note) != std::string::npos, c.replaced) << text;
      EXPECT_EQ(text.find("Take over\t" + bare + " with rights " + kProgramFolderRights + "\tok") !=
                    std::string::npos,
                c.replaced)
          << text;
    }
  }
}

TEST(FolderRights, AnExistingAccountFolderFollowsTheService) {
  RightsMachine m;
  m.fake.files.AddDirectory("C:\\Apps");
  m.fake.files.SetSecurity("C:\\Apps", kProgramFolderRights);
  m.fake.files.AddDirectory(kAccounts);  // inherits C:\'s: open to users
  m.Install(true);
  EXPECT_EQ(m.Own(kAccounts), kAccountFolderRights);
  // Without the service again: back to what it inherits, for the user's own server.
  m.Install(false);
  EXPECT_EQ(m.Own(kAccounts), "");
  Ansi read;
  ASSERT_EQ(m.fake.files.ReadSecurity(kAccounts, read), os::kErrorSuccess);
  EXPECT_TRUE(GrantsOthers(read, kAnyRight)) << read;
}

TEST(FolderRights, GrantsOthersReadsOwnersAndEntries) {
  const struct {
    const char* sddl;
    uint32_t rights;
    bool grants;
  } cases[] = {
      {kProgramFolderRights, kChangeRights, false},
      {kProgramFolderRights, kAnyRight, true},  // Users may read
      {kAccountFolderRights, kAnyRight, false},
      {"O:BAD:P(D;OICI;FA;;;WD)(A;OICI;FA;;;BA)", kAnyRight, false},  // denying grants nothing
      {"O:BAD:P(A;OICI;FRFX;;;WD)", kChangeRights, false},
      {"O:BAD:P(A;OICI;SD;;;WD)", kChangeRights, true},     // delete
      {"O:BAD:P(A;OICI;WO;;;BU)", kChangeRights, true},     // take ownership
      {"O:BAD:P(A;OICI;0x100;;;BU)", kChangeRights, true},  // write attributes
      {"O:BAD:P(A;OICI;ZZ;;;BU)", kChangeRights, true},     // a code unknown: counts as all
      {"O:BAD:NO_ACCESS_CONTROL", kChangeRights, true},
      {"O:BAD:P", kAnyRight, false},  // an empty DACL
      {"O:BUD:P(A;OICI;FA;;;BA)", kChangeRights, true},
      {"O:BAG:SYD:P(A;OICI;FA;;;SY)", kChangeRights, false},
  };
  for (const auto& c : cases) EXPECT_EQ(GrantsOthers(c.sddl, c.rights), c.grants) << c.sddl;
}

}  // namespace
}  // namespace vx::install
