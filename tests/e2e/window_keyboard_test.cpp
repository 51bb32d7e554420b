// The wizard window at the keyboard: where the focus starts, what Escape, Enter, Alt with a
// letter and Ctrl+Tab do, and that a refused page change never shows the other page.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "install_exe_test.h"

namespace vx::e2e {
namespace {

const wchar_t kComponentsTab[] = L"Step 2: Components";
const wchar_t kSecurityTab[] = L"Step 3: Security";

// A key as the keyboard delivers it to `window` (posted: returns before it is handled).
void PostKey(const Window& window, WORD key, bool alt = false) {
  const LPARAM context = alt ? (LPARAM{1} << 29) : 0;
  const auto scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(window.handle(), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | scan | context);
  PostMessageW(window.handle(), alt ? WM_SYSKEYUP : WM_KEYUP, key,
               1 | scan | context | (LPARAM{1} << 30) | (LPARAM{1} << 31));
}

// Alt with a letter, as TranslateMessage makes it of the keys.
void PostAltLetter(const Window& window, wchar_t letter) {
  PostMessageW(window.handle(), WM_SYSCHAR, letter, 1 | (LPARAM{1} << 29));
}

// Keys as the keyboard sends them, to the foreground window, with their state (Ctrl held)
// known to the program as it reads them.
void SendKeys(std::initializer_list<std::pair<WORD, bool>> keys) {
  std::vector<INPUT> inputs;
  for (const auto& [key, down] : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void PressCtrlTab() {
  SendKeys({{VK_CONTROL, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_CONTROL, false}});
}

class WindowKeyboard : public InstallExeTest {
 protected:
  Window StartWizard() {
    Window form = Start(L"").WaitForWindow(L"Main");
    EXPECT_TRUE(WaitUntil([&] { return static_cast<bool>(program().Focus()); }))
        << "no control has the focus";
    return form;
  }

  static Window Page(const Window& form, int number) {
    return form.Child(L"InstallStep" + std::to_wstring(number));
  }

  static void ShowComponentsPage(const Window& form) {
    form.Child(L"PageControl").ClickTab(kComponentsTab);
    ASSERT_TRUE(WaitUntil([&] { return Page(form, 2).Shown() && !Page(form, 1).Shown(); }));
  }
};

TEST_F(WindowKeyboard, TheFocusStartsOnThePageContentOrNextButNeverOnTheTabs) {
  Window form = StartWizard();
  // The information page has nothing to type or tick: Next, the way on, has the focus.
  EXPECT_EQ(program().Focus().Name(), L"Next");
  ShowComponentsPage(form);
  // The page's own choice (InstallStep2Show) comes right after the page shows.
  EXPECT_TRUE(WaitUntil([&] { return program().Focus().Name() == L"cbInstallServer"; }))
      << Narrow(program().Focus().Name());
}

TEST_F(WindowKeyboard, EscapeNeitherClosesTheWizardNorLosesWhatWasTyped) {
  Window form = StartWizard();
  ShowComponentsPage(form);
  Window folder = form.Child(L"LocationServer");
  folder.Type(L"D:\\Kept");
  PostKey(folder, VK_ESCAPE);
  // A character typed after Escape shows that Escape was handled by then (it lands where the
  // caret is: the start, after WM_SETTEXT).
  PostMessageW(folder.handle(), WM_CHAR, L'x', 1);
  ASSERT_TRUE(WaitUntil([&] {
    return !IsWindow(folder.handle()) || folder.Text().find(L'x') != std::wstring::npos;
  })) << "the window did not take the next key";
  ASSERT_TRUE(IsWindow(form.handle())) << "Escape closed the wizard";
  EXPECT_EQ(folder.Text(), L"xD:\\Kept");
  EXPECT_TRUE(form.Shown());
  EXPECT_TRUE(Page(form, 2).Shown());
  EXPECT_EQ(form.Child(L"PageControl").SelectedTab(), 1);
  EXPECT_EQ(program().FindShownWindow(L"MessageDialog").handle(), nullptr);
}

TEST_F(WindowKeyboard, EnterInTheFolderEditPressesNext) {
  Window form = StartWizard();
  ShowComponentsPage(form);
  PostKey(form.Child(L"LocationServer"), VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return Page(form, 3).Shown() && !Page(form, 2).Shown(); }))
      << "Next was not pressed";
  EXPECT_EQ(form.Child(L"PageControl").SelectedTab(), 2);
}

TEST_F(WindowKeyboard, AltWithTheUnderlinedLetterPressesNextAndBack) {
  Window form = StartWizard();
  // A new page shows before the old one goes: a change is over once the old one is gone.
  PostAltLetter(program().Focus(), L'n');
  ASSERT_TRUE(WaitUntil([&] { return Page(form, 2).Shown() && !Page(form, 1).Shown(); }))
      << "Alt+N did not press Next";
  PostAltLetter(program().Focus(), L'b');
  ASSERT_TRUE(WaitUntil([&] { return Page(form, 1).Shown() && !Page(form, 2).Shown(); }))
      << "Alt+B did not press Back";
  EXPECT_EQ(form.Child(L"PageControl").SelectedTab(), 0);
}

TEST_F(WindowKeyboard, ARefusedTabClickNeverShowsTheOtherPage) {
  Window form = StartWizard();
  ShowComponentsPage(form);
  form.Child(L"LocationServer").Type(L"relative");
  ASSERT_FALSE(form.Child(L"Next").Enabled());
  Window tabs = form.Child(L"PageControl");
  Window security = Page(form, 3);
  tabs.ClickTab(kSecurityTab);

  // From the click until the refusal is explained, and while it is, neither the security page
  // nor its tab is shown for a moment.
  bool flashed = false;
  Window dialog;
  ASSERT_TRUE(WaitUntil([&] {
    flashed = flashed || security.VisibleFlag() || tabs.SelectedTab() != 1;
    dialog = program().FindShownWindow(L"MessageDialog");
    return static_cast<bool>(dialog);
  })) << "the refusal was not explained";
  EXPECT_EQ(dialog.Child(L"Message").Text(), L"You must specify a correct path.");
  for (int i = 0; i < 20; ++i) {
    flashed = flashed || security.VisibleFlag() || tabs.SelectedTab() != 1;
    Sleep(10);
  }
  EXPECT_FALSE(flashed) << "the security page or its tab showed during the refusal";

  dialog.Child(L"OK").Click();
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog.handle()) && form.Usable(); }));
  EXPECT_TRUE(Page(form, 2).Shown());
  EXPECT_FALSE(security.VisibleFlag());
  EXPECT_EQ(tabs.SelectedTab(), 1);
  EXPECT_EQ(form.Child(L"LocationServer").Text(), L"relative");
}

TEST_F(WindowKeyboard, CtrlTabTurnsThePagesAsATabClickDoes) {
  Window form = StartWizard();
  SetForegroundWindow(form.handle());
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == form.handle(); }));
  PressCtrlTab();
  ASSERT_TRUE(WaitUntil([&] { return Page(form, 2).Shown() && !Page(form, 1).Shown(); }))
      << "Ctrl+Tab did not turn to the components page";
  EXPECT_EQ(form.Child(L"PageControl").SelectedTab(), 1);

  // A user's pick: the guard is asked, and refuses with its message.
  form.Child(L"LocationServer").Type(L"relative");
  PressCtrlTab();
  Window dialog = program().WaitForWindow(L"MessageDialog");
  EXPECT_FALSE(Page(form, 3).VisibleFlag());
  dialog.Child(L"OK").Click();
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(dialog.handle()) && form.Usable(); }));
  EXPECT_TRUE(Page(form, 2).Shown());
  EXPECT_EQ(form.Child(L"PageControl").SelectedTab(), 1);
}

}  // namespace
}  // namespace vx::e2e
