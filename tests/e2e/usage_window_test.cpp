// The usage window as a user meets it: a help switch shows it alone, its texts list the
// options, and closing it in any way ends the program with exit code 0 and nothing installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "install_exe_test.h"

namespace vx::e2e {
namespace {

// Starts the installer with a help switch and checks the window that appears instead of the
// wizard. One parameterized test pairs command lines with ways of closing the window, then expects
// exit code 0 and nothing installed. A second test compares the window with a table of options,
// texts and pixel positions, finding its controls by numbered names. Starting the program and
// checking its end come from the shared InstallExeTest fixture.
enum class Closing { OkButton, CloseBox, EnterKey };

struct HelpCase {
  const wchar_t* arguments;
  Closing closing;
};

// GoogleTest finds this by the parameter's type, so it must stay in the namespace of HelpCase.
// Failures then name the command line instead of dumping the struct's bytes.
void PrintTo(const HelpCase& c, std::ostream* os) {
  *os << Narrow(c.arguments);
}

class HelpSwitch : public InstallExeTest, public testing::WithParamInterface<HelpCase> {};

TEST_P(HelpSwitch, ShowsTheUsageWindowAloneAndEndsWithExitCodeZero) {
  Program& p = Start(GetParam().arguments);
  Window usage = p.WaitForWindow(L"UsageInformation");
  EXPECT_EQ(usage.Text(), L"Install - Usage information");
  EXPECT_FALSE(p.FindShownWindow(L"Main")) << "the wizard is shown with the usage window";

  switch (GetParam().closing) {
    case Closing::OkButton:
      usage.Child(L"Ok").Click();
      break;
    case Closing::CloseBox:
      usage.ClickCloseBox();
      break;
    case Closing::EnterKey:
      // The key goes to the program, not to the Ok button, so this passes only if Enter closes the
      // window from where the focus starts.
      p.PressKey(VK_RETURN);
      break;
  }
  ExpectExitCode(0);
  ExpectNothingInstalled();
}

// The first five cases vary the prefix and the case of the switch, the last two put other options
// before it. Each way of closing occurs at least once.
INSTANTIATE_TEST_SUITE_P(
    Switches, HelpSwitch,
    testing::Values(HelpCase{L"-?", Closing::OkButton}, HelpCase{L"/help", Closing::CloseBox},
                    HelpCase{L"-help", Closing::EnterKey}, HelpCase{L"/?", Closing::OkButton},
                    HelpCase{L"/HeLP", Closing::OkButton},
                    // The help switch ends the walk: the quiet installation before it never runs.
                    HelpCase{L"-quiet -?", Closing::CloseBox},
                    HelpCase{L"-server \"C:\\Apps\\Vexora\" -password x -quiet /help",
                             Closing::OkButton}));

using UsageWindow = InstallExeTest;

TEST_F(UsageWindow, ListsEveryOptionBesideItsDescription) {
  struct Row {
    const wchar_t* option;
    const wchar_t* description;
  };
  // The order counts: the first entry is compared with Option1 and Description1, the next with
  // Option2, and so on. A new row also changes the window height expected below.
  const Row rows[] = {
      {L"-server \"<Path>\"",
       L"Check \"Install Vexora\" and set default installation path for Vexora"},
      {L"-serverOnDesktop", L"Check \"Create shortcut on Desktop\" for Vexora"},
      {L"-serverAtBoot", L"Check \"Load Vexora on startup\""},
      {L"-systemService", L"Check \"Run as a system service\""},
      {L"-admin \"<Path>\"",
       L"Check \"Install Vexora Administration\" and set default installation path for Vexora "
       L"Administration"},
      {L"-adminOnDesktop", L"Check \"Create shortcut on Desktop\" for Vexora Administration"},
      {L"-adminAtBoot", L"Check \"Load Vexora Administration on startup\""},
      {L"-password \"<Password>\"", L"Set default password for the Admin account"},
      {L"-quiet", L"Don't show any dialogs, run with defaults and perform a quiet installation"},
      // The options for unattended deployment, below the nine in the same style.
      {L"-suite",
       L"Check \"Install Vexora\" and \"Install Vexora Administration\" with the proposed "
       L"installation paths"},
      {L"-log \"<File>\"", L"Append a log of the installation to the file"},
      {L"-suppressDialogs",
       L"With -quiet: answer every question unattended, end with exit code 1603 on an error"},
      {L"-passwordFile \"<File>\"",
       L"Set default password for the Admin account to the first line of the file"},
      {L"-passive", L"As -quiet -suppressDialogs, showing the progress in a small window"},
  };

  Window usage = Start(L"-?").WaitForWindow(L"UsageInformation");
  const SIZE client = usage.ClientSize();
  EXPECT_EQ(client.cx, 697);
  // Nine rows fit the height of 259; five more at 19 pixels each make 354.
  EXPECT_EQ(client.cy, 259 + 5 * 19) << "grown by five rows";
  const POINT off = usage.OffCentre();
  // One pixel of slack, because an odd amount of free space cannot be split evenly.
  EXPECT_LE(std::abs(off.x), 1) << "centred on the screen";
  EXPECT_LE(std::abs(off.y), 1) << "centred on the screen";
  EXPECT_EQ(usage.Child(L"Label1").Text(), L"Install [-defaults] [-quiet]");
  EXPECT_EQ(usage.Child(L"Label2").Text(), L"The following defaults may be specified:");

  EXPECT_GT(usage.Child(L"Label2").BoundsIn(usage).left,
            usage.Child(L"Label1").BoundsIn(usage).left)
      << "the second line is indented";

  // Starting from the second label makes the first row prove that it lies below that label.
  LONG previous_top = usage.Child(L"Label2").BoundsIn(usage).top;
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    Window option = usage.Child(L"Option" + std::to_wstring(i + 1));
    Window description = usage.Child(L"Description" + std::to_wstring(i + 1));
    EXPECT_EQ(option.Text(), rows[i].option);
    EXPECT_EQ(description.Text(), rows[i].description);
    EXPECT_TRUE(option.Shown());
    EXPECT_TRUE(description.Shown());
    // Two columns, one row per option, 19 pixels apart, in the order above.
    const RECT o = option.BoundsIn(usage);
    const RECT d = description.BoundsIn(usage);
    EXPECT_EQ(o.left, 16);
    EXPECT_EQ(d.left, 168);
    // The column ends at 168 + 521 = 689, inside the client width of 697.
    EXPECT_EQ(d.right - d.left, 521);
    EXPECT_EQ(d.top, o.top);
    // The gap between the label and the first row is not fixed; the 19 pixels hold from the second
    // row on.
    if (i > 0) {
      EXPECT_EQ(o.top - previous_top, 19);
    }
    EXPECT_GT(o.top, previous_top);
    previous_top = o.top;
  }

  Window ok = usage.Child(L"Ok");
  EXPECT_EQ(ok.Text(), L"Ok");
  const RECT b = ok.BoundsIn(usage);
  EXPECT_EQ(b.right - b.left, 75);
  EXPECT_EQ(b.bottom - b.top, 25);
  // After the loop previous_top is the top of the last row.
  EXPECT_GT(b.top, previous_top) << "Ok stands below the rows";
  // Left plus right is twice the button's centre, so no halving is needed. At 75 wide in 697 the
  // button runs from 311 to 386, a sum of 697; one pixel aside changes the sum by 2 and fails.
  EXPECT_LE(std::abs((b.left + b.right) - client.cx), 1) << "Ok is centred";
  EXPECT_TRUE(ok.Usable());

  ok.Click();
  ExpectExitCode(0);
}

}  // namespace
}  // namespace vx::e2e
