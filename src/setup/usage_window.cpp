/*
 * Lays out a window that lists command-line options, one row each, above an Ok button. The
 * constructor walks the kRows table and makes two labels per entry, while the height and the
 * button's position follow from kUsageRows through kGrowth. The table is only displayed, so it has
 * to be kept in step with the options by hand.
 */
#include "setup/usage_window.h"

#include <string>

namespace vx {
namespace {

// The order here is the order on screen. More entries than kUsageRows do not compile; fewer would
// leave null texts for SetCaption.
const struct {
  const char16_t* option;
  const char16_t* description;
} kRows[kUsageRows] = {
    {u"-server \"<Path>\"",
     u"Check \"Install Vexora\" and set default installation path for Vexora"},
    {u"-serverOnDesktop", u"Check \"Create shortcut on Desktop\" for Vexora"},
    {u"-serverAtBoot", u"Check \"Load Vexora on startup\""},
    {u"-systemService", u"Check \"Run as a system service\""},
    {u"-admin \"<Path>\"",
     u"Check \"Install Vexora Administration\" and set default installation path for Vexora "
     u"Administration"},
    {u"-adminOnDesktop", u"Check \"Create shortcut on Desktop\" for Vexora Administration"},
    {u"-adminAtBoot", u"Check \"Load Vexora Administration on startup\""},
    {u"-password \"<Password>\"", u"Set default password for the Admin account"},
    {u"-quiet", u"Don't show any dialogs, run with defaults and perform a quiet installation"},
    {u"-suite",
     u"Check \"Install Vexora\" and \"Install Vexora Administration\" with the proposed "
     u"installation paths"},
    {u"-log \"<File>\"", u"Append a log of the installation to the file"},
    {u"-suppressDialogs",
     u"With -quiet: answer every question unattended, end with exit code 1603 on an error"},
    {u"-passwordFile \"<File>\"",
     u"Set default password for the Admin account to the first line of the file"},
    {u"-passive", u"As -quiet -suppressDialogs, showing the progress in a small window"},
};

// The window as designed for the first nine rows, grown by the rows after them.
constexpr int kRowPitch = 19;
// With the 14 rows above this is 5 * 19 = 95, which makes the client height 354 and the button's
// top 321.
constexpr int kGrowth = (kUsageRows - 9) * kRowPitch;

}  // namespace

TUsageInformation::TUsageInformation() : ui::Form("UsageInformation") {
  SetCaption(u"Install - Usage information");
  SetClientSize(697, 259 + kGrowth);
  SetSizeable(true);

  Label1 = &Make<ui::Label>("Label1", this);
  Label1->SetBounds({8, 8, 400, 14});
  Label1->SetCaption(u"Install [-defaults] [-quiet]");
  Label2 = &Make<ui::Label>("Label2", this);
  Label2->SetBounds({16, 28, 400, 14});
  Label2->SetCaption(u"The following defaults may be specified:");
  for (int i = 0; i < kUsageRows; ++i) {
    // The last of 14 rows starts at 52 + 19 * 13 = 299 and ends at 313, 8 above the button.
    const int top = 52 + kRowPitch * i;
    Options[i] = &Make<ui::Label>("Option" + std::to_string(i + 1), this);
    Options[i]->SetBounds({16, top, 150, 14});
    Options[i]->SetCaption(kRows[i].option);
    Descriptions[i] = &Make<ui::Label>("Description" + std::to_string(i + 1), this);
    Descriptions[i]->SetBounds({168, top, 521, 14});
    Descriptions[i]->SetCaption(kRows[i].description);
  }
  Ok = &Make<ui::Button>("Ok", this);
  // (697 - 75) / 2 = 311 centres the button in the initial width.
  Ok->SetBounds({311, 226 + kGrowth, 75, 25});
  Ok->SetCaption(u"Ok");
  Ok->SetDefault(true);
  // RunSetup does not look at the result of ShowModal: its exit code is 0 however the window was
  // closed.
  Ok->on_click = [this](ui::Control&) { SetModalResult(1); };
}

}  // namespace vx
