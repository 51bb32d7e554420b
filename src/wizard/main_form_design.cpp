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

// Each entry is one line of the memo and an empty entry is a blank line between paragraphs.
// BuildControls passes the whole array by its begin and end, so lines can be added or removed
// without a count to keep in step.
const char16_t* const kInformationLines[] = {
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

// The controls in the order the form definition makes them; a control's parent is named by
// its place here (kForm: the form itself).
enum Id : uint8_t {
  // The values run from 0 and serve as indexes into both kDesign and the array of made controls. A
  // name added or moved here needs its row added or moved to the same place in kDesign, or every
  // later member in BuildControls would point at its neighbour, cast to the wrong class.
  kStaticText1,
  kInstallStep4,
  kLabel6,
  kProgressBar,
  kPanel6,
  kCbRun,
  kFinish,
  kPageControl,
  kInstallStep1,
  kPanel1,
  kImage1,
  kLabel1,
  kInformation,
  kPanel5,
  kLicense,
  kInstallStep2,
  kPanel2,
  kImage2,
  kLabel2,
  kSetupServer,
  kCbInstallServer,
  kLocationServer,
  kLocationBrowseServer,
  kCbLoadServer,
  kCbCreateDesktopShortcutServer,
  kCbSystemService,
  kSetupAdmin,
  kCbInstallAdministration,
  kLocationAdministration,
  kLocationBrowseAdministration,
  kCbLoadAdministration,
  kCbCreateDesktopShortcutAdministration,
  kInstallStep3,
  kPanel3,
  kImage3,
  kLabel3,
  kPasswordGroup,
  kCbCreateAdmin,
  kLabel4,
  kAdminPassword1,
  kLabel5,
  kAdminPassword2,
  kChecklistGroup,
  kLabel7,
  kLabel8,
  kLabel9,
  kImage4,
  kLabel10,
  kLabel11,
  kImage5,
  kLabel12,
  kImage6,
  kLabel13,
  kBottomPanel,
  kCbLanguage,
  kBack,
  kNext,
  // One more than the last index, so it is the number of controls: kNext is 56 and this is 57. New
  // controls go above it.
  kControlCount,
  // Shares the count's value so that it can never equal a real row's index. It must not be used as
  // an index itself, since it lies one past the end of both arrays.
  kForm = kControlCount,
};

// Designed settings other than the defaults.
enum : uint16_t {
  // Each setting is one bit, so a row joins several with |: cbRun has kChecked | kHidden, 2 + 1 =
  // 3. cbRun and Finish carry this bit themselves, besides the frame they stand in, so showing the
  // frame does not show them.
  kHidden = 1 << 0,
  kChecked = 1 << 1,
  kDisabled = 1 << 2,
  kCentred = 1 << 3,
  // Not to be joined with kCentred: MakeDesigned applies this one second, so it would win.
  kRightAligned = 1 << 4,
  kWordWrap = 1 << 5,
  kAutoSize = 1 << 6,
  kLink = 1 << 7,        // a link: hand cursor, mouse enter and leave events
  // Both Finish and Next have it, but Finish starts hidden inside a hidden frame.
  kDefault = 1 << 8,     // the default button
  kImageRight = 1 << 9,  // the picture right of the caption
  kNoTabStop = 1 << 10,
  kPassword = 1 << 11,  // shows '*' for each character
  kWhite = 1 << 12,     // a white background
};

// A font that departs from the form's. Rows point to one of the constants below; a row with no
// font leaves the control's font untouched.
struct FontDesign {
  const char16_t* name;  // empty: the form's font
  int height;            // 0: the form's font height
  bool italic;
  Color color;
  // True when height measures the whole character cell, as the information memo's 13 pixels do.
  bool cell_height;
};

constexpr FontDesign kTitleFont{u"Times New Roman", 21, true, Color::Blue, false};
// 13 pixels for the whole character cell: the designed lines just fit the memo's width.
constexpr FontDesign kInformationFont{u"Tahoma", 13, false, Color::Default, true};
// The empty name and zero height keep the form's font, so only the colour sets the link apart. The
// underline is added and removed by UnderlineLicense, which changes a copy of the current font and
// so keeps this colour.
constexpr FontDesign kLinkFont{u"", 0, false, Color::ActiveCaption, false};

// One row of the design. Rows are filled by position, so a row may stop early and take the
// defaults for the rest, but to reach a later field it must write out those before it, as the
// pictures do with two nullptr and a 0 ahead of their image.
struct ControlDesign {
  // The ignore list in LoadTranslations spells some of these names again, such as LocationServer
  // in "LocationServer.Text", so a rename has to be made in both places.
  const char* name;
  // Picks the class MakeDesigned creates. BuildControls casts the result to a class by Id without
  // a check, so changing a row's kind means changing its member's cast too.
  Kind kind;
  // Must be kForm or a control whose row comes earlier, because the parent has to exist when the
  // child is made.
  Id parent;
  Rect bounds;                     // pixels at 96 DPI, relative to the parent's client area
  // Null leaves the caption or text unset. The memo's row is null because its lines are set
  // separately in BuildControls.
  const char16_t* text = nullptr;  // the caption; an edit's text
  const char16_t* hint = nullptr;
  uint16_t settings = 0;
  // Read for pictures and buttons; on other kinds it has no effect.
  Image image = Image::None;
  // Not owned: it points to one of the constants above, and null means no font change.
  const FontDesign* font = nullptr;
};

// Shared by the three tab sheets, and derived from the page control's size of 391 by 346: 4 pixels
// are left free at the left, right and bottom (4 + 383 + 4 = 391, 24 + 318 + 4 = 346) and 24 at
// the top for the row of tabs. A change to the page control's size has to be carried over here.
constexpr Rect kSheet{4, 24, 383, 318};

// Row i describes the control whose Id is i. The compiler rejects a row too many, but not two rows
// swapped or one left out, so the order has to be checked against Id by eye. Rows that share a
// parent are laid out by hand: LocationServer ends at 28 + 298 = 326 and its browse button starts
// at 330.
constexpr ControlDesign kDesign[kControlCount] = {
    {"StaticText1",
     Kind::Banner,
     kForm,
     {4, 4, 391, 31},
     u"Vexora Suite - Setup",
     nullptr,
     kCentred,
     Image::None,
     &kTitleFont},

    // The progress panel lies beneath the pages, hidden until the installation run shows it.
    {"InstallStep4", Kind::GroupFrame, kForm, {4, 37, 391, 346}, nullptr, nullptr, kHidden},
    {"Label6",
     Kind::Label,
     kInstallStep4,
     {8, 130, 375, 17},
     u"Copying files...",
     nullptr,
     kCentred},
    {"ProgressBar", Kind::ProgressBar, kInstallStep4, {16, 156, 359, 18}},
    {"Panel6", Kind::Panel, kInstallStep4, {2, 306, 387, 36}},
    {"cbRun",
     Kind::CheckBox,
     kPanel6,
     {8, 10, 270, 17},
     u"Run installed application(s)",
     nullptr,
     kChecked | kHidden},
    {"Finish", Kind::Button, kPanel6, {299, 6, 80, 25}, u"Finish", nullptr, kDefault | kHidden},

    {"PageControl", Kind::PageControl, kForm, {4, 37, 391, 346}},

    // Step 1: information.
    {"InstallStep1", Kind::TabSheet, kPageControl, kSheet, u"Step 1: Information"},
    {"Panel1", Kind::Panel, kInstallStep1, {0, 0, 383, 46}},
    {"Image1", Kind::Picture, kPanel1, {8, 7, 32, 32}, nullptr, nullptr, 0, Image::InfoBubble},
    {"Label1",
     Kind::Label,
     kPanel1,
     {50, 7, 325, 32},
     u"This wizard will help you install Vexora Suite.",
     nullptr,
     kWordWrap},
    {"Information",
     Kind::Memo,
     kInstallStep1,
     {8, 52, 367, 234},
     nullptr,
     nullptr,
     kNoTabStop,
     Image::None,
     &kInformationFont},
    {"Panel5", Kind::Panel, kInstallStep1, {0, 294, 383, 22}},
    {"License",
     Kind::Label,
     kPanel5,
     {139, 4, 100, 14},
     u"LICENSE AGREEMENT",
     nullptr,
     kLink | kAutoSize,
     Image::None,
     &kLinkFont},

    // Step 2: components.
    {"InstallStep2", Kind::TabSheet, kPageControl, kSheet, u"Step 2: Components"},
    {"Panel2", Kind::Panel, kInstallStep2, {0, 0, 383, 46}},
    {"Image2", Kind::Picture, kPanel2, {8, 7, 32, 32}, nullptr, nullptr, 0, Image::SoftwareBox},
    {"Label2",
     Kind::Label,
     kPanel2,
     {50, 4, 325, 40},
     u"Since Vexora Suite consists of two programs you may want to change some of these "
     u"settings.",
     nullptr,
     kWordWrap},

    {"SetupServer", Kind::GroupFrame, kInstallStep2, {6, 50, 371, 130}},
    {"cbInstallServer",
     Kind::CheckBox,
     kSetupServer,
     {10, 8, 350, 17},
     u"Install Vexora",
     u"Select if you want to install the FTP-server on this machine",
     kChecked},
    {"LocationServer",
     Kind::Edit,
     kSetupServer,
     {28, 31, 298, 21},
     u"C:\\Vexora",
     u"Installation path for the server",
     kWhite},
    {"LocationBrowseServer", Kind::Button, kSetupServer, {330, 31, 27, 21}, u"..."},
    {"cbLoadServer",
     Kind::CheckBox,
     kSetupServer,
     {28, 58, 330, 17},
     u"Load Vexora on startup",
     u"Select if you want the server started every time the computer starts",
     kChecked},
    {"cbCreateDesktopShortcutServer",
     Kind::CheckBox,
     kSetupServer,
     {28, 80, 330, 17},
     u"Create shortcut on Desktop",
     u"Select if you want a shortcut created on your Desktop",
     kChecked},
    {"cbSystemService",
     Kind::CheckBox,
     kSetupServer,
     {28, 102, 330, 17},
     u"Run as a system service",
     u"Select if you would like the server to run as a system service"},

    {"SetupAdmin", Kind::GroupFrame, kInstallStep2, {6, 186, 371, 108}},
    {"cbInstallAdministration",
     Kind::CheckBox,
     kSetupAdmin,
     {10, 8, 350, 17},
     u"Install Vexora Administration",
     u"Select if you want to install the administration program on this machine",
     kChecked},
    {"LocationAdministration",
     Kind::Edit,
     kSetupAdmin,
     {28, 31, 298, 21},
     u"C:\\Vexora Administration",
     u"Installation path for the administration program",
     kWhite},
    {"LocationBrowseAdministration", Kind::Button, kSetupAdmin, {330, 31, 27, 21}, u"..."},
    {"cbLoadAdministration",
     Kind::CheckBox,
     kSetupAdmin,
     {28, 58, 330, 17},
     u"Load Vexora Administration on startup",
     u"Select if you want the administration started every time the computer starts",
     kChecked},
    {"cbCreateDesktopShortcutAdministration",
     Kind::CheckBox,
     kSetupAdmin,
     {28, 80, 330, 17},
     u"Create shortcut on Desktop",
     u"Select if you want a shortcut created on your Desktop",
     kChecked},

    // Step 3: security.
    {"InstallStep3", Kind::TabSheet, kPageControl, kSheet, u"Step 3: Security"},
    {"Panel3", Kind::Panel, kInstallStep3, {0, 0, 383, 46}},
    {"Image3", Kind::Picture, kPanel3, {8, 7, 32, 32}, nullptr, nullptr, 0, Image::Keys},
    {"Label3",
     Kind::Label,
     kPanel3,
     {50, 4, 325, 40},
     u"It is recommended that you use a password for accessing the configuration of Vexora.",
     nullptr,
     kWordWrap},

    {"PasswordGroup", Kind::GroupFrame, kInstallStep3, {6, 50, 371, 82}},
    {"cbCreateAdmin",
     Kind::CheckBox,
     kPasswordGroup,
     {8, 7, 360, 17},
     u"Create an Administration account (not needed if you are updating)",
     nullptr,
     kChecked},
    {"Label4",
     Kind::Label,
     kPasswordGroup,
     {10, 33, 160, 14},
     u"Administration password",
     nullptr,
     kRightAligned},
    {"AdminPassword1",
     Kind::Edit,
     kPasswordGroup,
     {176, 29, 180, 21},
     nullptr,
     nullptr,
     kPassword | kWhite},
    {"Label5",
     Kind::Label,
     kPasswordGroup,
     {10, 58, 160, 14},
     u"Retype password",
     nullptr,
     kRightAligned},
    {"AdminPassword2",
     Kind::Edit,
     kPasswordGroup,
     {176, 54, 180, 21},
     nullptr,
     nullptr,
     kPassword | kWhite},

    // The checklist: each bullet stands beside the first line of its text.
    {"ChecklistGroup", Kind::GroupFrame, kInstallStep3, {6, 136, 371, 181}},
    {"Label7",
     Kind::Label,
     kChecklistGroup,
     {8, 5, 355, 41},
     u"If you want your server to be accessible from the Internet you might need to change some "
     u"of your network settings to allow Vexora to work properly through your network.",
     nullptr,
     kWordWrap},
    {"Label8",
     Kind::Label,
     kChecklistGroup,
     {8, 47, 355, 27},
     u"Please review the checklist below for possible changes that may need to be made to your "
     u"router and/or firewall configuration.",
     nullptr,
     kWordWrap},
    {"Label9",
     Kind::Label,
     kChecklistGroup,
     {8, 76, 355, 14},
     u"Is this machine on a private network? If so...",
     nullptr,
     kWordWrap},
    {"Image4", Kind::Picture, kChecklistGroup, {12, 92, 11, 11}, nullptr, nullptr, 0, Image::Tick},
    {"Label10",
     Kind::Label,
     kChecklistGroup,
     {26, 91, 337, 14},
     u"Have you forwarded port 21 to this machine?",
     nullptr,
     kWordWrap},
    {"Label11",
     Kind::Label,
     kChecklistGroup,
     {8, 107, 355, 14},
     u"If you are running behind a firewall...",
     nullptr,
     kWordWrap},
    {"Image5", Kind::Picture, kChecklistGroup, {12, 123, 11, 11}, nullptr, nullptr, 0, Image::Tick},
    {"Label12",
     Kind::Label,
     kChecklistGroup,
     {26, 122, 337, 27},
     u"Have you opened up port 20 on this machine for outgoing connections?",
     nullptr,
     kWordWrap},
    {"Image6", Kind::Picture, kChecklistGroup, {12, 151, 11, 11}, nullptr, nullptr, 0, Image::Tick},
    {"Label13",
     Kind::Label,
     kChecklistGroup,
     {26, 150, 337, 27},
     u"Have you opened up the appropriate incoming ports for passive FTP?",
     nullptr,
     kWordWrap},

    // Bottom panel.
    {"BottomPanel", Kind::Panel, kForm, {4, 386, 391, 29}},
    {"cbLanguage", Kind::ComboBox, kBottomPanel, {0, 4, 185, 21}},
    // Wide enough for the longer translations of both captions beside their arrows.
    {"Back",
     Kind::Button,
     kBottomPanel,
     {212, 2, 87, 25},
     u"  &Back",
     nullptr,
     kDisabled,
     Image::ArrowLeft},
    {"Next",
     Kind::Button,
     kBottomPanel,
     {304, 2, 87, 25},
     u"&Next  ",
     nullptr,
     kImageRight | kDefault,
     Image::ArrowRight},
};

// Makes the control `d` of `form` on `parent`, in its designed state.
ui::Control& MakeDesigned(ui::Form& form, const ControlDesign& d, ui::Control* parent) {
  // Set by whichever case below matches. A kind added to Kind needs a case here, or the pointer is
  // still null when SetBounds is called through it.
  ui::Control* c = nullptr;
  switch (d.kind) {
    // A banner is a label made with another kind, so both share one class and the label settings
    // further down apply to either.
    case Kind::Label:
    case Kind::Banner:
      c = &form.Make<ui::Label>(d.name, parent, d.kind);
      break;
    case Kind::Panel:
      c = &form.Make<ui::Panel>(d.name, parent);
      break;
    case Kind::GroupFrame:
      c = &form.Make<ui::GroupFrame>(d.name, parent);
      break;
    // A picture takes its image as it is made, while a button gets its image through SetImage
    // below.
    case Kind::Picture:
      c = &form.Make<ui::Picture>(d.name, parent, d.image);
      break;
    case Kind::CheckBox:
      c = &form.Make<ui::CheckBox>(d.name, parent);
      break;
    case Kind::Edit:
      c = &form.Make<ui::Edit>(d.name, parent);
      break;
    case Kind::Memo:
      c = &form.Make<ui::Memo>(d.name, parent);
      break;
    case Kind::Button:
      c = &form.Make<ui::Button>(d.name, parent);
      break;
    case Kind::ComboBox:
      c = &form.Make<ui::ComboBox>(d.name, parent);
      break;
    case Kind::ProgressBar:
      c = &form.Make<ui::ProgressBar>(d.name, parent);
      break;
    case Kind::PageControl:
      c = &form.Make<ui::PageControl>(d.name, parent);
      break;
    // The cast is unchecked, so a tab sheet's row must name kPageControl as its parent.
    case Kind::TabSheet:
      c = &form.Make<ui::TabSheet>(d.name, static_cast<ui::PageControl*>(parent));
      break;
    case Kind::Component:
    case Kind::Form:  // a form is no control of another
      c = &form.Make<ui::Component>(d.name, parent);
      break;
  }
  // From here on a setter is called only where the row asks for something, so whatever a row
  // leaves out stays as the control's class made it.
  const uint16_t is = d.settings;
  c->SetBounds(d.bounds);
  // The two fixed false values are font settings that no row can turn on; FontDesign has no field
  // for them.
  if (d.font)
    c->SetFont({d.font->name, d.font->height, false, d.font->italic, false, d.font->color,
                d.font->cell_height});
  if (is & kCentred) c->SetAlignment(Align::Center);
  if (is & kRightAligned) c->SetAlignment(Align::Right);
  if (is & kNoTabStop) c->SetTabStop(false);
  if (is & kWhite) c->SetColor(Color::White);
  // Limited to buttons because a picture already has its image.
  if (d.kind == Kind::Button && d.image != Image::None) c->SetImage(d.image);
  if (is & kDisabled) c->SetEnabled(false);
  // These settings exist on one class only, so the control is cast by its kind first. The same
  // bits on a row of another kind are ignored: kWordWrap on a panel would do nothing.
  switch (d.kind) {
    case Kind::Label:
    case Kind::Banner: {
      auto* label = static_cast<ui::Label*>(c);
      if (is & kWordWrap) label->SetWordWrap(true);
      if (is & kLink) label->SetLink(true);
      if (is & kAutoSize) label->SetAutoSize(true);
      break;
    }
    case Kind::Edit: {
      auto* edit = static_cast<ui::Edit*>(c);
      if (is & kPassword) edit->SetPasswordChar(u'*');
      // An edit's text is its content, not a caption, so it goes in here and the caption step
      // below passes edits over.
      if (d.text) edit->SetText(d.text);
      break;
    }
    case Kind::Button: {
      auto* button = static_cast<ui::Button*>(c);
      if (is & kImageRight) button->SetImageRight(true);
      if (is & kDefault) button->SetDefault(true);
      break;
    }
    default:
      break;
  }
  if (d.text && d.kind != Kind::Edit) c->SetCaption(d.text);
  if (d.hint) c->SetHint(d.hint);
  // Nothing checks the kind before this cast, so kChecked may stand only on rows of
  // Kind::CheckBox.
  if (is & kChecked) static_cast<ui::CheckBox*>(c)->SetChecked(true);
  if (is & kHidden) c->SetVisible(false);
  return *c;
}

}  // namespace

// The designed state of the form: what the form definition stores, before FormCreate runs.
void TMain::BuildControls() {
  SetCaption(u"Vexora Suite - Setup");
  // Leaves a margin of 4 pixels around the controls: 4 + 391 + 4 = 399 across, and the bottom
  // panel ends at 386 + 29 = 415, 4 short of 419.
  SetClientSize(399, 419);
  SetShowHints(true);

  // Indexed by Id and needed only while this method runs; what outlasts it are the member pointers
  // assigned below.
  ui::Control* made[kControlCount];
  // Runs in Id order, so a parent's entry is filled before a child reads it: cbRun (5) finds
  // Panel6 (4), which found InstallStep4 (1). The test for kForm comes before the lookup because
  // made[kForm] would read past the end.
  for (int i = 0; i < kControlCount; ++i) {
    const ControlDesign& d = kDesign[i];
    made[i] = &MakeDesigned(*this, d, d.parent == kForm ? this : made[d.parent]);
  }
  // These helpers cast without a check and are right only while the row's kind matches the helper
  // used. They refer to the local array, so they must not be kept beyond this method.
  auto label = [&made](Id id) { return static_cast<ui::Label*>(made[id]); };
  auto box = [&made](Id id) { return static_cast<ui::CheckBox*>(made[id]); };
  auto button = [&made](Id id) { return static_cast<ui::Button*>(made[id]); };
  auto edit = [&made](Id id) { return static_cast<ui::Edit*>(made[id]); };
  auto panel = [&made](Id id) { return static_cast<ui::Panel*>(made[id]); };
  auto page = [&made](Id id) { return static_cast<ui::TabSheet*>(made[id]); };

  // From here the members are filled, and the handlers reach the controls through them. A new
  // control needs its own line here, or its member is never set.
  StaticText1 = label(kStaticText1);
  // A group frame with the page control's exact bounds, not a fourth tab sheet, so it has no page
  // index. Group frames and pictures are kept as plain controls and need no cast.
  InstallStep4 = made[kInstallStep4];
  Label6 = label(kLabel6);
  ProgressBar = static_cast<ui::ProgressBar*>(made[kProgressBar]);
  Panel6 = panel(kPanel6);
  cbRun = box(kCbRun);
  Finish = button(kFinish);
  PageControl = static_cast<ui::PageControl*>(made[kPageControl]);
  // The page flow counts the pages as 0, 1 and 2, which relies on the three tab sheets being made
  // in this order.
  InstallStep1 = page(kInstallStep1);
  Panel1 = panel(kPanel1);
  Image1 = made[kImage1];
  Label1 = label(kLabel1);
  Information = static_cast<ui::Memo*>(made[kInformation]);
  Panel5 = panel(kPanel5);
  License = label(kLicense);
  InstallStep2 = page(kInstallStep2);
  Panel2 = panel(kPanel2);
  Image2 = made[kImage2];
  Label2 = label(kLabel2);
  SetupServer = made[kSetupServer];
  cbInstallServer = box(kCbInstallServer);
  LocationServer = edit(kLocationServer);
  LocationBrowseServer = button(kLocationBrowseServer);
  cbLoadServer = box(kCbLoadServer);
  cbCreateDesktopShortcutServer = box(kCbCreateDesktopShortcutServer);
  cbSystemService = box(kCbSystemService);
  SetupAdmin = made[kSetupAdmin];
  cbInstallAdministration = box(kCbInstallAdministration);
  LocationAdministration = edit(kLocationAdministration);
  LocationBrowseAdministration = button(kLocationBrowseAdministration);
  cbLoadAdministration = box(kCbLoadAdministration);
  cbCreateDesktopShortcutAdministration = box(kCbCreateDesktopShortcutAdministration);
  InstallStep3 = page(kInstallStep3);
  Panel3 = panel(kPanel3);
  Image3 = made[kImage3];
  Label3 = label(kLabel3);
  PasswordGroup = made[kPasswordGroup];
  cbCreateAdmin = box(kCbCreateAdmin);
  Label4 = label(kLabel4);
  AdminPassword1 = edit(kAdminPassword1);
  Label5 = label(kLabel5);
  AdminPassword2 = edit(kAdminPassword2);
  ChecklistGroup = made[kChecklistGroup];
  Label7 = label(kLabel7);
  Label8 = label(kLabel8);
  Label9 = label(kLabel9);
  Image4 = made[kImage4];
  Label10 = label(kLabel10);
  Label11 = label(kLabel11);
  Image5 = made[kImage5];
  Label12 = label(kLabel12);
  Image6 = made[kImage6];
  Label13 = label(kLabel13);
  BottomPanel = panel(kBottomPanel);
  cbLanguage = static_cast<ui::ComboBox*>(made[kCbLanguage]);
  Back = button(kBack);
  Next = button(kNext);

  ProgressBar->SetRange(0, 100);
  // The braces build the list from a pair of iterators; it does not hold two elements.
  Information->SetLines({std::begin(kInformationLines), std::end(kInformationLines)});
  cbLanguage->SetDropDownCount(15);
  // Records each checklist text from top to bottom with its tick and the designed bounds of both,
  // read before anything has moved them. Label7, Label8, Label9 and Label11 have no tick and get
  // null and an empty rectangle, so users of checklist_ must test the tick. Only the first pair
  // spells out its type; the others take theirs from it, so whichever entry comes first must name
  // it.
  for (auto [text, tick] : {std::pair<ui::Label*, ui::Control*>{Label7, nullptr},
                            {Label8, nullptr},
                            {Label9, nullptr},
                            {Label10, Image4},
                            {Label11, nullptr},
                            {Label12, Image5},
                            {Label13, Image6}})
    checklist_.push_back({text, tick, text->bounds(), tick ? tick->bounds() : Rect{}});

  // The components from here on have no place in the table, as they have no bounds or caption, and
  // are made directly.
  XPManifest1 = &Make<ui::Component>("XPManifest1", this);
  // No title is set here: BrowseForInstallationFolder sets it before each run, since it differs
  // between the server's folder and the administration's.
  BrowseForFolderDialog = &Make<TBrowseForFolderDialog>("BrowseForFolderDialog", this, os_);
  BrowseForFolderDialog->SetSystemFolder(sfDesktop);
  BrowseForFolderDialog->SetOptions(BrowseOptions({bfNewStyle}));
  ShortcutLink = &Make<TShortcutLink>("ShortcutLink", this, os_);
  // Only made here. BindHandlers attaches its event and LoadTranslations gives it its settings, so
  // both have to come after this method.
  DKLanguageController = &Make<lang::TDKLanguageController>("DKLanguageController", this);

  // The form definition stores the second page as the active one.
  PageControl->SetActivePageIndex(1);
}

// Must run after BuildControls, whose member pointers it follows. Because the designed ticks and
// texts are set before any handler is attached, setting them runs none of the handlers below. The
// closures hold this, so the form must stay where it is for as long as its controls can raise
// events.
void TMain::BindHandlers() {
  // Turns a method into a closure an event can hold: bind(&TMain::NextClick), called with a
  // sender, runs NextClick(sender) on this form.
  auto bind = [this](void (TMain::*handler)(ui::Control&)) {
    return [this, handler](ui::Control& sender) { (this->*handler)(sender); };
  };
  on_show = bind(&TMain::FormShow);
  InstallStep2->on_show = bind(&TMain::InstallStep2Show);
  InstallStep3->on_show = bind(&TMain::InstallStep3Show);
  // NextClick and BackClick also call this handler themselves after they set the page index, so it
  // has to work for a tab click and a direct call alike.
  PageControl->on_change = bind(&TMain::PageControlChange);
  // Written out because this event has a second argument, which bind's closure does not take.
  // Passing allow by reference carries the handler's answer back to the page control.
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
  // One handler serves the three boxes, and sender is what tells it which was clicked.
  cbInstallServer->on_click = bind(&TMain::cbInstallClick);
  cbInstallAdministration->on_click = bind(&TMain::cbInstallClick);
  cbCreateAdmin->on_click = bind(&TMain::cbInstallClick);
  cbSystemService->on_click = bind(&TMain::cbSystemServiceClick);
  // DeriveButtonsForPage calls this handler too, with the page control as sender, so it must not
  // take sender for an edit.
  LocationServer->on_change = bind(&TMain::ValidateInstallationPaths);
  LocationAdministration->on_change = bind(&TMain::ValidateInstallationPaths);
  // Both edits share a handler because a change to either can make the two passwords match or
  // differ.
  AdminPassword1->on_change = bind(&TMain::AdminPasswordChange);
  AdminPassword2->on_change = bind(&TMain::AdminPasswordChange);
}

// Needs the controller that BuildControls makes. The ignore list, options and map are all assigned
// before Loaded is called, so a new setting belongs above that call.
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
  // Without the resource LangData is left as it was and Loaded still runs; nothing is reported.
  // The map is moved because it is not used again here.
  if (std::optional<os::Bytes> map = os_.resources.FindRcData(kTranslationMapResource))
    DKLanguageController->LangData = std::move(*map);
  DKLanguageController->Loaded();
}

}  // namespace vx
