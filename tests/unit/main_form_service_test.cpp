// The wizard's service option follows whether a service control manager can be had.
#include <gtest/gtest.h>

#include <functional>

#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

TEST(MainFormService, TheServiceBoxIsOfferedOnlyWithAServiceManager) {
  struct Case {
    const char* what;
    std::function<void(os::FakeOs&)> arrange;
    bool offered;
    bool wrapper;  // SvcMan is kept
  } cases[] = {
      {"a service manager", [](os::FakeOs&) {}, true, true},
      {"no rights to the manager", [](os::FakeOs& f) { f.services.manager_denied = true; }, false,
       false},
      {"no advapi32.dll", [](os::FakeOs& f) { f.services.library_missing = true; }, false, false},
      {"an entry point missing",
       [](os::FakeOs& f) { f.services.missing_entry_points = {"QueryServiceConfigA"}; }, false,
       false},
      {"not the NT family", [](os::FakeOs& f) { f.system.nt_platform = false; }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    os::FakeOs fake;
    // The machine must be arranged before TMain is built: visibility is checked straight after
    // construction, with no later event that could correct it.
    c.arrange(fake);
    lang::TLanguageCatalogue languages{fake.os};
    // Declared before the form, so that the catalogue is still installed process-wide while the
    // form is destroyed.
    lang::ScopedTranslationManager process_wide{languages};
    test::HeadlessApp app;
    TMain m(fake.os, app);
    EXPECT_EQ(m.cbSystemService->visible(), c.offered);
    EXPECT_FALSE(m.cbSystemService->checked());
    // A withdrawn box does not imply a null wrapper. Off the NT family the object is kept but
    // Available() is false, while a refused manager, a missing library or a missing entry point
    // leaves null. Hence the null check before Available() is called.
    EXPECT_EQ(m.svc_man() != nullptr, c.wrapper);
    if (m.svc_man()) {
      EXPECT_EQ(m.svc_man()->Available(), c.offered);
    }
    EXPECT_TRUE(app.error_boxes.empty() && app.dialogs.empty()) << "withdrawn without a word";
    // The rest of the form is created as usual.
    EXPECT_EQ(m.LocationServer->text(), u"C:\\Program Files\\Vexora");
    EXPECT_TRUE(m.cbInstallServer->checked());
  }
}

}  // namespace
}  // namespace vx
