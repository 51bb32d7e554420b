// The security page holds the user while an account is to be created with two different
// passwords, also when its show handler ticks the account box again behind the user's back.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "unit/wizard_machine.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

constexpr int kSecurityPage = 2;

class SecurityPage : public test::WizardMachine {
 protected:
  SecurityPage() {
    for (const char* folder : {"C:\\Setup", "C:\\Users\\user\\Desktop",
                               "C:\\Users\\user\\Start Menu\\Programs\\Startup"})
      fake_.files.AddDirectory(folder);
  }
  TMain& Show() {
    main_ = std::make_unique<TMain>(fake_.os, app_);
    main_->NotifyShown();
    return *main_;
  }
  int Page() const { return main_->PageControl->active_page_index(); }
  std::vector<Utf16> Messages() const {
    std::vector<Utf16> texts;
    for (const auto& d : app_.dialogs) texts.push_back(d.plan.message);
    return texts;
  }
  // Where a run would have left its first traces.
  void ExpectNothingInstalled() const {
    EXPECT_FALSE(main_->InstallStep4->visible()) << "the progress display shows";
    for (const char* folder :
         {"C:\\Users\\user\\Start Menu\\Programs\\Vexora Suite", "C:\\Program Files\\Vexora",
          "C:\\Program Files\\Vexora Administration"})
      EXPECT_FALSE(fake_.files.DirectoryExists(folder)) << folder;
  }
};

// A way from the security page, with the account box unticked, back to it again.
struct Route {
  const char* name;
  std::function<void(TMain&)> away_and_back;
};

void PrintTo(const Route& route, std::ostream* os) {
  *os << route.name;
}

class SecurityPageRoute : public SecurityPage, public testing::WithParamInterface<Route> {};

TEST_P(SecurityPageRoute, AnAccountTickedAgainHoldsNextWithDifferentPasswords) {
  TMain& m = Show();
  m.Next->Click();
  m.Next->Click();
  ASSERT_EQ(Page(), kSecurityPage);
  ASSERT_TRUE(m.cbCreateAdmin->checked());
  m.AdminPassword1->SetText(u"secret");
  m.AdminPassword2->SetText(u"secrets");
  ASSERT_FALSE(m.Next->enabled());
  // Without an account the passwords do not matter: the way is open both ways.
  m.cbCreateAdmin->Click();
  ASSERT_FALSE(m.cbCreateAdmin->checked());
  ASSERT_TRUE(m.Next->enabled());
  ASSERT_TRUE(m.Back->enabled());

  ASSERT_NO_FATAL_FAILURE(GetParam().away_and_back(m));
  ASSERT_EQ(Page(), kSecurityPage);
  ASSERT_TRUE(m.cbCreateAdmin->checked()) << "the page no longer offers the account";
  EXPECT_EQ(m.AdminPassword1->text(), u"secret");
  EXPECT_EQ(m.AdminPassword2->text(), u"secrets");
  EXPECT_FALSE(m.Next->enabled());
  EXPECT_FALSE(m.Back->enabled());
  EXPECT_TRUE(Messages().empty());

  // Neither Next (a click, Enter) nor a tab leaves the page; nothing is installed.
  m.Next->Click();
  EXPECT_EQ(Page(), kSecurityPage);
  EXPECT_FALSE(m.PageControl->UserSelectPage(1));
  EXPECT_EQ(Page(), kSecurityPage);
  EXPECT_EQ(Messages(), std::vector<Utf16>{u"Passwords not identical."});
  ExpectNothingInstalled();

  // Once the passwords match, the same Next starts the run.
  m.AdminPassword2->SetText(u"secret");
  ASSERT_TRUE(m.Next->enabled());
  m.Next->Click();
  EXPECT_TRUE(m.InstallStep4->visible());
  EXPECT_TRUE(fake_.files.DirectoryExists("C:\\Program Files\\Vexora"));
}

INSTANTIATE_TEST_SUITE_P(AwayAndBack, SecurityPageRoute,
                         testing::Values(Route{"BackNext",
                                               [](TMain& m) {
                                                 m.Back->Click();
                                                 m.Next->Click();
                                               }},
                                         Route{"ComponentsTabSecurityTab",
                                               [](TMain& m) {
                                                 ASSERT_TRUE(m.PageControl->UserSelectPage(1));
                                                 ASSERT_TRUE(
                                                     m.PageControl->UserSelectPage(kSecurityPage));
                                               }},
                                         Route{"InformationTabNextNext",
                                               [](TMain& m) {
                                                 ASSERT_TRUE(m.PageControl->UserSelectPage(0));
                                                 m.Next->Click();
                                                 m.Next->Click();
                                               }}),
                         [](const testing::TestParamInfo<Route>& route) {
                           return std::string(route.param.name);
                         });

}  // namespace
}  // namespace vx
