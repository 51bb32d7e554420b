#include "lang/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "lang/language_controller.h"
#include "os/fake/fake_os.h"
#include "unit/cabinet_writer.h"
#include "unit/lang_text.h"

namespace vx::lang {
namespace {

using test::LanguageText;

// A form with one label, translated by a controller with a one-entry map (ID 5 = the label's
// caption), that records the order of its controller's events and what the label showed then.
struct SmallForm : ui::Form {
  explicit SmallForm(TLanguageCatalogue& catalogue) : ui::Form("Small") {
    label = &Make<ui::Label>("Title", this);
    label->SetCaption(u"Designed");
    controller = &Make<TDKLanguageController>("Controller", this, catalogue);
    test::ByteWriter w;
    w.Name("Small").U8(0).U8(1).U32(1).Name("Title").U8(1).U32(1).U32(5).Name("Caption").U8(0);
    controller->LangData = w.bytes;
    controller->OnLanguageChanging = [this](ui::Control&) {
      events.push_back(u"changing:" + label->caption());
    };
    controller->OnLanguageChanged = [this](ui::Control&) {
      events.push_back(u"changed:" + label->caption());
    };
    controller->Loaded();
  }
  ui::Label* label;
  TDKLanguageController* controller;
  std::vector<Utf16> events;
};

// The fake module: a small constants table and three language texts.
struct SmallModule {
  SmallModule() {
    fake_.resources.Add(u"DKLANG_CONSTS",
                        test::ConstantsTable({{"mtError", u"Error"},
                                              {"SPsychic", u"I'm not psychic you know..."},
                                              {"Yes", u"&Yes"}}));
    fake_.resources.Add(u"LNG_GERMAN", LanguageText(u"LANGID=1031\r\n[Small]\r\n5=Deutsch\r\n"
                                                    u"[$CONSTANTS]\r\nmtError=Fehler\r\n"
                                                    u"SPsychic=Ich bin kein Hellseher\r\n"
                                                    u"Yes=&Ja\r\n"));
    // Lacks SPsychic and the label's ID; carries names and IDs the program does not have.
    fake_.resources.Add(u"LNG_PARTIAL", LanguageText(u"[Small]\r\n8=unused\r\n"
                                                     u"[$CONSTANTS]\r\nYes=&Sim\r\n"
                                                     u"mtError=Erro\r\nUnknown=x\r\n"));
    fake_.resources.Add(u"LNG_BROKEN", LanguageText(u"[$CONSTANTS]\r\nYes=a\r\nYes=b\r\n"));
  }
  os::FakeOs fake_;
};

class Catalogue : public testing::Test, protected SmallModule {
 protected:
  Utf16 SwitchError(uint16_t langid) {
    try {
      catalogue_.SetCurrentLangId(langid);
    } catch (const Error& e) {
      return e.message();
    }
    return u"(no error)";
  }

  TLanguageCatalogue catalogue_{fake_.os};  // loads the module's constants table
};

TEST_F(Catalogue, StartsInEnglishWithTheDefaultConstants) {
  EXPECT_EQ(catalogue_.CurrentLangId(), 1033);
  EXPECT_EQ(catalogue_.DefaultLangId(), 1033);
  EXPECT_EQ(catalogue_.LanguageCount(), 1);
  EXPECT_EQ(catalogue_.LanguageIdAt(0), 1033);
  EXPECT_EQ(catalogue_.GetConstant("Yes"), u"&Yes");
  EXPECT_EQ(catalogue_.GetConstant("mterror"), u"Error");  // names ignore case
  EXPECT_EQ(catalogue_.GetConstant("SPSYCHIC"), u"I'm not psychic you know...");
  try {
    catalogue_.GetConstant("SMissing");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), u"Constant \"SMissing\" not found");
  }
}

TEST_F(Catalogue, WithoutAConstantsResourceTheTableIsEmpty) {
  os::FakeOs bare;
  TLanguageCatalogue empty(bare.os);
  EXPECT_THROW(empty.GetConstant("Yes"), Error);
  EXPECT_EQ(empty.LanguageCount(), 1);
}

TEST_F(Catalogue, RegistrationOrderReplacementAndIndexLookup) {
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 1031);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_ENGLISH", 1033);  // ignored
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_PARTIAL", 2070);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_BROKEN", 1049);
  ASSERT_EQ(catalogue_.LanguageCount(), 4);
  EXPECT_EQ(catalogue_.LanguageIdAt(1), 1031);
  EXPECT_EQ(catalogue_.LanguageIdAt(2), 2070);
  EXPECT_EQ(catalogue_.LanguageIdAt(3), 1049);
  EXPECT_EQ(catalogue_.LanguageIndexOf(1033), 0);
  EXPECT_EQ(catalogue_.LanguageIndexOf(2070), 2);
  EXPECT_EQ(catalogue_.LanguageIndexOf(2055), 0);  // unlisted: English
  for (int bad : {-1, 4}) {
    try {
      catalogue_.LanguageIdAt(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(),
                u"List index out of bounds (" + AsciiToUtf16(std::to_string(bad)) + u")");
    }
  }

  // A LANGID registered again keeps its place and reads the new resource.
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_PARTIAL", 1031);
  EXPECT_EQ(catalogue_.LanguageCount(), 4);
  EXPECT_EQ(catalogue_.LanguageIdAt(1), 1031);
  catalogue_.SetCurrentLangId(1031);
  EXPECT_EQ(catalogue_.GetConstant("Yes"), u"&Sim");
}

// The first language a user gets: the exact LANGID, else the same primary language, whatever
// the order of registration.
TEST_F(Catalogue, UsersLanguageIsTheExactOneElseOneOfItsFamily) {
  for (uint16_t langid : {1028, 2052, 2070, 1046, 4105})
    catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", langid);
  const struct {
    uint16_t user;
    int index;
  } cases[] = {
      {4100, 2},    // Chinese (Singapore): the Simplified text although Traditional comes first
      {3076, 1},    // Chinese (Hong Kong): Traditional
      {5124, 1},    // Chinese (Macao): Traditional
      {0x0004, 2},  // Chinese (Simplified), neutral
      {0x7C04, 1},  // Chinese (Traditional), neutral
      {1046, 4},    // exact, although another Portuguese comes first
      {0x0016, 3},  // Portuguese, neutral: no rule, the first Portuguese listed
      {2057, 0},    // English (United Kingdom): the built-in English comes before English (Canada)
      {4105, 5},    // exact
      {1032, 0},    // Greek is not offered
  };
  for (const auto& c : cases) EXPECT_EQ(catalogue_.LanguageIndexForUser(c.user), c.index) << c.user;

  // A Chinese user whose script has no text gets the other one.
  TLanguageCatalogue simplified_only(fake_.os);
  simplified_only.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 2052);
  EXPECT_EQ(simplified_only.LanguageIndexForUser(3076), 1);
  // The exact lookup stays exact.
  EXPECT_EQ(catalogue_.LanguageIndexOf(3076), 0);
}

TEST_F(Catalogue, LanguageNamesComeFromTheSystemOrAreTheDecimalLangId) {
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 1031);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_X", 3082);
  fake_.locale.language_names.erase(3082);
  EXPECT_EQ(catalogue_.LanguageName(0), u"English (United States)");
  EXPECT_EQ(catalogue_.LanguageName(1), u"German (Germany)");
  EXPECT_EQ(catalogue_.LanguageName(2), u"3082");
  // Names do not follow the current language.
  catalogue_.SetCurrentLangId(1031);
  EXPECT_EQ(catalogue_.LanguageName(1), u"German (Germany)");
}

TEST_F(Catalogue, SwitchTranslatesConstantsAndFormsAndRaisesEventsInOrder) {
  SmallForm form(catalogue_);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 1031);
  catalogue_.SetCurrentLangId(1031);
  EXPECT_EQ(catalogue_.CurrentLangId(), 1031);
  EXPECT_EQ(catalogue_.GetConstant("YES"), u"&Ja");
  EXPECT_EQ(catalogue_.GetConstant("SPsychic"), u"Ich bin kein Hellseher");
  EXPECT_EQ(form.label->caption(), u"Deutsch");
  EXPECT_EQ(form.events, (std::vector<Utf16>{u"changing:Designed", u"changed:Deutsch"}));

  // The current language again: nothing is re-translated, no event.
  form.label->SetCaption(u"changed by code");
  catalogue_.SetCurrentLangId(1031);
  EXPECT_EQ(form.label->caption(), u"changed by code");
  EXPECT_EQ(form.events.size(), 2u);

  // Back to English: everything designed and default again.
  catalogue_.SetCurrentLangId(1033);
  EXPECT_EQ(catalogue_.CurrentLangId(), 1033);
  EXPECT_EQ(form.label->caption(), u"Designed");
  EXPECT_EQ(catalogue_.GetConstant("Yes"), u"&Yes");
  EXPECT_EQ(catalogue_.GetConstant("SPsychic"), u"I'm not psychic you know...");
  EXPECT_EQ(form.events.size(), 4u);
}

TEST_F(Catalogue, MissingTextsFallBackToEnglishWhateverWasCurrentBefore) {
  SmallForm form(catalogue_);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 1031);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_PARTIAL", 2070);
  catalogue_.SetCurrentLangId(1031);
  catalogue_.SetCurrentLangId(2070);
  EXPECT_EQ(catalogue_.GetConstant("Yes"), u"&Sim");
  EXPECT_EQ(catalogue_.GetConstant("mtError"), u"Erro");
  EXPECT_EQ(catalogue_.GetConstant("SPsychic"), u"I'm not psychic you know...");
  EXPECT_EQ(form.label->caption(), u"Designed");
  EXPECT_THROW(catalogue_.GetConstant("Unknown"), Error);  // not a constant of the program
}

TEST_F(Catalogue, UnlistedLangIdMeansEnglish) {
  SmallForm form(catalogue_);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 1031);
  catalogue_.SetCurrentLangId(1031);
  catalogue_.SetCurrentLangId(2055);
  EXPECT_EQ(catalogue_.CurrentLangId(), 1033);
  EXPECT_EQ(form.label->caption(), u"Designed");
  EXPECT_EQ(catalogue_.GetConstant("Yes"), u"&Yes");
}

TEST_F(Catalogue, FailedSwitchChangesNothing) {
  SmallForm form(catalogue_);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 1031);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_BROKEN", 1049);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GONE", 1053);
  catalogue_.SetCurrentLangId(1031);
  const size_t events = form.events.size();

  EXPECT_EQ(SwitchError(1049),
            u"Loading translations failed.\r\nLine 2: Duplicate constant name (\"Yes\")");
  EXPECT_EQ(SwitchError(1053), u"Resource LNG_GONE not found");
  fake_.resources.Remove(u"LNG_GERMAN");
  EXPECT_EQ(SwitchError(1031), u"Resource LNG_GERMAN not found");  // even the current one

  EXPECT_EQ(catalogue_.CurrentLangId(), 1031);
  EXPECT_EQ(catalogue_.GetConstant("Yes"), u"&Ja");
  EXPECT_EQ(form.label->caption(), u"Deutsch");
  EXPECT_EQ(form.events.size(), events);
  // English needs no resource.
  catalogue_.SetCurrentLangId(1033);
  EXPECT_EQ(form.label->caption(), u"Designed");
}

// The program carries its language texts packed, each the one file of a cabinet.
TEST_F(Catalogue, APackedTextIsReadAsTheTextItHolds) {
  auto packed = [](const os::Bytes& text, const char* name = "LNG_GERMAN.lng") {
    return test::WriteCabinet({{name, std::string(text.begin(), text.end())}});
  };
  const os::Bytes german = *fake_.resources.FindRcData(u"LNG_GERMAN");
  fake_.resources.Add(u"LNG_PACKED", packed(german));
  os::Bytes damaged = packed(german);
  damaged.resize(damaged.size() - 10);
  fake_.resources.Add(u"LNG_DAMAGED", damaged);
  std::vector<test::CabinetEntry> two = {{"a.lng", "x"}, {"b.lng", "y"}};
  fake_.resources.Add(u"LNG_TWO", test::WriteCabinet(two));
  SmallForm form(catalogue_);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_PACKED", 1031);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_DAMAGED", 1049);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_TWO", 1053);

  catalogue_.SetCurrentLangId(1031);
  EXPECT_EQ(catalogue_.GetConstant("Yes"), u"&Ja");
  EXPECT_EQ(form.label->caption(), u"Deutsch");
  EXPECT_EQ(SwitchError(1049), u"Resource LNG_DAMAGED cannot be unpacked");
  EXPECT_EQ(SwitchError(1053), u"Resource LNG_TWO cannot be unpacked");
  EXPECT_EQ(catalogue_.CurrentLangId(), 1031);

  // Without the cabinet family a packed text cannot be read.
  TLanguageCatalogue without(fake_.locale, fake_.resources);
  without.RegisterLanguageResource(fake_.resources, u"LNG_PACKED", 1031);
  try {
    without.SetCurrentLangId(1031);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), u"Resource LNG_PACKED cannot be unpacked");
  }
}

TEST_F(Catalogue, ALanguageTextThatChangedIsReadAgain) {
  SmallForm form(catalogue_);
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 1031);
  catalogue_.SetCurrentLangId(1031);
  catalogue_.SetCurrentLangId(1033);
  fake_.resources.Add(u"LNG_GERMAN", LanguageText(u"[Small]\r\n5=Neu\r\n"
                                                  u"[$CONSTANTS]\r\nYes=&Jawohl\r\n"));
  catalogue_.SetCurrentLangId(1031);
  EXPECT_EQ(form.label->caption(), u"Neu");
  EXPECT_EQ(catalogue_.GetConstant("Yes"), u"&Jawohl");
}

// What a form's window hears of a switch: one batch, around every change of its controls.
struct BatchRecorder : ui::Peer {
  BatchRecorder(const ui::Form& form, std::vector<std::string>& log, std::string name)
      : form_(form), log_(log), name_(std::move(name)) {}
  void Update(ui::Prop what) override {
    if (what == ui::Prop::Updating)
      log_.push_back(form_.updating() ? "begin" : "end");
    else
      log_.push_back(name_ + (form_.updating() ? " in batch" : " alone"));
  }
  const ui::Form& form_;
  std::vector<std::string>& log_;
  std::string name_;
};

TEST_F(Catalogue, EachFormTakesASwitchAsOneBatchHoweverItEnds) {
  SmallForm form(catalogue_);
  std::vector<std::string> log;
  form.AttachPeer(std::make_unique<BatchRecorder>(form, log, "form"));
  form.label->AttachPeer(std::make_unique<BatchRecorder>(form, log, "label"));
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 1031);
  catalogue_.SetCurrentLangId(1031);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "begin");
  EXPECT_EQ(log.back(), "end");
  EXPECT_EQ(std::count(log.begin(), log.end(), "begin"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "label alone"), 0);
  EXPECT_GE(std::count(log.begin(), log.end(), "label in batch"), 1);

  // A handler that fails leaves no batch open.
  form.controller->OnLanguageChanged = [](ui::Control&) { throw Error(u"layout failed"); };
  log.clear();
  EXPECT_THROW(catalogue_.SetCurrentLangId(1033), Error);
  EXPECT_FALSE(form.updating());
  EXPECT_EQ(log.back(), "end");
}

TEST_F(Catalogue, FormsLoadedLaterAreTranslatedAtOnceAndLeaveWhenDestroyed) {
  catalogue_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN", 1031);
  catalogue_.SetCurrentLangId(1031);
  {
    SmallForm late(catalogue_);
    EXPECT_EQ(late.label->caption(), u"Deutsch");
    EXPECT_EQ(late.events, (std::vector<Utf16>{u"changing:Designed", u"changed:Deutsch"}));
    // Its designed text was recorded before the translation.
    catalogue_.SetCurrentLangId(1033);
    EXPECT_EQ(late.label->caption(), u"Designed");
  }
  // The destroyed form's controller is no longer called.
  SmallForm other(catalogue_);
  catalogue_.SetCurrentLangId(1031);
  EXPECT_EQ(other.label->caption(), u"Deutsch");
}

// Forms and catalogues go in either order: a form that outlives its catalogue keeps its texts
// and lets go of the catalogue without touching it (the sanitized build sees any such touch).
TEST(CatalogueLifetime, AFormMayOutliveItsCatalogue) {
  SmallModule module;
  os::FakeOs& fake = module.fake_;
  auto catalogue = std::make_unique<TLanguageCatalogue>(fake.os);
  catalogue->RegisterLanguageResource(fake.resources, u"LNG_GERMAN", 1031);
  auto first = std::make_unique<SmallForm>(*catalogue);
  auto second = std::make_unique<SmallForm>(*catalogue);
  catalogue->SetCurrentLangId(1031);
  second.reset();  // a form before its catalogue
  catalogue.reset();
  EXPECT_EQ(first->label->caption(), u"Deutsch");
  // Loading the form again binds it without a catalogue to translate it.
  first->controller->Loaded();
  EXPECT_EQ(first->controller->entries().size(), 1u);
  EXPECT_EQ(first->events.size(), 2u);

  // A catalogue made afterwards knows nothing of the orphaned form.
  TLanguageCatalogue next(fake.os);
  next.RegisterLanguageResource(fake.resources, u"LNG_PARTIAL", 2070);
  SmallForm joined(next);
  next.SetCurrentLangId(2070);
  EXPECT_EQ(first->label->caption(), u"Deutsch");
  EXPECT_EQ(first->events.size(), 2u);
  first.reset();
  EXPECT_EQ(joined.events.size(), 2u);
  next.SetCurrentLangId(1033);
  EXPECT_EQ(joined.events.size(), 4u);

  // The process-wide catalogue, gone even before its scope ends.
  std::unique_ptr<ui::Form> form;
  {
    auto process_wide = std::make_unique<TLanguageCatalogue>(fake.os);
    ScopedTranslationManager scope(*process_wide);
    form = std::make_unique<ui::Form>("F");
    form->Make<TDKLanguageController>("C", form.get());
    process_wide.reset();
    EXPECT_THROW(TranslationManager(), Error);
  }
  EXPECT_THROW(TranslationManager(), Error);
  form.reset();
}

TEST(TranslationManager, IsTheInstalledCatalogue) {
  os::FakeOs fake;
  EXPECT_THROW(TranslationManager(), Error);
  TLanguageCatalogue outer(fake.os);
  {
    ScopedTranslationManager a(outer);
    EXPECT_EQ(&TranslationManager(), &outer);
    TLanguageCatalogue inner(fake.os);
    {
      ScopedTranslationManager b(inner);
      EXPECT_EQ(&TranslationManager(), &inner);
      // A controller without an explicit catalogue joins the installed one.
      ui::Form form("F");
      auto& c = form.Make<TDKLanguageController>("C", &form);
      int changed = 0;
      c.OnLanguageChanged = [&](ui::Control&) { ++changed; };
      fake.resources.Add(u"LNG_X", LanguageText(u"[F]\r\n"));
      inner.RegisterLanguageResource(fake.resources, u"LNG_X", 1031);
      inner.SetCurrentLangId(1031);
      EXPECT_EQ(changed, 1);
    }
    EXPECT_EQ(&TranslationManager(), &outer);
  }
  EXPECT_THROW(TranslationManager(), Error);
}

}  // namespace
}  // namespace vx::lang
