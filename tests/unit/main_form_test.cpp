#include "wizard/main_form.h"

#include <gtest/gtest.h>

#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"

namespace vx {
namespace {

class MainForm : public testing::Test {
 protected:
  TMain& Create() {
    main_ = std::make_unique<TMain>(fake_.os, app_);
    return *main_;
  }
  os::FakeOs fake_;
  // The process-wide language catalogue the form joins (the program entry installs one).
  lang::TLanguageCatalogue languages_{fake_.os};
  lang::ScopedTranslationManager process_wide_{languages_};
  test::HeadlessApp app_;
  std::unique_ptr<TMain> main_;
};

TEST_F(MainForm, StartsWithTheDesignedChoicesAndProgramFilesFolders) {
  TMain& m = Create();
  EXPECT_EQ(m.caption(), u"Vexora Suite - Setup");
  EXPECT_EQ(m.PageControl->active_page_index(), 0);
  EXPECT_EQ(m.LocationServer->text(), u"C:\\Program Files\\Vexora");
  EXPECT_EQ(m.LocationAdministration->text(), u"C:\\Program Files\\Vexora Administration");
  EXPECT_TRUE(m.cbInstallServer->checked());
  EXPECT_TRUE(m.cbCreateAdmin->checked());
  EXPECT_FALSE(m.cbSystemService->checked());
  EXPECT_TRUE(m.cbSystemService->visible());
  EXPECT_TRUE(m.cbRun->checked());
  EXPECT_FALSE(m.cbRun->visible());
  EXPECT_FALSE(m.Finish->visible());
  EXPECT_FALSE(m.InstallStep4->visible());
  EXPECT_TRUE(m.Next->enabled());
  EXPECT_FALSE(m.Back->enabled());
  EXPECT_TRUE(m.Next->is_default());
  EXPECT_EQ(m.Next->caption(), u"&Next  ");
  EXPECT_EQ(m.Back->caption(), u"  &Back");
  EXPECT_EQ(m.AdminPassword1->password_char(), u'*');
  EXPECT_EQ(m.Information->lines().size(), 11u);
}

TEST_F(MainForm, ProgramFilesFolderEdgeCases) {
  fake_.shell.folders[os::kCsidlProgramFiles] = "D:\\";  // a drive root keeps one backslash
  TMain& m = Create();
  EXPECT_EQ(m.LocationServer->text(), u"D:\\Vexora");

  fake_.shell.folders.erase(os::kCsidlProgramFiles);  // no folder: a single backslash
  TMain& n = Create();
  EXPECT_EQ(n.LocationServer->text(), u"\\Vexora");
  EXPECT_EQ(n.LocationAdministration->text(), u"\\Vexora Administration");
  EXPECT_FALSE(n.Next->enabled());  // "\Vexora" fails the rule
}

TEST_F(MainForm, UntickingTheServerDisablesItsGroupButKeepsTheTicks) {
  TMain& m = Create();
  m.LocationAdministration->SetText(u"Relative");
  EXPECT_FALSE(m.Next->enabled());
  m.cbInstallAdministration->SetChecked(false);
  EXPECT_TRUE(m.Next->enabled());  // only the server folder counts now

  m.cbInstallServer->SetChecked(false);
  EXPECT_FALSE(m.LocationServer->enabled());
  EXPECT_EQ(m.LocationServer->color(), ui::Color::BtnFace);
  EXPECT_FALSE(m.LocationBrowseServer->enabled());
  EXPECT_FALSE(m.cbLoadServer->enabled());
  EXPECT_FALSE(m.cbSystemService->enabled());
  EXPECT_TRUE(m.cbLoadServer->checked());
  EXPECT_TRUE(m.cbCreateDesktopShortcutServer->checked());
  EXPECT_FALSE(m.InstallStep3->tab_visible());
  EXPECT_TRUE(m.Next->enabled());  // nothing left to validate

  m.cbInstallServer->SetChecked(true);
  EXPECT_TRUE(m.LocationServer->enabled());
  EXPECT_EQ(m.LocationServer->color(), ui::Color::White);
  EXPECT_TRUE(m.InstallStep3->tab_visible());
  EXPECT_TRUE(m.cbInstallServer->enabled());  // the sender itself is never touched
}

TEST_F(MainForm, ValidateInstallationPathsChecksTheAdministrationFolderFirst) {
  TMain& m = Create();
  struct Case {
    bool server, admin;
    const char16_t *server_path, *admin_path;
    bool next;
  } cases[] = {
      {true, true, u"C:\\S", u"C:\\A", true},   {true, true, u"bad", u"C:\\A", false},
      {true, true, u"C:\\S", u"bad", false},    {false, true, u"bad", u"C:\\A", true},
      {true, false, u"C:\\S", u"bad", true},    {false, false, u"bad", u"bad", true},
      {true, true, u" C:\\S", u"C:\\A", false},
  };
  for (const Case& c : cases) {
    m.cbInstallServer->SetChecked(c.server);
    m.cbInstallAdministration->SetChecked(c.admin);
    m.LocationServer->SetText(c.server_path);
    m.LocationAdministration->SetText(c.admin_path);
    m.ValidateInstallationPaths(*m.LocationServer);
    EXPECT_EQ(m.Next->enabled(), c.next)
        << c.server << c.admin << Utf16ToUtf8(c.server_path) << Utf16ToUtf8(c.admin_path);
  }
}

TEST_F(MainForm, ServiceBoxHoldsTheStartupBoxAndDropsTheDesktopShortcut) {
  TMain& m = Create();
  m.cbLoadServer->SetChecked(false);
  m.cbSystemService->SetChecked(true);
  EXPECT_TRUE(m.cbLoadServer->checked());
  EXPECT_FALSE(m.cbLoadServer->enabled());
  EXPECT_FALSE(m.cbCreateDesktopShortcutServer->checked());
  EXPECT_FALSE(m.cbCreateDesktopShortcutServer->enabled());

  // Unticking and ticking the server keeps the startup box disabled, not the desktop box.
  m.cbInstallServer->SetChecked(false);
  m.cbInstallServer->SetChecked(true);
  EXPECT_FALSE(m.cbLoadServer->enabled());
  EXPECT_TRUE(m.cbCreateDesktopShortcutServer->enabled());
  EXPECT_FALSE(m.cbCreateDesktopShortcutServer->checked());

  m.cbSystemService->SetChecked(false);
  EXPECT_TRUE(m.cbLoadServer->enabled());
  EXPECT_TRUE(m.cbLoadServer->checked());
  EXPECT_TRUE(m.cbCreateDesktopShortcutServer->enabled());
  EXPECT_TRUE(m.cbCreateDesktopShortcutServer->checked());
}

TEST_F(MainForm, PasswordsMustMatchToGoOnEitherWay) {
  TMain& m = Create();
  m.AdminPassword1->SetText(u"a");
  EXPECT_FALSE(m.Next->enabled());
  EXPECT_FALSE(m.Back->enabled());
  m.AdminPassword2->SetText(u"A");  // letter case counts
  EXPECT_FALSE(m.Next->enabled());
  m.AdminPassword2->SetText(u"a");
  EXPECT_TRUE(m.Next->enabled());
  EXPECT_TRUE(m.Back->enabled());
  m.AdminPassword1->SetText(u"");
  m.AdminPassword2->SetText(u"");
  EXPECT_TRUE(m.Next->enabled());  // two empty texts are equal
}

TEST_F(MainForm, AccountBoxRepeatsThePasswordComparison) {
  TMain& m = Create();
  m.PageControl->SetActivePageIndex(2);
  m.AdminPassword1->SetText(u"one");
  m.AdminPassword2->SetText(u"two");
  m.cbCreateAdmin->SetChecked(false);  // passwords no longer matter
  EXPECT_FALSE(m.AdminPassword1->enabled());
  EXPECT_TRUE(m.Next->enabled());
  EXPECT_TRUE(m.Back->enabled());
  m.cbCreateAdmin->SetChecked(true);  // they do again, and they differ
  EXPECT_TRUE(m.AdminPassword1->enabled());
  EXPECT_FALSE(m.Next->enabled());
  EXPECT_FALSE(m.Back->enabled());
}

TEST_F(MainForm, ShowingTheWizardDerivesTheFirstPageButtons) {
  TMain& m = Create();
  m.LocationServer->SetText(u"bad");
  m.AdminPassword1->SetText(u"x");
  m.AdminPassword2->SetText(u"x");  // enables Back on the first page
  m.LocationServer->SetText(u"worse");
  ASSERT_FALSE(m.Next->enabled());
  ASSERT_TRUE(m.Back->enabled());
  m.NotifyShown();
  EXPECT_TRUE(m.Next->enabled());
  EXPECT_FALSE(m.Back->enabled());
}

TEST_F(MainForm, LicenseLinkIsCentredHalvesToEven) {
  TMain& m = Create();
  int width = 104;
  m.SetTextMeasurer([&](const ui::Font&, const Utf16&) { return width; });
  m.License->SetCaption(u"LICENCE");  // re-measured at its new caption
  m.NotifyShown();
  EXPECT_EQ(m.License->bounds().width, 104);
  EXPECT_EQ(m.License->bounds().left, 140);  // 191.5 - 52 = 139.5
  width = 105;
  m.License->SetCaption(u"LIZENZ");
  m.DKLanguageControllerLanguageChanged(m);
  EXPECT_EQ(m.License->bounds().left, 139);  // 191.5 - 52.5 = 139
}

// The network checklist with texts of chosen widths: one pixel per character, so a text's
// width is its length.
class Checklist : public MainForm {
 protected:
  void SetUp() override {
    m_ = &Create();
    m_->SetTextMeasurer(
        [](const ui::Font&, const Utf16& text) { return static_cast<int>(text.size()); });
    rows_ = {m_->Label7,  m_->Label8,  m_->Label9, m_->Label10,
             m_->Label11, m_->Label12, m_->Label13};
    for (ui::Label* l : rows_) designed_.push_back(l->bounds());
    for (ui::Control* b : {m_->Image4, m_->Image5, m_->Image6}) bullets_.push_back(b->bounds());
  }
  // `words` words of four letters, a blank between two.
  static Utf16 Words(int words) {
    Utf16 text;
    for (int i = 0; i < words; ++i) text += i ? u" abcd" : u"abcd";
    return text;
  }
  void Translate(const std::vector<Utf16>& captions) {
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i]->SetCaption(captions[i]);
    m_->DKLanguageControllerLanguageChanged(*m_);
  }
  TMain* m_ = nullptr;
  std::vector<ui::Label*> rows_;
  std::vector<ui::Rect> designed_, bullets_;
};

TEST_F(Checklist, ShortTextsCloseUpAndTheDesignReturns) {
  Translate(std::vector<Utf16>(7, u"short"));
  // One line each (14 pixels, Label7's extra pixel of air kept), the designed distances
  // between the rows kept, and each bullet beside the first line of its text.
  const int tops[] = {5, 21, 37, 52, 68, 83, 98};
  const int heights[] = {15, 14, 14, 14, 14, 14, 14};
  for (size_t i = 0; i < rows_.size(); ++i) {
    EXPECT_EQ(rows_[i]->bounds().top, tops[i]) << rows_[i]->name();
    EXPECT_EQ(rows_[i]->bounds().height, heights[i]) << rows_[i]->name();
    EXPECT_EQ(rows_[i]->bounds().left, designed_[i].left);
    EXPECT_EQ(rows_[i]->bounds().width, designed_[i].width);
  }
  EXPECT_EQ(m_->Image4->bounds().top, 53);
  EXPECT_EQ(m_->Image5->bounds().top, 84);
  EXPECT_EQ(m_->Image6->bounds().top, 99);
  EXPECT_EQ(m_->Image6->bounds().left, bullets_[2].left);

  // Texts too wide for their designed lines keep the design: nothing grows out of the frame.
  Translate(std::vector<Utf16>(7, Words(400)));
  for (size_t i = 0; i < rows_.size(); ++i) EXPECT_EQ(rows_[i]->bounds(), designed_[i]);
  EXPECT_EQ(m_->Image4->bounds(), bullets_[0]);
  EXPECT_EQ(m_->Image5->bounds(), bullets_[1]);
  EXPECT_EQ(m_->Image6->bounds(), bullets_[2]);
}

TEST_F(Checklist, ATextLosesOnlyTheLinesItSurelyDoesNotNeed) {
  // Label7 is 355 pixels wide with three lines designed. Two lines surely hold a text when
  // it is no wider than twice the width less its widest word with a blank: 710 - 5 = 705.
  struct Case {
    Utf16 text;
    int height;
  } cases[] = {
      {Utf16(355, u'a'), 15},    // one line exactly
      {Utf16(356, u'a'), 41},    // a single word wider than a line: two lines unsure
      {Words(141), 28},          // 704 pixels
      {Words(141) + u"a", 28},   // 705
      {Words(141) + u"ab", 41},  // 706
      {Words(60) + u" " + Utf16(300, u'x'), 41},  // 600 pixels, but one word of 300: unsure
      // Chinese breaks between any two characters, without blanks; a full stop stays with
      // the character before it.
      {Utf16(600, u'\u4E2D'), 28},
      {Utf16(707, u'\u4E2D') + u"\u3002", 28},
      {Utf16(708, u'\u4E2D') + u"\u3002", 41},  // 709: the last two cannot part
  };
  for (const Case& c : cases) {
    Translate({c.text, u"b", u"c", u"d", u"e", u"f", u"g"});
    EXPECT_EQ(m_->Label7->bounds().height, c.height) << c.text.size();
    EXPECT_EQ(m_->Label8->bounds().top, 5 + c.height + 1) << c.text.size();
  }
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

TEST(MainFormStart, FolderFromTheCommandLineCountsAgainOnTheComponentsPage) {
  os::FakeOs fake;
  lang::TLanguageCatalogue languages(fake.os);
  lang::ScopedTranslationManager process_wide(languages);
  test::HeadlessApp app;
  TMain m(fake.os, app);
  m.LocationServer->SetText(u"Vexora");  // as "-server Vexora" leaves it
  ASSERT_FALSE(m.Next->enabled());
  m.NotifyShown();
  EXPECT_TRUE(m.Next->enabled());  // the information page lets the user on
  m.Next->Click();
  EXPECT_FALSE(m.Next->enabled());
  EXPECT_TRUE(m.cbInstallServer->focused());
}

TEST(MainFormStart, ALanguageThatCannotBeLoadedLeavesEnglishAndSaysWhy) {
  os::FakeOs fake;
  fake.locale.user_langid = 1031;  // German, whose language text the module lacks
  lang::TLanguageCatalogue languages(fake.os);
  lang::ScopedTranslationManager process_wide(languages);
  test::HeadlessApp app;
  TMain m(fake.os, app);
  EXPECT_EQ(languages.CurrentLangId(), 1033);
  EXPECT_EQ(m.cbLanguage->item_index(), 0);
  ASSERT_EQ(app.error_boxes.size(), 1u);
  EXPECT_EQ(app.error_boxes[0], u"Resource LNG_GERMAN_GERMANY not found");
  EXPECT_EQ(m.Next->caption(), u"&Next  ");
}

}  // namespace
}  // namespace vx
