/*
 * Runs the setup from its command line on a fake machine and judges the course it took by the
 * windows run, the modal forms shown and the folders made. In the table help wins over the other
 * options, quiet installs without a window and passive installs within one. A second test builds
 * the usage window by itself and checks its texts, layout and Ok button.
 */
#include "setup/program.h"

#include <gtest/gtest.h>

#include "os/fake/fake_os.h"
#include "setup/usage_window.h"
#include "unit/headless_app.h"
#include "unit/translation_data.h"

namespace vx {
namespace {

TEST(Program, TakesTheCourseTheCommandLineAsksFor) {
  // Where an installation would go: the program group (made by every run) and the folders the
  // command lines name.
  const Ansi group = "C:\\Users\\user\\Start Menu\\Programs\\Vexora Suite";
  const Ansi server = "C:\\Apps\\Vexora";
  // With nobody operating the headless wizard, a plain Install.exe runs one window and installs
  // nothing; -server without a folder ends the same way, even with -quiet.
  struct Case {
    const char* line;
    int runs;
    std::vector<std::string> modal;
    bool installed;
  } cases[] = {
      {"Install.exe", 1, {}, false},
      {"Install.exe -quiet", 0, {}, true},
      {"Install.exe -quiet -?", 0, {"UsageInformation"}, false},
      {"Install.exe -server C:\\Apps\\Vexora -quiet /help", 0, {"UsageInformation"}, false},
      {"Install.exe /?", 0, {"UsageInformation"}, false},
      {"Install.exe -server -quiet", 1, {}, false},
      {"Install.exe -server C:\\Apps\\Vexora -quiet", 0, {}, true},
      // The passive run installs in the progress window (the one window run).
      {"Install.exe -server C:\\Apps\\Vexora -passive", 1, {}, true},
      {"Install.exe -passive -?", 0, {"UsageInformation"}, false},
  };
  for (const Case& c : cases) {
    os::FakeOs fake;
    test::AddTranslationResources(fake.resources);
    for (const char* name : {"Vexora.exe", "InstallService.bat", "UninstallService.bat",
                             "StartService.bat", "StopService.bat", "Uninstall.exe", "LICENSE.htm"})
      fake.files.AddFile(Ansi("C:\\Setup\\") + name, "payload");
    test::HeadlessApp app;
    EXPECT_EQ(RunSetup(c.line, fake.os, app), 0) << c.line;
    EXPECT_EQ(app.runs, c.runs) << c.line;
    EXPECT_EQ(app.modal_forms, c.modal) << c.line;
    EXPECT_EQ(fake.files.DirectoryExists(group), c.installed) << c.line;
    // A bare -quiet installs but not into this folder, and a help line can name it without
    // installing, so the folder is expected only when both hold.
    const bool server_named = std::string_view(c.line).find("Apps") != std::string_view::npos;
    EXPECT_EQ(fake.files.DirectoryExists(server), c.installed && server_named) << c.line;
  }
}

TEST(UsageWindow, HoldsTheOptionTexts) {
  TUsageInformation usage;
  EXPECT_EQ(usage.caption(), u"Install - Usage information");
  EXPECT_EQ(usage.Options[0]->caption(), u"-server \"<Path>\"");
  EXPECT_EQ(usage.Descriptions[8]->caption(),
            u"Don't show any dialogs, run with defaults and perform a quiet installation");
  EXPECT_EQ(usage.Descriptions[7]->bounds().top - usage.Descriptions[6]->bounds().top, 19);
  EXPECT_EQ(usage.Descriptions[0]->bounds().left, 168);
  EXPECT_EQ(usage.Descriptions[0]->bounds().width, 521);
  EXPECT_TRUE(usage.Ok->is_default());
  // The click alone sets the modal result; the form is never shown here.
  usage.Ok->Click();
  EXPECT_EQ(usage.modal_result(), 1);
}

}  // namespace
}  // namespace vx
