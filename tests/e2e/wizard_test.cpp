// The wizard window as a user meets it: the choices it starts with for a command line, the
// handlers that run when the user clicks and types in the real window, and closing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "install_exe_test.h"

namespace vx::e2e {
namespace {

// The eight boxes that any argument unticks, in a fixed order for compact expectations:
// server, its start-up, its desktop shortcut, service, administration, its start-up, its
// desktop shortcut, administration account.
const wchar_t* const kBoxes[] = {L"cbInstallServer",
                                 L"cbLoadServer",
                                 L"cbCreateDesktopShortcutServer",
                                 L"cbSystemService",
                                 L"cbInstallAdministration",
                                 L"cbLoadAdministration",
                                 L"cbCreateDesktopShortcutAdministration",
                                 L"cbCreateAdmin"};

// The controls the install boxes govern, in a fixed order: the server's folder, its "..."
// button, its three boxes, then the same for the administration program (two boxes), then the
// two password edits.
const wchar_t* const kGoverned[] = {L"LocationServer",
                                    L"LocationBrowseServer",
                                    L"cbLoadServer",
                                    L"cbCreateDesktopShortcutServer",
                                    L"cbSystemService",
                                    L"LocationAdministration",
                                    L"LocationBrowseAdministration",
                                    L"cbLoadAdministration",
                                    L"cbCreateDesktopShortcutAdministration",
                                    L"AdminPassword1",
                                    L"AdminPassword2"};

const std::vector<std::wstring> kAllTabs = {L"Step 1: Information", L"Step 2: Components",
                                            L"Step 3: Security"};
const std::vector<std::wstring> kTabsWithoutSecurity = {kAllTabs[0], kAllTabs[1]};

template <typename Names>
std::string Flags(const Window& form, const Names& names, bool (Window::*read)() const) {
  std::string flags;
  for (const wchar_t* name : names) flags += (form.Child(name).*read)() ? '1' : '0';
  return flags;
}

std::string Ticks(const Window& form) {
  return Flags(form, kBoxes, &Window::Checked);
}
std::string EnabledStates(const Window& form) {
  return Flags(form, kGoverned, &Window::Enabled);
}

class Wizard : public InstallExeTest {
 protected:
  // Starts the program and waits for the wizard window.
  Window StartWizard(const std::wstring& arguments) {
    Window form = Start(arguments).WaitForWindow(L"Main");
    EXPECT_EQ(form.Text(), L"Vexora Suite - Setup");
    return form;
  }

  // Shows a page by clicking its tab, as a user does.
  static void GoToPage(const Window& form, int index) {
    Window tabs = form.Child(L"PageControl");
    tabs.ClickTab(kAllTabs[static_cast<size_t>(index)]);
    Window page = form.Child(L"InstallStep" + std::to_wstring(index + 1));
    ASSERT_TRUE(WaitUntil([&] { return page.Shown(); }))
        << "page " << index + 1 << " was not shown after a click on its tab";
    EXPECT_EQ(tabs.SelectedTab(), index);
  }
};

// --- The choices the wizard starts with -----------------------------------------------------

struct StartCase {
  const wchar_t* arguments;
  const char* ticks;             // kBoxes
  const char* enabled;           // kGoverned
  const wchar_t* server_folder;  // nullptr: Program Files + "Vexora"
  const wchar_t* admin_folder;   // nullptr: Program Files + "Vexora Administration"
  bool security_tab;
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << "\"" << Narrow(c.arguments) << "\"";
}

class WizardStart : public Wizard, public testing::WithParamInterface<StartCase> {};

TEST_P(WizardStart, ShowsTheFirstPageWithTheChoicesOfTheCommandLine) {
  const StartCase& c = GetParam();
  Window form = StartWizard(c.arguments);
  const std::wstring program_files = ProgramFilesFolder();

  EXPECT_EQ(Ticks(form), c.ticks);
  EXPECT_EQ(EnabledStates(form), c.enabled);
  EXPECT_EQ(form.Child(L"LocationServer").Text(),
            c.server_folder ? c.server_folder : program_files + L"\\Vexora");
  EXPECT_EQ(form.Child(L"LocationAdministration").Text(),
            c.admin_folder ? c.admin_folder : program_files + L"\\Vexora Administration");
  EXPECT_EQ(form.Child(L"PageControl").TabCaptions(),
            c.security_tab ? kAllTabs : kTabsWithoutSecurity);

  // As designed, in the middle of the screen.
  const SIZE client = form.ClientSize();
  EXPECT_EQ(client.cx, 399);
  EXPECT_EQ(client.cy, 419);
  const POINT off = form.OffCentre();
  EXPECT_LE(std::abs(off.x), 1);
  EXPECT_LE(std::abs(off.y), 1);

  // The first page is the one shown, whatever the command line did.
  EXPECT_EQ(form.Child(L"PageControl").SelectedTab(), 0);
  EXPECT_TRUE(form.Child(L"InstallStep1").Shown());
  EXPECT_FALSE(form.Child(L"InstallStep2").Shown());
  EXPECT_FALSE(form.Child(L"InstallStep3").Shown());
  EXPECT_TRUE(form.Child(L"Next").Enabled());
  EXPECT_FALSE(form.Child(L"Back").Enabled());
  // Wine's service manager serves the prefix's user, so the service option is offered.
  EXPECT_TRUE(form.Child(L"cbSystemService").VisibleFlag());
  // The command line leaves the language (the user's, English here) and cbRun alone.
  Window language = form.Child(L"cbLanguage");
  EXPECT_EQ(language.Items().size(), 18u);
  EXPECT_EQ(language.Selection(), 0);
  EXPECT_TRUE(form.Child(L"cbRun").Checked());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, WizardStart,
    testing::Values(StartCase{L"", "11101111", "11111111111", nullptr, nullptr, true},
                    // The service holds start-up ticked and the desktop box off; the desktop option
                    // after it ticks that box again, which stays disabled.
                    StartCase{L"-server \"C:\\Apps\\Vexora\" -systemService -serverOnDesktop",
                              "11110000", "11001000000", L"C:\\Apps\\Vexora", nullptr, true},
                    // Any argument unticks all eight boxes, which disables everything they govern.
                    StartCase{L"-unknown", "00000000", "00000000000", nullptr, nullptr, false},
                    StartCase{L"-admin \"D:\\Tools\\Admin\" -adminOnDesktop -serverAtBoot",
                              "01001010", "00000111100", nullptr, L"D:\\Tools\\Admin", false},
                    // Ticking the server after the service enables the group but start-up, which
                    // the service holds; the desktop box becomes usable again, still unticked.
                    StartCase{L"-systemService -server C:\\Vexora", "11010000", "11011000000",
                              L"C:\\Vexora", nullptr, true}));

// --- Handlers run by the user's clicks and typing -----------------------------------------

struct Step {
  const wchar_t* control;
  const wchar_t* typed;  // nullptr: a click
};

struct ClickCase {
  const char* label;
  std::vector<Step> steps;  // on the components page
  const char* ticks;        // kBoxes
  const char* enabled;      // kGoverned
  bool security_tab;
  bool next;
};

void PrintTo(const ClickCase& c, std::ostream* os) {
  *os << c.label;
}

class WizardClicks : public Wizard, public testing::WithParamInterface<ClickCase> {};

TEST_P(WizardClicks, RunTheHandlersOfTheChoices) {
  const ClickCase& c = GetParam();
  Window form = StartWizard(L"");
  GoToPage(form, 1);
  for (const Step& step : c.steps) {
    if (step.typed)
      form.Child(step.control).Type(step.typed);
    else
      form.Child(step.control).Click();
  }
  EXPECT_EQ(Ticks(form), c.ticks);
  EXPECT_EQ(EnabledStates(form), c.enabled);
  EXPECT_EQ(form.Child(L"PageControl").TabCaptions(),
            c.security_tab ? kAllTabs : kTabsWithoutSecurity);
  EXPECT_EQ(form.Child(L"Next").Enabled(), c.next);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WizardClicks,
    testing::Values(
        // The governed controls are disabled; their ticks stay.
        ClickCase{"untick server",
                  {{L"cbInstallServer", nullptr}},
                  "01101111",
                  "00000111111",
                  false,
                  true},
        ClickCase{"untick and tick server",
                  {{L"cbInstallServer", nullptr}, {L"cbInstallServer", nullptr}},
                  "11101111",
                  "11111111111",
                  true,
                  true},
        ClickCase{"untick both programs",
                  {{L"cbInstallServer", nullptr}, {L"cbInstallAdministration", nullptr}},
                  "01100111",
                  "00000000011",
                  false,
                  true},
        ClickCase{
            "tick service", {{L"cbSystemService", nullptr}}, "11011111", "11001111111", true, true},
        ClickCase{"tick and untick service",
                  {{L"cbSystemService", nullptr}, {L"cbSystemService", nullptr}},
                  "11101111",
                  "11111111111",
                  true,
                  true},
        ClickCase{"service, then untick and tick server",
                  {{L"cbSystemService", nullptr},
                   {L"cbInstallServer", nullptr},
                   {L"cbInstallServer", nullptr}},
                  "11011111",
                  "11011111111",
                  true,
                  true},
        ClickCase{"relative server folder",
                  {{L"LocationServer", L"Vexora"}},
                  "11101111",
                  "11111111111",
                  true,
                  false},
        // Without the server only the administration folder is judged.
        ClickCase{"relative server folder, untick server",
                  {{L"LocationServer", L"Vexora"}, {L"cbInstallServer", nullptr}},
                  "01101111",
                  "00000111111",
                  false,
                  true},
        ClickCase{"folder with a leading blank",
                  {{L"LocationAdministration", L" C:\\Vexora Administration"}},
                  "11101111",
                  "11111111111",
                  true,
                  false},
        ClickCase{"three backslashes",
                  {{L"LocationServer", L"a\\b\\c\\d"}},
                  "11101111",
                  "11111111111",
                  true,
                  true}));

TEST_F(Wizard, DifferingPasswordsHoldNextAndBack) {
  Window form = StartWizard(L"");
  GoToPage(form, 2);
  Window next = form.Child(L"Next");
  Window back = form.Child(L"Back");

  struct Typing {
    const wchar_t* edit;
    const wchar_t* text;
    bool equal;  // the two edits hold the same text afterwards
  };
  const Typing typing[] = {
      {L"AdminPassword1", L"s", false}, {L"AdminPassword2", L"s", true},
      {L"AdminPassword2", L"S", false},  // letter case counts
      {L"AdminPassword1", L"S", true},  {L"AdminPassword1", L"", false},
      {L"AdminPassword2", L"", true},
  };
  for (const Typing& t : typing) {
    SCOPED_TRACE(Narrow(t.edit) + " := \"" + Narrow(t.text) + "\"");
    form.Child(t.edit).Type(t.text);
    EXPECT_EQ(next.Enabled(), t.equal);
    EXPECT_EQ(back.Enabled(), t.equal);
  }
}

TEST_F(Wizard, AFolderThatFailsTheRuleStopsTheUserOnTheComponentsPage) {
  Window form = StartWizard(L"-server Vexora");
  Window next = form.Child(L"Next");
  EXPECT_TRUE(next.Enabled());  // the information page lets the user on
  GoToPage(form, 1);
  EXPECT_FALSE(next.Enabled());
  EXPECT_TRUE(form.Child(L"cbInstallServer").Focused());
  form.Child(L"LocationServer").Type(L"C:\\Vexora");
  EXPECT_TRUE(next.Enabled());
}

// --- Hints ---------------------------------------------------------------------------------

TEST_F(Wizard, AHintShowsWhileTheMouseRestsOnItsControl) {
  Window form = StartWizard(L"");
  GoToPage(form, 1);
  auto hint_shown = [&] {
    for (const Window& w : program().TopWindows())
      if (w.ClassName() == L"tooltips_class32" && w.Shown()) return true;
    return false;
  };
  ASSERT_FALSE(hint_shown());
  // The mouse comes to rest in the middle of a box with a hint, as a user's would.
  const Window box = form.Child(L"cbInstallServer");
  RECT r{};
  GetWindowRect(box.handle(), &r);
  const POINT middle{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  SetCursorPos(middle.x, middle.y);
  POINT client = middle;
  ScreenToClient(box.handle(), &client);
  PostMessageW(box.handle(), WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
  EXPECT_TRUE(WaitUntil(hint_shown)) << "no hint showed over the box";
  SetCursorPos(0, 0);
}

// --- The language list --------------------------------------------------------------------

TEST_F(Wizard, TheLanguageListDropsDownFifteenLanguagesHigh) {
  Window form = StartWizard(L"");
  const Window list = form.Child(L"cbLanguage");
  SendMessageW(list.handle(), CB_SHOWDROPDOWN, TRUE, 0);
  Window dropped;
  for (const Window& w : program().TopWindows())
    if (w.ClassName() == L"ComboLBox" && w.Shown()) dropped = w;
  ASSERT_TRUE(dropped.handle()) << "the list did not drop down";
  RECT client{};
  GetClientRect(dropped.handle(), &client);
  const auto item = static_cast<LONG>(SendMessageW(list.handle(), CB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(item, 0);
  EXPECT_EQ(client.bottom / item, 15) << "items shown of 18, each " << item << " pixels high";
  SendMessageW(list.handle(), CB_SHOWDROPDOWN, FALSE, 0);
}

// --- Pictures -----------------------------------------------------------------------------

// The arrows of Back and Next are drawn when the buttons first paint: once the form has
// painted they are there (wizard_windows_host.cpp looks inside the program's process).
TEST(WizardPictures, BackAndNextCarryTheirArrowsOnceShown) {
  const std::wstring hosts = RequiredEnv(L"VX_HOSTS_DIR");
  Program host(hosts + L"\\wizard_windows_host.exe", L"pictures", hosts);
  EXPECT_EQ(host.WaitForExit(Millis(60000)), std::optional<DWORD>(0));
}

// --- Closing ------------------------------------------------------------------------------

enum class Close { Message, CloseBox };

class WizardClose : public Wizard, public testing::WithParamInterface<Close> {};

TEST_P(WizardClose, EndsTheProgramWithExitCodeZeroAndInstallsNothing) {
  Window form = StartWizard(L"");
  if (GetParam() == Close::Message)
    form.PostClose();
  else
    form.ClickCloseBox();
  ExpectExitCode(0);
  ExpectNothingInstalled();
}

INSTANTIATE_TEST_SUITE_P(Ways, WizardClose, testing::Values(Close::Message, Close::CloseBox),
                         [](const testing::TestParamInfo<Close>& way) {
                           return way.param == Close::Message ? "WmClose" : "CloseBox";
                         });

}  // namespace
}  // namespace vx::e2e
