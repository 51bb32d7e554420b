#include "setup/program.h"

#include <gtest/gtest.h>

#include "os/fake/fake_os.h"
#include "setup/usage_window.h"
#include "unit/headless_app.h"

namespace vx {
namespace {

TEST(Program, TakesTheCourseTheCommandLineAsksFor) {
  os::FakeOs fake;
  struct Case {
    const char* line;
    int runs;
    std::vector<std::string> modal;
  } cases[] = {
      {"Install.exe", 1, {}},
      {"Install.exe -quiet", 0, {}},
      {"Install.exe -quiet -?", 0, {"UsageInformation"}},
      {"Install.exe /?", 0, {"UsageInformation"}},
      {"Install.exe -server -quiet", 1, {}},
  };
  for (const Case& c : cases) {
    test::HeadlessApp app;
    EXPECT_EQ(RunSetup(c.line, fake.os, app), 0) << c.line;
    EXPECT_EQ(app.runs, c.runs) << c.line;
    EXPECT_EQ(app.modal_forms, c.modal) << c.line;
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
  usage.Ok->Click();
  EXPECT_EQ(usage.modal_result(), 1);
}

}  // namespace
}  // namespace vx
