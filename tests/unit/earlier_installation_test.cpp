// -suite over an earlier installation: the choices it stands for are read back from the machine,
// and an update through the package manager's switches leaves the installation as it was.
#include "install/earlier_installation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "os/fake/fake_os.h"
#include "setup/command_line.h"
#include "setup/program.h"
#include "unit/headless_app.h"
#include "unit/machine_snapshot.h"
#include "unit/translation_data.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

// The switches the package manager's manifest gives an update.
constexpr char kUpdate[] = "Install.exe -suite -quiet -suppressDialogs";

class SuiteUpdate : public testing::Test {
 protected:
  SuiteUpdate() {
    test::AddTranslationResources(fake_.resources);
    for (const char* name :
         {"Vexora.exe", "VexoraAdmin.exe", "InstallService.bat", "UninstallService.bat",
          "StartService.bat", "StopService.bat", "Uninstall.exe", "LICENSE.htm"})
      fake_.files.AddFile(Ansi("C:\\Setup\\") + name, Ansi("payload ") + name);
    for (const char* folder :
         {"C:\\Users\\user\\Desktop", "C:\\Users\\user\\Start Menu\\Programs\\Startup", "D:\\"})
      fake_.files.AddDirectory(folder);
  }

  int Run(const std::string& line) {
    test::HeadlessApp app;
    return RunSetup(line, fake_.os, app);
  }

  // The choices the form holds after `line` (as an installation would read them), and the ones
  // the machine shows now.
  install::SetupChoices ChoicesOf(const std::string& line) {
    lang::TLanguageCatalogue languages(fake_.os);
    lang::ScopedTranslationManager process_wide(languages);
    test::HeadlessApp app;
    TMain main(fake_.os, app);
    ApplyCommandLine(SplitCommandLine(line), main);
    install::SetupChoices choices = main.Choices();
    if (!choices.install_server) choices.server_folder.clear();
    if (!choices.install_admin) choices.admin_folder.clear();
    return choices;
  }
  std::optional<install::SetupChoices> Found() {
    lang::TLanguageCatalogue languages(fake_.os);
    lang::ScopedTranslationManager process_wide(languages);
    test::HeadlessApp app;
    TMain main(fake_.os, app);
    return main.FindEarlierInstallation();
  }

  os::FakeOs fake_;
};

// Each installation as an administrator made it: the update finds its choices and leaves every
// file, value, shortcut and the service as they were.
class SuiteUpdateOver : public SuiteUpdate, public testing::WithParamInterface<const char*> {};

TEST_P(SuiteUpdateOver, KeepsEveryChoiceOfTheEarlierInstallation) {
  const std::string installation = GetParam();
  ASSERT_EQ(Run(installation + " -quiet -suppressDialogs"), 0);
  const test::MachineSnapshot installed = test::Snapshot(fake_);

  const std::optional<install::SetupChoices> found = Found();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, ChoicesOf(installation));

  EXPECT_EQ(Run(kUpdate), 0);
  EXPECT_EQ(test::Difference(installed, test::Snapshot(fake_)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Installations, SuiteUpdateOver,
    testing::Values(
        // the service; the administration program at logon and on the desktop
        "Install.exe -server C:\\Apps\\Vexora -systemService -admin C:\\Apps\\Admin "
        "-adminAtBoot -adminOnDesktop",
        // the Run value and the server's desktop shortcut
        "Install.exe -server C:\\Apps\\Vexora -serverAtBoot -serverOnDesktop",
        // the server alone, started by nobody: found through the group's shortcut
        "Install.exe -server D:\\FTP",
        // the service with a desktop shortcut as well (asked for after the service)
        "Install.exe -server C:\\Apps\\Vexora -systemService -serverOnDesktop",
        // the administration program alone, in a folder whose name holds a blank
        "Install.exe -admin \"D:\\Tools\\Vexora Admin\" -adminOnDesktop"));

TEST_F(SuiteUpdate, OptionsAfterItStillChangeTheChoices) {
  ASSERT_EQ(Run("Install.exe -server C:\\Apps\\Vexora -serverAtBoot -quiet -suppressDialogs"), 0);
  ASSERT_EQ(Run("Install.exe -suite -systemService -quiet -suppressDialogs -log C:\\setup.log"), 0);
  EXPECT_NE(
      fake_.files.Text("C:\\setup.log").value_or("").find("\tEarlier installation\tfound\r\n"),
      std::string::npos);
  EXPECT_NE(fake_.services.Find("VexoraSvc"), nullptr);
  EXPECT_EQ(fake_.services.Find("VexoraSvc")->image_path,
            "\"C:\\Apps\\Vexora\\Vexora.exe\" /service");
  EXPECT_EQ(fake_.registry.Value(install::kRunKeyPath, "Vexora"), std::nullopt);
  // The administration program was not there, and -suite does not add it.
  EXPECT_FALSE(fake_.files.DirectoryExists("C:\\Program Files\\Vexora Administration"));
}

TEST_F(SuiteUpdate, WithoutAnEarlierInstallationInstallsBothProgramsWhereTheFormProposes) {
  EXPECT_EQ(Found(), std::nullopt);
  ASSERT_EQ(Run(kUpdate), 0);
  EXPECT_TRUE(fake_.files.FileExists("C:\\Program Files\\Vexora\\Vexora.exe"));
  EXPECT_TRUE(fake_.files.FileExists("C:\\Program Files\\Vexora Administration\\VexoraAdmin.exe"));
}

// A trace that leads to a folder the program has left is passed over for the next one.
TEST_F(SuiteUpdate, TakesTheFirstTraceWhoseFolderHoldsTheProgram) {
  ASSERT_EQ(Run("Install.exe -server C:\\Apps\\Vexora -serverAtBoot -serverOnDesktop -quiet "
                "-suppressDialogs"),
            0);
  // The Run value names a folder that is gone; the group's shortcut still leads to the server.
  fake_.registry.SetValue(install::kRunKeyPath, "Vexora", "\"C:\\Old\\Vexora.exe\"");
  std::optional<install::SetupChoices> found = Found();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->server_folder, u"C:\\Apps\\Vexora");
  EXPECT_TRUE(found->load_server);

  // Once no trace leads to a folder that holds it, the server is not there.
  ASSERT_FALSE(fake_.files.DeleteFile("C:\\Apps\\Vexora\\Vexora.exe"));
  EXPECT_EQ(Found(), std::nullopt);
}

// The key of a service removed while it ran stays until it stops; a Run value beside it says that
// the last run chose no service.
TEST_F(SuiteUpdate, ARunValueBesideAServiceKeyMeansNoService) {
  ASSERT_EQ(Run("Install.exe -server C:\\Apps\\Vexora -serverAtBoot -quiet -suppressDialogs"), 0);
  fake_.registry.SetValue(install::kServiceKeyPath, "ImagePath",
                          "\"C:\\Apps\\Vexora\\Vexora.exe\" /service");
  const std::optional<install::SetupChoices> found = Found();
  ASSERT_TRUE(found.has_value());
  EXPECT_FALSE(found->system_service);
  EXPECT_TRUE(found->load_server);
}

// Each trace alone leads to its program: a machine with every trace removed but one.
TEST_F(SuiteUpdate, EachTraceAloneLeadsToItsProgram) {
  ASSERT_EQ(Run("Install.exe -server \"C:\\Apps\\Vexora FTP\" -systemService -serverOnDesktop "
                "-admin C:\\Apps\\Admin -adminAtBoot -adminOnDesktop -quiet -suppressDialogs"),
            0);
  const Ansi group = "C:\\Users\\user\\Start Menu\\Programs\\Vexora Suite\\";
  const Ansi startup = "C:\\Users\\user\\Start Menu\\Programs\\Startup\\";
  const Ansi desktop = "C:\\Users\\user\\Desktop\\";
  const Ansi server = "C:\\Apps\\Vexora FTP\\Vexora.exe";
  const Ansi admin = "C:\\Apps\\Admin\\VexoraAdmin.exe";
  auto bytes = [&](const Ansi& path) { return *fake_.files.Contents(path); };
  // A trace is a shortcut file with its bytes, or a registry value.
  struct Trace {
    const char* what;
    Ansi file;
    os::Bytes link;
    const char* key;
    const char* name;
    Ansi value;
    bool leads_to_server;
  };
  auto link = [&](const char* what, const Ansi& file, const Ansi& copied_from) {
    return Trace{what, file, bytes(copied_from), nullptr, nullptr, {}, false};
  };
  auto value = [](const char* what, const char* key, const char* name, Ansi data, bool to_server) {
    return Trace{what, {}, {}, key, name, std::move(data), to_server};
  };
  const Trace traces[] = {
      value("the service, quoted", install::kServiceKeyPath, "ImagePath",
            "\"" + server + "\" /service", true),
      value("the service, unquoted", install::kServiceKeyPath, "ImagePath", server + " /service",
            true),
      value("the Run value", install::kRunKeyPath, "Vexora", "\"" + server + "\"", true),
      link("the group's server shortcut", group + "Vexora.lnk", desktop + "Vexora.lnk"),
      link("the group's Start Service shortcut", group + "Vexora - Start Service.lnk",
           group + "Vexora - Start Service.lnk"),
      link("the desktop's server shortcut", desktop + "Vexora.lnk", desktop + "Vexora.lnk"),
      value("the entry, server", install::kUninstallKeyPath, "DisplayIcon", server, true),
      link("the group's administration shortcut", group + "Vexora Administration.lnk",
           group + "Vexora Administration.lnk"),
      link("the Startup folder's shortcut", startup + "Vexora Administration.lnk",
           startup + "Vexora Administration.lnk"),
      link("the desktop's administration shortcut", desktop + "Vexora Administration.lnk",
           desktop + "Vexora Administration.lnk"),
      value("the entry, administration", install::kUninstallKeyPath, "DisplayIcon", admin, false),
  };
  auto remove_every_trace = [&] {
    for (const Trace& t : traces) {
      if (!t.file.empty()) fake_.files.DeleteFile(t.file);
      if (t.key) fake_.registry.DeleteKey(t.key);
    }
  };
  for (const Trace& t : traces) {
    SCOPED_TRACE(t.what);
    remove_every_trace();
    if (!t.file.empty()) fake_.files.AddFile(t.file, std::string(t.link.begin(), t.link.end()));
    if (t.key) fake_.registry.SetValue(t.key, t.name, t.value);
    const bool to_server = t.key ? t.leads_to_server : t.file.find("Administration") == Ansi::npos;
    const std::optional<install::SetupChoices> found = Found();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->install_server, to_server);
    EXPECT_EQ(found->install_admin, !to_server);
    EXPECT_EQ(to_server ? found->server_folder : found->admin_folder,
              to_server ? u"C:\\Apps\\Vexora FTP" : u"C:\\Apps\\Admin");
  }
  remove_every_trace();
  EXPECT_EQ(Found(), std::nullopt);
}

}  // namespace
}  // namespace vx
