// The security page through the real windows: the account box that its show handler ticks
// again holds the user on the page with two different passwords: neither Enter nor a tab
// goes on.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "install_exe_test.h"

namespace vx::e2e {
namespace {

class SecurityPageRoute : public InstallExeTest {
 protected:
  // The page `index` is the one shown, its tab selected.
  static void ExpectPage(const Window& form, int index) {
    Window page = form.Child(L"InstallStep" + std::to_wstring(index + 1));
    ASSERT_TRUE(WaitUntil([&] { return page.Shown(); })) << "page " << index + 1 << " not shown";
    EXPECT_EQ(form.Child(L"PageControl").SelectedTab(), index);
  }
};

TEST_F(SecurityPageRoute, AnAccountTickedAgainOnReturnHoldsNextWithDifferentPasswords) {
  Window form = Start(L"").WaitForWindow(L"Main");
  form.Child(L"Next").Click();
  ASSERT_NO_FATAL_FAILURE(ExpectPage(form, 1));
  form.Child(L"Next").Click();
  ASSERT_NO_FATAL_FAILURE(ExpectPage(form, 2));
  Window account = form.Child(L"cbCreateAdmin");
  Window next = form.Child(L"Next");
  ASSERT_TRUE(account.Checked());
  form.Child(L"AdminPassword1").Type(L"secret");
  form.Child(L"AdminPassword2").Type(L"secrets");
  ASSERT_FALSE(next.Enabled());
  account.Click();
  ASSERT_FALSE(account.Checked());
  ASSERT_TRUE(next.Enabled());

  form.Child(L"Back").Click();
  ASSERT_NO_FATAL_FAILURE(ExpectPage(form, 1));
  next.Click();
  ASSERT_NO_FATAL_FAILURE(ExpectPage(form, 2));
  EXPECT_TRUE(account.Checked()) << "the page no longer offers the account";
  EXPECT_FALSE(next.Enabled());
  EXPECT_FALSE(form.Child(L"Back").Enabled());

  // Enter (Next is the default button), then a tab click: its refusal shows only once the
  // key posted before it was handled.
  program().PressKey(VK_RETURN);
  form.Child(L"PageControl").ClickTab(L"Step 2: Components");
  Window dialog = program().WaitForWindow(L"MessageDialog");
  EXPECT_EQ(dialog.Child(L"Message").Text(), L"Passwords not identical.");
  dialog.Child(L"OK").Click();
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog.handle()); }));
  ASSERT_NO_FATAL_FAILURE(ExpectPage(form, 2));
  EXPECT_FALSE(form.Child(L"InstallStep4").Shown());

  form.PostClose();
  ExpectExitCode(0);
  ExpectNothingInstalled();
}

}  // namespace
}  // namespace vx::e2e
