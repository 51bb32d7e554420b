// What an installation of one program of the suite must leave alone of the other: the
// administration program's recorded location when only the server is installed, and the
// running service when only the administration program is replaced. Driven through the
// program's whole course (command line or wizard) on the fake machine.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "os/fake/fake_os.h"
#include "setup/program.h"
#include "unit/headless_app.h"
#include "unit/installation_machine.h"
#include "unit/translation_data.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

using test::kAdmin;
using test::kPayload;
using test::kServer;

// A machine with the payload in the setup's working folder, on which the setup runs as a user
// starts it.
struct SetupMachine {
  SetupMachine() {
    test::AddTranslationResources(fake.resources);
    for (const char* name : kPayload)
      fake.files.AddFile(Ansi("C:\\Setup\\") + name, Ansi("payload ") + name);
    for (const char* folder :
         {"C:\\Users\\user\\Desktop", "C:\\Users\\user\\Start Menu\\Programs\\Startup"})
      fake.files.AddDirectory(folder);
  }
  int Setup(std::string_view command_line) { return RunSetup(command_line, fake.os, app); }
  std::string Text(const Ansi& path) const { return fake.files.Text(path).value_or("(none)"); }

  os::FakeOs fake;
  test::HeadlessApp app;
};

// --- The administration program's location ----------------------------------------------------

// The location is recorded only where none is: a wrong one written by a server-only
// installation would stay for good, and the server would look for the administration program
// where it never was.
TEST(ServerOnlyInstallation, NeverRecordsTheAdministrationLocation) {
  const std::string language = "[Vexora GUI Language]\r\n1033\r\n";
  struct Case {
    const char* what;
    const char* settings_before;  // null: no Settings.ini yet
    // Runs the server-only installation on the machine.
    std::function<void(SetupMachine&)> install;
    std::string settings_after;
  };
  auto quietly = [](SetupMachine& m) {
    // The administration folder edit keeps its default text; only its box is unticked.
    EXPECT_EQ(m.Setup("Install.exe -server C:\\Apps\\Vexora -quiet"), 0);
  };
  auto by_the_wizard = [](SetupMachine& m) {
    m.app.on_run = [](ui::Form& form) {
      auto& w = static_cast<TMain&>(form);
      w.Next->Click();
      w.LocationServer->SetText(u"C:\\Apps\\Vexora");
      w.LocationAdministration->SetText(u"D:\\Elsewhere\\Admin");
      w.cbInstallAdministration->Click();
      ASSERT_FALSE(w.cbInstallAdministration->checked());
      ASSERT_EQ(w.LocationAdministration->text(), u"D:\\Elsewhere\\Admin");
      w.Next->Click();
      w.Next->Click();  // the security page: the run
      ASSERT_TRUE(w.InstallStep4->visible()) << "the run did not start";
    };
    EXPECT_EQ(m.Setup("Install.exe"), 0);
  };
  const Case cases[] = {
      {"quiet, no settings yet", nullptr, quietly, "[INI-Version]\r\n1\r\n" + language},
      {"quiet, settings without the location", "[Server]\r\nPort=2121\r\n[INI-Version]\r\n1\r\n",
       quietly, "[Server]\r\nPort=2121\r\n[INI-Version]\r\n1\r\n" + language},
      {"quiet, settings with the language only", "[vexora gui language]\r\n1031\r\nlast\r\n",
       quietly, "[vexora gui language]\r\n1033\r\nlast\r\n[INI-Version]\r\n1\r\n"},
      {"wizard, text in the administration folder", nullptr, by_the_wizard,
       "[INI-Version]\r\n1\r\n" + language},
      {"wizard, settings without the location", "[INI-Version]\r\n1\r\n[Server]\r\n", by_the_wizard,
       "[INI-Version]\r\n1\r\n[Server]\r\n" + language},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupMachine m;
    const Ansi settings = kServer + Ansi("Settings.ini");
    if (c.settings_before) m.fake.files.AddFile(settings, c.settings_before);
    c.install(m);
    ASSERT_EQ(m.Text(kServer + Ansi("Vexora.exe")), "payload Vexora.exe") << "not installed";
    EXPECT_FALSE(m.fake.files.FileExists(kAdmin + Ansi("VexoraAdmin.exe")));
    EXPECT_EQ(m.Text(settings), c.settings_after);

    // The administration program installed later is recorded where it really is.
    EXPECT_EQ(m.Setup("Install.exe -server C:\\Apps\\Vexora -admin C:\\Apps\\Admin -quiet"), 0);
    const std::string now = m.Text(settings);
    EXPECT_NE(now.find("[Vexora Administration Location]\r\n\"C:\\Apps\\Admin\\VexoraAdmin.exe\""
                       "\r\n"),
              std::string::npos)
        << now;
    EXPECT_TRUE(m.app.dialogs.empty());
  }
}

// --- The service while the administration program is replaced -----------------------------------

// The service is the server's: ending the administration program is no reason to stop it, and
// a stopped service would leave the users of the server without it until someone starts it.
TEST(AdministrationOnlyInstallation, NeverStopsTheRunningService) {
  const std::string question =
      "Vexora Administration seems to be running, please close it to continue installation.";
  const struct {
    const char* what;
    std::vector<int> answers;
  } cases[] = {
      {"Yes", {mrYes}},
      {"Retry, then Yes", {mrRetry, mrYes}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetupMachine m;
    const Ansi server_program = kServer + Ansi("Vexora.exe");
    const Ansi admin_program = kAdmin + Ansi("VexoraAdmin.exe");
    m.fake.files.AddFile(server_program, "old server");
    m.fake.files.AddFile(admin_program, "old admin");
    os::FakeService& service = m.fake.services.Install(
        "VexoraSvc", "Vexora", "\"" + server_program + "\" /service", os::kServiceRunning);
    const uint32_t admin = m.fake.processes.Start(admin_program);
    m.app.dialog_answers = c.answers;

    EXPECT_EQ(m.Setup("Install.exe -admin C:\\Apps\\Admin -quiet"), 0);

    ASSERT_EQ(m.app.dialogs.size(), c.answers.size());
    for (const auto& d : m.app.dialogs) EXPECT_EQ(Utf16ToUtf8(d.plan.message), question);
    EXPECT_FALSE(m.fake.processes.process(admin).running);
    EXPECT_EQ(m.Text(admin_program), "payload VexoraAdmin.exe");
    // The service was never asked to stop and runs on, its program untouched.
    ASSERT_EQ(m.fake.services.Find("VexoraSvc"), &service);
    EXPECT_EQ(service.controls, std::vector<uint32_t>{});
    EXPECT_EQ(service.status.current_state, os::kServiceRunning);
    EXPECT_EQ(m.Text(server_program), "old server");
  }
}

}  // namespace
}  // namespace vx
