/*
 * Checks a controller that binds a binary property map to the controls of an in-memory form and
 * swaps their texts by numeric ID. The fixture builds the form and the map, and each fixture test
 * then calls `Loaded()`, which turns the map into entries holding the designed texts. Translations
 * come afterwards, because a missing ID or section falls back to the text recorded in the entry.
 * The mask matcher behind the ignore list is tested by itself, with no form.
 */
#include "lang/language_controller.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/lang_text.h"

namespace vx::lang {
namespace {

using test::ByteWriter;
using test::LanguageText;

// The ID is the number left of `=` in a translation section; the path is relative to the
// component, so "Caption" under "Title" becomes the entry "Title.Caption".
struct Prop {
  uint32_t id;
  const char* path;
};
struct Rec {
  const char* name;
  std::vector<Prop> props;
};

// A map with the root's properties and one flat record per component.
os::Bytes Map(const char* form, std::vector<Prop> root, std::vector<Rec> children) {
  ByteWriter w;
  auto props = [&w](const std::vector<Prop>& ps) {
    // An empty list is a lone 0 byte with no count. One property `{1, "Caption"}` takes 18 bytes:
    // flag 1, count 4, ID 4, name length 2 and 7 characters.
    if (ps.empty()) {
      w.U8(0);
      return;
    }
    w.U8(1).U32(static_cast<uint32_t>(ps.size()));
    for (const Prop& p : ps) w.U32(p.id).Name(p.path);
  };
  w.Name(form);
  props(root);
  w.U8(1).U32(static_cast<uint32_t>(children.size()));
  for (const Rec& r : children) {
    w.Name(r.name);
    props(r.props);
    // This 0 stands where the root has its 1 and child count, so a record ends here without
    // children.
    w.U8(0);
  }
  return w.bytes;
}

// A form with a few kinds of controls and designed texts, some of which are not recordable.
class ControllerForm : public testing::Test {
 protected:
  ControllerForm() {
    form_.SetCaption(u"Form caption");
    title_ = &form_.Make<ui::Label>("Title", &form_);
    title_->SetCaption(u"Title");
    box_ = &form_.Make<ui::CheckBox>("Box", &form_);
    box_->SetCaption(u"&Box");
    box_->SetHint(u"Box hint");
    memo_ = &form_.Make<ui::Memo>("Memo", &form_);
    // The trailing space and the blank middle line must survive both recording and restoring.
    memo_->SetLines({u"line one ", u"", u"line three"});
    browse_ = &form_.Make<ui::Button>("Browse", &form_);
    browse_->SetCaption(u"...");
    empty_ = &form_.Make<ui::Label>("Empty", &form_);
    edit_ = &form_.Make<ui::Edit>("Path", &form_);
    edit_->SetText(u"C:\\Folder");
    edit_->SetHint(u"Path hint");
    accented_ = &form_.Make<ui::Label>("Accented", &form_);
    accented_->SetCaption(u"\u00A1!");  // U+00A1 counts as a letter
    controller_ = &form_.Make<TDKLanguageController>("Controller", &form_, catalogue_);
    // Box lists ID 4 before ID 3 on purpose: the bound entries are expected with 3 first.
    controller_->LangData = Map("Form", {{1, "Caption"}},
                                {{"Title", {{2, "Caption"}}},
                                 {"Box", {{4, "Hint"}, {3, "Caption"}}},
                                 {"Memo", {{5, "Lines"}}},
                                 {"Browse", {{6, "Caption"}}},
                                 {"Empty", {{7, "Caption"}}},
                                 {"Path", {{8, "Text"}, {9, "Hint"}}},
                                 {"Accented", {{12, "Lines"}, {10, "Caption"}}},
                                 {"Gone", {{11, "Caption"}}},
                                 {"Controller", {{13, "Caption"}}}});
  }

  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (const auto& e : controller_->entries()) out.push_back(e.path);
    return out;
  }

  // The translation lives only for this call, so tests check the control properties it has already
  // set.
  void Apply(std::u16string_view text) {
    os::FakeLocale locale;
    Translation t = ReadTranslation(LanguageText(text), locale);
    controller_->Translate(&t);
  }

  // Declaration order matters: the catalogue is built from `fake_.os`, and the form, declared
  // after both, is destroyed before them.
  os::FakeOs fake_;
  TLanguageCatalogue catalogue_{fake_.os};
  ui::Form form_{"Form"};
  ui::Label* title_;
  ui::CheckBox* box_;
  ui::Memo* memo_;
  ui::Button* browse_;
  ui::Label* empty_;
  ui::Edit* edit_;
  ui::Label* accented_;
  TDKLanguageController* controller_;
};

TEST_F(ControllerForm, BindsRecordableEntriesAndRecordsTheDesignedTexts) {
  controller_->Loaded();
  // Dropped: "..." (no letter), the empty caption, an edit's Text (not carried), a missing
  // component, Lines of a label, the controller itself.
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{".Caption", "Title.Caption", "Box.Caption", "Box.Hint",
                                      "Memo.Lines", "Path.Hint", "Accented.Caption"}));
  // Every memo line, the last included, is recorded with a closing CR LF.
  const auto& e = controller_->entries();
  EXPECT_EQ(e[0].component, &form_);
  EXPECT_EQ(e[0].default_text, u"Form caption");
  EXPECT_EQ(e[2].id, 3u);
  EXPECT_EQ(e[3].id, 4u);
  EXPECT_EQ(e[4].default_text, u"line one \r\n\r\nline three\r\n");
}

TEST_F(ControllerForm, OptionsDecideWhichDesignedValuesAreRecorded) {
  controller_->Options = dklcoIgnoreEmptyProps;  // values without letters are recorded now
  controller_->Loaded();
  EXPECT_EQ(Paths().size(), 8u);
  // Loading again replaces the entries instead of adding to them: 9 is the usual seven plus Browse
  // and Empty.
  controller_->Options = 0;
  controller_->Loaded();
  EXPECT_EQ(Paths().size(), 9u);  // the empty caption too
}

TEST_F(ControllerForm, IgnoreListMasks) {
  // Seven entries shrink to three: the first mask drops both hints despite the case, the second
  // only the form's own caption since a mask must cover the whole path, and the third
  // Title.Caption.
  controller_->IgnoreList = {"*.hint", ".Caption", "Tit?e.*"};
  controller_->Loaded();
  EXPECT_EQ(Paths(), (std::vector<std::string>{"Box.Caption", "Memo.Lines", "Accented.Caption"}));
}

// `*` takes any run of characters, even none, while `?` takes exactly one, so "Label?" cannot
// reach the dot in "Label10.Caption".
TEST(MatchesMask, WildcardsIgnoringCase) {
  const struct {
    const char* text;
    const char* mask;
    bool match;
  } cases[] = {
      {"LocationServer.Text", "LocationServer.Text", true},
      {"locationserver.TEXT", "LocationServer.Text", true},
      {"Label1.CRLF", "*.CRLF", true},
      {"Label1.CRLFx", "*.CRLF", false},
      {"Memo.Font.Name", "*Font.Name", true},
      {"Memo.Font.Names", "*Font.Name", false},
      {"Label1.Caption", "Label?.Caption", true},
      {"Label10.Caption", "Label?.Caption", false},
      {"Label10.Caption", "Label*.C*n", true},
      {"", "*", true},
      {"", "?", false},
      {"abc", "a**c", true},
      {"aXbXc", "a*b*c", true},
      {"aXbX", "a*b*c", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesMask(c.text, c.mask), c.match) << c.text << " ~ " << c.mask;
}

TEST_F(ControllerForm, TranslatesFromItsSectionAndFallsBackPerEntry) {
  controller_->Loaded();
  // `[form]` matches the form name "Form" regardless of case. The doubled backslashes leave a
  // literal `\n` in the text, which becomes a line break, so ID 5 yields three lines.
  Apply(
      u"[form]\r\n1=Formular\r\n3=&Kasten\r\n5=eins\\n\\ndrei\r\n6=Durchsuchen\r\n"
      u"99=unused\r\n");
  EXPECT_EQ(form_.caption(), u"Formular");
  EXPECT_EQ(title_->caption(), u"Title");  // ID 2 missing: the designed text
  EXPECT_EQ(box_->caption(), u"&Kasten");
  EXPECT_EQ(box_->hint(), u"Box hint");
  EXPECT_EQ(memo_->lines(), (std::vector<Utf16>{u"eins", u"", u"drei"}));
  EXPECT_EQ(browse_->caption(), u"...");  // not in the bound map
  EXPECT_EQ(edit_->text(), u"C:\\Folder");

  // A translation without this form's section restores every designed text.
  Apply(u"[Other]\r\n1=x\r\n");
  // The controls held translated texts until now, so these values can only come from what
  // `Loaded()` recorded.
  EXPECT_EQ(form_.caption(), u"Form caption");
  EXPECT_EQ(box_->caption(), u"&Box");
  EXPECT_EQ(memo_->lines(), (std::vector<Utf16>{u"line one ", u"", u"line three"}));

  // SectionName chooses another section.
  controller_->SectionName = u"OTHER";
  EXPECT_EQ(controller_->ActiveSectionName(), u"OTHER");
  Apply(u"[Other]\r\n1=x\r\n");
  EXPECT_EQ(form_.caption(), u"x");
  // A null translation also restores the designed texts, even with a section name set.
  controller_->Translate(nullptr);
  EXPECT_EQ(form_.caption(), u"Form caption");
}

TEST_F(ControllerForm, MalformedMapIsAnError) {
  // Five bytes hold the name length 4 but only "For", so the map breaks off inside its first
  // field.
  controller_->LangData.resize(5);
  EXPECT_THROW(controller_->Loaded(), Error);
  controller_->LangData.clear();  // no map: nothing to translate
  controller_->Loaded();
  EXPECT_TRUE(controller_->entries().empty());
}

}  // namespace
}  // namespace vx::lang
