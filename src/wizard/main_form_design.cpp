// The wizard form's design: its controls with their designed state, the handlers they are
// bound to, and the translation controller's settings, as the form definition stores them.
#include <iterator>

#include "wizard/main_form.h"

namespace vx {

using ui::Align;
using ui::Color;
using ui::Image;
using ui::Kind;
using ui::Rect;

namespace {

// The wizard form's translation map, generated from lang/main_translation_map.json.
constexpr char16_t kTranslationMapResource[] = u"MAIN_LANGDATA";

const Utf16 kInformationLines[] = {
    u"Vexora is a suite consisting of two programs, where one ",
    u"acts as a FTP-server and the other as administration where the ",
    u"server is configured.",
    u"",
    u"You may want to install the server on one machine and the ",
    u"administration on another, to simplify remote maintenance.",
    u"",
    u"Since there are two programs, the FTP-server may run ",
    u"independently of the graphical administration program.",
    u"",
    u"For further help, please consult the FAQ.",
};
}  // namespace

// The designed state of the form: what the form definition stores, before FormCreate runs.
// Positions are pixels at 96 DPI, relative to the parent's client area.
void TMain::BuildControls() {
  SetCaption(u"Vexora Suite - Setup");
  SetClientSize(399, 419);
  SetShowHints(true);

  StaticText1 = &Make<ui::Label>("StaticText1", this, Kind::Banner);
  StaticText1->SetBounds({4, 4, 391, 31});
  StaticText1->SetAlignment(Align::Center);
  StaticText1->SetFont({u"Times New Roman", 21, false, true, false, Color::Blue});
  StaticText1->SetCaption(u"Vexora Suite - Setup");

  // The progress panel lies beneath the pages, hidden until the installation run shows it.
  InstallStep4 = &Make<ui::GroupFrame>("InstallStep4", this);
  InstallStep4->SetBounds({4, 37, 391, 346});
  InstallStep4->SetVisible(false);
  Label6 = &Make<ui::Label>("Label6", InstallStep4);
  Label6->SetBounds({8, 130, 375, 17});
  Label6->SetAlignment(Align::Center);
  Label6->SetCaption(u"Copying files...");
  ProgressBar = &Make<ui::ProgressBar>("ProgressBar", InstallStep4);
  ProgressBar->SetBounds({16, 156, 359, 18});
  ProgressBar->SetRange(0, 100);
  Panel6 = &Make<ui::Panel>("Panel6", InstallStep4);
  Panel6->SetBounds({2, 306, 387, 36});
  cbRun = &Make<ui::CheckBox>("cbRun", Panel6);
  cbRun->SetBounds({8, 10, 270, 17});
  cbRun->SetCaption(u"Run installed application(s)");
  cbRun->SetChecked(true);
  cbRun->SetVisible(false);
  Finish = &Make<ui::Button>("Finish", Panel6);
  Finish->SetBounds({299, 6, 80, 25});
  Finish->SetCaption(u"Finish");
  Finish->SetDefault(true);
  Finish->SetVisible(false);

  PageControl = &Make<ui::PageControl>("PageControl", this);
  PageControl->SetBounds({4, 37, 391, 346});
  const Rect sheet{4, 24, 383, 318};

  // Step 1: information.
  InstallStep1 = &Make<ui::TabSheet>("InstallStep1", PageControl);
  InstallStep1->SetBounds(sheet);
  InstallStep1->SetCaption(u"Step 1: Information");
  Panel1 = &Make<ui::Panel>("Panel1", InstallStep1);
  Panel1->SetBounds({0, 0, 383, 46});
  Image1 = &Make<ui::Picture>("Image1", Panel1, Image::InfoBubble);
  Image1->SetBounds({8, 7, 32, 32});
  Label1 = &Make<ui::Label>("Label1", Panel1);
  Label1->SetBounds({50, 7, 325, 32});
  Label1->SetWordWrap(true);
  Label1->SetCaption(u"This wizard will help you install Vexora Suite.");
  Information = &Make<ui::Memo>("Information", InstallStep1);
  Information->SetBounds({8, 52, 367, 234});
  // 13 pixels for the whole character cell: the designed lines just fit the memo's width.
  Information->SetFont({u"Tahoma", 13, false, false, false, Color::Default, true});
  Information->SetTabStop(false);
  Information->SetLines({std::begin(kInformationLines), std::end(kInformationLines)});
  Panel5 = &Make<ui::Panel>("Panel5", InstallStep1);
  Panel5->SetBounds({0, 294, 383, 22});
  License = &Make<ui::Label>("License", Panel5);
  License->SetBounds({139, 4, 100, 14});
  License->SetLink(true);
  License->SetFont({u"", 0, false, false, false, Color::ActiveCaption});
  License->SetAutoSize(true);
  License->SetCaption(u"LICENSE AGREEMENT");

  // Step 2: components.
  InstallStep2 = &Make<ui::TabSheet>("InstallStep2", PageControl);
  InstallStep2->SetBounds(sheet);
  InstallStep2->SetCaption(u"Step 2: Components");
  Panel2 = &Make<ui::Panel>("Panel2", InstallStep2);
  Panel2->SetBounds({0, 0, 383, 46});
  Image2 = &Make<ui::Picture>("Image2", Panel2, Image::SoftwareBox);
  Image2->SetBounds({8, 7, 32, 32});
  Label2 = &Make<ui::Label>("Label2", Panel2);
  Label2->SetBounds({50, 4, 325, 40});
  Label2->SetWordWrap(true);
  Label2->SetCaption(
      u"Since Vexora Suite consists of two programs you may want to change some of these "
      u"settings.");

  SetupServer = &Make<ui::GroupFrame>("SetupServer", InstallStep2);
  SetupServer->SetBounds({6, 50, 371, 130});
  cbInstallServer = &Make<ui::CheckBox>("cbInstallServer", SetupServer);
  cbInstallServer->SetBounds({10, 8, 350, 17});
  cbInstallServer->SetCaption(u"Install Vexora");
  cbInstallServer->SetHint(u"Select if you want to install the FTP-server on this machine");
  cbInstallServer->SetChecked(true);
  LocationServer = &Make<ui::Edit>("LocationServer", SetupServer);
  LocationServer->SetBounds({28, 31, 298, 21});
  LocationServer->SetHint(u"Installation path for the server");
  LocationServer->SetColor(Color::White);
  LocationServer->SetText(u"C:\\Vexora");
  LocationBrowseServer = &Make<ui::Button>("LocationBrowseServer", SetupServer);
  LocationBrowseServer->SetBounds({330, 31, 27, 21});
  LocationBrowseServer->SetCaption(u"...");
  cbLoadServer = &Make<ui::CheckBox>("cbLoadServer", SetupServer);
  cbLoadServer->SetBounds({28, 58, 330, 17});
  cbLoadServer->SetCaption(u"Load Vexora on startup");
  cbLoadServer->SetHint(u"Select if you want the server started every time the computer starts");
  cbLoadServer->SetChecked(true);
  cbCreateDesktopShortcutServer = &Make<ui::CheckBox>("cbCreateDesktopShortcutServer", SetupServer);
  cbCreateDesktopShortcutServer->SetBounds({28, 80, 330, 17});
  cbCreateDesktopShortcutServer->SetCaption(u"Create shortcut on Desktop");
  cbCreateDesktopShortcutServer->SetHint(u"Select if you want a shortcut created on your Desktop");
  cbCreateDesktopShortcutServer->SetChecked(true);
  cbSystemService = &Make<ui::CheckBox>("cbSystemService", SetupServer);
  cbSystemService->SetBounds({28, 102, 330, 17});
  cbSystemService->SetCaption(u"Run as a system service");
  cbSystemService->SetHint(u"Select if you would like the server to run as a system service");

  SetupAdmin = &Make<ui::GroupFrame>("SetupAdmin", InstallStep2);
  SetupAdmin->SetBounds({6, 186, 371, 108});
  cbInstallAdministration = &Make<ui::CheckBox>("cbInstallAdministration", SetupAdmin);
  cbInstallAdministration->SetBounds({10, 8, 350, 17});
  cbInstallAdministration->SetCaption(u"Install Vexora Administration");
  cbInstallAdministration->SetHint(
      u"Select if you want to install the administration program on this machine");
  cbInstallAdministration->SetChecked(true);
  LocationAdministration = &Make<ui::Edit>("LocationAdministration", SetupAdmin);
  LocationAdministration->SetBounds({28, 31, 298, 21});
  LocationAdministration->SetHint(u"Installation path for the administration program");
  LocationAdministration->SetColor(Color::White);
  LocationAdministration->SetText(u"C:\\Vexora Administration");
  LocationBrowseAdministration = &Make<ui::Button>("LocationBrowseAdministration", SetupAdmin);
  LocationBrowseAdministration->SetBounds({330, 31, 27, 21});
  LocationBrowseAdministration->SetCaption(u"...");
  cbLoadAdministration = &Make<ui::CheckBox>("cbLoadAdministration", SetupAdmin);
  cbLoadAdministration->SetBounds({28, 58, 330, 17});
  cbLoadAdministration->SetCaption(u"Load Vexora Administration on startup");
  cbLoadAdministration->SetHint(
      u"Select if you want the administration started every time the computer starts");
  cbLoadAdministration->SetChecked(true);
  cbCreateDesktopShortcutAdministration =
      &Make<ui::CheckBox>("cbCreateDesktopShortcutAdministration", SetupAdmin);
  cbCreateDesktopShortcutAdministration->SetBounds({28, 80, 330, 17});
  cbCreateDesktopShortcutAdministration->SetCaption(u"Create shortcut on Desktop");
  cbCreateDesktopShortcutAdministration->SetHint(
      u"Select if you want a shortcut created on your Desktop");
  cbCreateDesktopShortcutAdministration->SetChecked(true);

  // Step 3: security.
  InstallStep3 = &Make<ui::TabSheet>("InstallStep3", PageControl);
  InstallStep3->SetBounds(sheet);
  InstallStep3->SetCaption(u"Step 3: Security");
  Panel3 = &Make<ui::Panel>("Panel3", InstallStep3);
  Panel3->SetBounds({0, 0, 383, 46});
  Image3 = &Make<ui::Picture>("Image3", Panel3, Image::Keys);
  Image3->SetBounds({8, 7, 32, 32});
  Label3 = &Make<ui::Label>("Label3", Panel3);
  Label3->SetBounds({50, 4, 325, 40});
  Label3->SetWordWrap(true);
  Label3->SetCaption(
      u"It is recommended that you use a password for accessing the configuration of Vexora.");

  PasswordGroup = &Make<ui::GroupFrame>("PasswordGroup", InstallStep3);
  PasswordGroup->SetBounds({6, 50, 371, 82});
  cbCreateAdmin = &Make<ui::CheckBox>("cbCreateAdmin", PasswordGroup);
  cbCreateAdmin->SetBounds({8, 7, 360, 17});
  cbCreateAdmin->SetCaption(u"Create an Administration account (not needed if you are updating)");
  cbCreateAdmin->SetChecked(true);
  Label4 = &Make<ui::Label>("Label4", PasswordGroup);
  Label4->SetBounds({10, 33, 160, 14});
  Label4->SetAlignment(Align::Right);
  Label4->SetCaption(u"Administration password");
  AdminPassword1 = &Make<ui::Edit>("AdminPassword1", PasswordGroup);
  AdminPassword1->SetBounds({176, 29, 180, 21});
  AdminPassword1->SetPasswordChar(u'*');
  AdminPassword1->SetColor(Color::White);
  Label5 = &Make<ui::Label>("Label5", PasswordGroup);
  Label5->SetBounds({10, 58, 160, 14});
  Label5->SetAlignment(Align::Right);
  Label5->SetCaption(u"Retype password");
  AdminPassword2 = &Make<ui::Edit>("AdminPassword2", PasswordGroup);
  AdminPassword2->SetBounds({176, 54, 180, 21});
  AdminPassword2->SetPasswordChar(u'*');
  AdminPassword2->SetColor(Color::White);

  ChecklistGroup = &Make<ui::GroupFrame>("ChecklistGroup", InstallStep3);
  ChecklistGroup->SetBounds({6, 136, 371, 181});
  auto text_label = [this](const char* name, Rect r, const char16_t* caption) {
    ui::Label& l = Make<ui::Label>(name, ChecklistGroup);
    l.SetBounds(r);
    l.SetWordWrap(true);
    l.SetCaption(caption);
    return &l;
  };
  auto bullet = [this](const char* name, int top) {
    ui::Control& p = Make<ui::Picture>(name, ChecklistGroup, Image::Tick);
    p.SetBounds({12, top, 11, 11});
    return &p;
  };
  Label7 = text_label("Label7", {8, 5, 355, 41},
                      u"If you want your server to be accessible from the Internet you might need "
                      u"to change some of your network settings to allow Vexora to work properly "
                      u"through your network.");
  Label8 = text_label("Label8", {8, 47, 355, 27},
                      u"Please review the checklist below for possible changes that may need to "
                      u"be made to your router and/or firewall configuration.");
  // Each bullet stands beside the first line of its text.
  Label9 =
      text_label("Label9", {8, 76, 355, 14}, u"Is this machine on a private network? If so...");
  Image4 = bullet("Image4", 92);
  Label10 =
      text_label("Label10", {26, 91, 337, 14}, u"Have you forwarded port 21 to this machine?");
  Label11 = text_label("Label11", {8, 107, 355, 14}, u"If you are running behind a firewall...");
  Image5 = bullet("Image5", 123);
  Label12 = text_label("Label12", {26, 122, 337, 27},
                       u"Have you opened up port 20 on this machine for outgoing connections?");
  Image6 = bullet("Image6", 151);
  Label13 = text_label("Label13", {26, 150, 337, 27},
                       u"Have you opened up the appropriate incoming ports for passive FTP?");
  for (auto [label, tick] : {std::pair<ui::Label*, ui::Control*>{Label7, nullptr},
                             {Label8, nullptr},
                             {Label9, nullptr},
                             {Label10, Image4},
                             {Label11, nullptr},
                             {Label12, Image5},
                             {Label13, Image6}})
    checklist_.push_back({label, tick, label->bounds(), tick ? tick->bounds() : Rect{}});

  // Bottom panel.
  BottomPanel = &Make<ui::Panel>("BottomPanel", this);
  BottomPanel->SetBounds({4, 386, 391, 29});
  cbLanguage = &Make<ui::ComboBox>("cbLanguage", BottomPanel);
  cbLanguage->SetBounds({0, 4, 185, 21});
  cbLanguage->SetDropDownCount(15);
  Back = &Make<ui::Button>("Back", BottomPanel);
  // Wide enough for the longer translations of both captions beside their arrows.
  Back->SetBounds({212, 2, 87, 25});
  Back->SetCaption(u"  &Back");
  Back->SetImage(Image::ArrowLeft);
  Back->SetEnabled(false);
  Next = &Make<ui::Button>("Next", BottomPanel);
  Next->SetBounds({304, 2, 87, 25});
  Next->SetCaption(u"&Next  ");
  Next->SetImage(Image::ArrowRight);
  Next->SetImageRight(true);
  Next->SetDefault(true);

  XPManifest1 = &Make<ui::Component>("XPManifest1", this);
  BrowseForFolderDialog = &Make<TBrowseForFolderDialog>("BrowseForFolderDialog", this, os_);
  BrowseForFolderDialog->SetSystemFolder(sfDesktop);
  BrowseForFolderDialog->SetOptions(BrowseOptions({bfNewStyle}));
  ShortcutLink = &Make<TShortcutLink>("ShortcutLink", this, os_);
  DKLanguageController = &Make<lang::TDKLanguageController>("DKLanguageController", this);

  // The form definition stores the second page as the active one.
  PageControl->SetActivePageIndex(1);
}

void TMain::BindHandlers() {
  auto bind = [this](void (TMain::*handler)(ui::Control&)) {
    return [this, handler](ui::Control& sender) { (this->*handler)(sender); };
  };
  on_show = bind(&TMain::FormShow);
  InstallStep2->on_show = bind(&TMain::InstallStep2Show);
  InstallStep3->on_show = bind(&TMain::InstallStep3Show);
  PageControl->on_change = bind(&TMain::PageControlChange);
  PageControl->on_changing = [this](ui::Control& sender, bool& allow) {
    PageControlChanging(sender, allow);
  };
  Next->on_click = bind(&TMain::NextClick);
  Back->on_click = bind(&TMain::BackClick);
  Finish->on_click = bind(&TMain::FinishClick);
  LocationBrowseServer->on_click = bind(&TMain::LocationBrowseServerClick);
  LocationBrowseAdministration->on_click = bind(&TMain::LocationBrowseAdministrationClick);
  License->on_click = bind(&TMain::LicenseClick);
  License->on_mouse_enter = bind(&TMain::LicenseMouseEnter);
  License->on_mouse_leave = bind(&TMain::LicenseMouseLeave);
  cbLanguage->on_change = bind(&TMain::cbLanguageChange);
  DKLanguageController->OnLanguageChanged = bind(&TMain::DKLanguageControllerLanguageChanged);
  cbInstallServer->on_click = bind(&TMain::cbInstallClick);
  cbInstallAdministration->on_click = bind(&TMain::cbInstallClick);
  cbCreateAdmin->on_click = bind(&TMain::cbInstallClick);
  cbSystemService->on_click = bind(&TMain::cbSystemServiceClick);
  LocationServer->on_change = bind(&TMain::ValidateInstallationPaths);
  LocationAdministration->on_change = bind(&TMain::ValidateInstallationPaths);
  AdminPassword1->on_change = bind(&TMain::AdminPasswordChange);
  AdminPassword2->on_change = bind(&TMain::AdminPasswordChange);
}

void TMain::LoadTranslations() {
  // Kept out of translation: the two folder edits' texts, the "..." browse buttons, the
  // shortcut writer's hot key, font names and the group frames' version texts.
  DKLanguageController->IgnoreList = {"*.CRLF",
                                      "*.Separator",
                                      "*.Version",
                                      "*Font.Name",
                                      "LocationAdministration.Text",
                                      "LocationBrowseAdministration.Caption",
                                      "LocationBrowseServer.Caption",
                                      "LocationServer.Text",
                                      "ShortcutLink.Hotkey"};
  DKLanguageController->Options = lang::kDefaultControllerOptions;
  if (std::optional<os::Bytes> map = os_.resources.FindRcData(kTranslationMapResource))
    DKLanguageController->LangData = std::move(*map);
  DKLanguageController->Loaded();
}

}  // namespace vx
