// The wizard form's languages: the list, the start in the user's language, switching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/error.h"
#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"
#include "unit/lang_text.h"
#include "unit/translation_data.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

using lang::TDKLanguageController;

// Runs the real form on a fake machine, with the catalogue installed for the process as the form
// expects. A test calls Create, may then replace a language resource, picks a language through the
// list as a user would, and compares the form's texts and the constants with what they were or
// should be.
class WizardLanguages : public testing::Test {
 protected:
  // The resources must be there before Create makes the catalogue.
  WizardLanguages() { test::AddTranslationResources(fake_.resources); }

  // Makes the catalogue and the form afresh for a user of the given language. The old ones go in
  // reverse order of their making, the form first, and the language is set before either is made,
  // since the start depends on it. The fake machine stays, so resources changed earlier remain
  // changed. A reference from an earlier call is dead afterwards.
  TMain& Create(uint16_t user_langid = 1033) {
    main_.reset();
    scope_.reset();
    languages_.reset();
    fake_.locale.user_langid = user_langid;
    languages_.emplace(fake_.os);
    scope_.emplace(*languages_);
    main_ = std::make_unique<TMain>(fake_.os, app_);
    return *main_;
  }

  // The current value of every mapped property, in map order.
  std::vector<Utf16> MappedTexts() const {
    // Keeping the map's order lets tests pair the text at an index with the entry at the same
    // index.
    std::vector<Utf16> out;
    for (const TDKLanguageController::Entry& e : main_->DKLanguageController->entries()) {
      switch (e.target) {
        case TDKLanguageController::Target::Caption:
          out.push_back(e.component->caption());
          break;
        case TDKLanguageController::Target::Hint:
          out.push_back(e.component->hint());
          break;
        case TDKLanguageController::Target::Lines:
          // The cast is unchecked: a Lines entry has to name a Memo. The text read here ends each
          // line with CR LF, which expected values must allow for.
          out.push_back(static_cast<ui::Memo*>(e.component)->text());
          break;
      }
    }
    return out;
  }

  // A sample of four constants, the same four that Synthetic writes, so a switch to a synthetic
  // text can change each of them.
  std::vector<Utf16> Constants() const {
    std::vector<Utf16> out;
    for (const char* name : {"Yes", "SPsychic", "SSelectServerPath", "mtError"})
      out.push_back(languages_->GetConstant(name));
    return out;
  }

  // A complete language text with "<prefix> <ID>" for every mapped ID and "<prefix> <name>" for
  // every constant, leaving out the IDs and constants given.
  os::Bytes Synthetic(const char* prefix, std::vector<uint32_t> skip_ids = {},
                      std::vector<std::string> skip_constants = {}) {
    // Needs the form, whose map supplies the IDs, so call it after Create. With the prefix "DE",
    // ID 14 becomes the line "14=DE 14". The LANGID line is the same whichever language the text
    // is registered for.
    Utf16 text = u"LANGID=1031\r\n[Main]\r\n00000008=no longer in the map\r\n";
    for (const auto& e : main_->DKLanguageController->entries()) {
      if (std::find(skip_ids.begin(), skip_ids.end(), e.id) != skip_ids.end()) continue;
      text +=
          AsciiToUtf16(std::to_string(e.id) + "=" + prefix + " " + std::to_string(e.id)) + u"\r\n";
    }
    text += u"[$CONSTANTS]\r\n";
    for (const char* name : {"Yes", "SPsychic", "SSelectServerPath", "mtError"}) {
      if (std::find(skip_constants.begin(), skip_constants.end(), name) != skip_constants.end())
        continue;
      text += AsciiToUtf16(std::string(name) + "=" + prefix + " " + name) + u"\r\n";
    }
    return test::LanguageText(text);
  }

  // Returns the message of the failed switch. A switch that succeeds gives a text no error has, so
  // the comparison fails readably.
  Utf16 SelectError(int index) {
    try {
      main_->cbLanguage->UserSelect(index);
    } catch (const Error& e) {
      return e.message();
    }
    return u"(no error)";
  }

  // The order matters: members are destroyed from the last up, so the form goes before the
  // manager's scope, the catalogue and the machine they were built on.
  os::FakeOs fake_;
  test::HeadlessApp app_;
  std::optional<lang::TLanguageCatalogue> languages_;
  std::optional<lang::ScopedTranslationManager> scope_;
  std::unique_ptr<TMain> main_;
};

TEST_F(WizardLanguages, ListsEveryLanguageInCatalogueOrder) {
  TMain& m = Create();
  const std::vector<Utf16>& items = m.cbLanguage->items();
  // Fatal, because the loop below indexes the items up to 17.
  ASSERT_EQ(items.size(), 18u);
  EXPECT_EQ(languages_->LanguageCount(), 18);
  // The order is the catalogue's, not numeric, and the other tests pick by these positions: 5 is
  // French, 6 German, 7 Hungarian, 15 Spanish and 16 Swedish.
  const uint16_t langids[] = {1033, 1026, 2052, 1028, 1029, 1036, 1031, 1038, 1040,
                              1041, 1044, 1046, 2070, 1049, 1051, 1034, 1053, 1058};
  for (int i = 0; i < 18; ++i) {
    EXPECT_EQ(languages_->LanguageIdAt(i), langids[i]) << i;
    EXPECT_EQ(items[static_cast<size_t>(i)], fake_.locale.LanguageName(langids[i])) << i;
  }
}

// The first selection: the user's own language, else a text of its family, else English. The
// current LANGID, which the installation writes, is then the selected text's.
TEST_F(WizardLanguages, StartsInTheUsersLanguageOrItsFamily) {
  // The low ten bits of a LANGID are its primary language: 3082 is 0x0C0A and 1034 is 0x040A, so
  // both are 0x0A, one family. That is not enough for Chinese, where 2052 and 1028 share 0x04, so
  // 3076 and 4100 check that each goes to the right script.
  const struct {
    uint16_t user;
    int index;
    uint16_t current;
    const char16_t* resource;
  } cases[] = {
      {1053, 16, 1053, u"LNG_SWEDISH"},               // exact
      {1031, 6, 1031, u"LNG_GERMAN_GERMANY"},         //
      {1058, 17, 1058, u"LNG_UKRAINIAN"},             // the last entry
      {1034, 15, 1034, u"LNG_SPANISH_TRADITIONAL"},   //
      {3082, 15, 1034, u"LNG_SPANISH_TRADITIONAL"},   // Spanish (Spain), modern sort
      {2058, 15, 1034, u"LNG_SPANISH_TRADITIONAL"},   // Spanish (Mexico)
      {11274, 15, 1034, u"LNG_SPANISH_TRADITIONAL"},  // Spanish (Argentina)
      {3079, 6, 1031, u"LNG_GERMAN_GERMANY"},         // German (Austria)
      {2055, 6, 1031, u"LNG_GERMAN_GERMANY"},         // German (Switzerland)
      {3084, 5, 1036, u"LNG_FRENCH_FRANCE"},          // French (Canada)
      {2060, 5, 1036, u"LNG_FRENCH_FRANCE"},          // French (Belgium)
      {3076, 3, 1028, u"LNG_CHINESE_TAIWAN"},         // Chinese (Hong Kong): Traditional
      {4100, 2, 2052, u"LNG_CHINESE_PRC"},            // Chinese (Singapore): Simplified
      {2068, 10, 1044, u"LNG_NORWEGIAN_BOKMAL"},      // Norwegian (Nynorsk)
      {1032, 0, 1033, nullptr},                       // Greek is not offered
      {2057, 0, 1033, nullptr},                       // English (United Kingdom)
      {1033, 0, 1033, nullptr},                       //
  };
  for (const auto& c : cases) {
    TMain& m = Create(c.user);
    EXPECT_EQ(m.cbLanguage->item_index(), c.index) << c.user;
    EXPECT_EQ(languages_->CurrentLangId(), c.current) << c.user;
    // A null resource marks English, whose texts are the form's own, so literals are compared
    // instead.
    if (!c.resource) {
      EXPECT_EQ(m.Next->caption(), u"&Next  ") << c.user;
      EXPECT_EQ(languages_->GetConstant("mtError"), u"Error") << c.user;
      continue;
    }
    // The form and the constants show the language's own texts.
    os::FakeLocale locale;
    // Expected texts are read straight from the resource, past the catalogue and the form. ID 50
    // in the Main section is the caption of Next.
    lang::Translation t = lang::ReadTranslation(test::TranslationResource(c.resource), locale);
    EXPECT_EQ(m.Next->caption(), t.FindSection(u"Main")->at(50)) << c.user;
    EXPECT_EQ(languages_->GetConstant("mtError"), *t.FindConstant(u"mtError")) << c.user;
  }
}

TEST_F(WizardLanguages, ChoosingSpanishMakesTheCurrentLangId1034) {
  TMain& m = Create();
  m.cbLanguage->UserSelect(15);
  EXPECT_EQ(languages_->CurrentLangId(), 1034);
}

TEST_F(WizardLanguages, GermanThenEnglishRestoresEveryDesignedTextAndConstant) {
  TMain& m = Create();
  ASSERT_EQ(m.DKLanguageController->entries().size(), 41u);
  const std::vector<Utf16> english = MappedTexts();
  const std::vector<Utf16> english_constants = Constants();
  const Utf16 location = m.LocationServer->text();

  // Replaces the German text by one where each value names its own ID, so a text put on the wrong
  // control shows up.
  fake_.resources.Add(u"LNG_GERMAN_GERMANY", Synthetic("DE"));
  m.cbLanguage->UserSelect(6);
  EXPECT_EQ(languages_->CurrentLangId(), 1031);
  const std::vector<Utf16> german = MappedTexts();
  const auto& entries = m.DKLanguageController->entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    Utf16 expected = AsciiToUtf16("DE " + std::to_string(entries[i].id));
    if (entries[i].target == TDKLanguageController::Target::Lines) expected += u"\r\n";
    EXPECT_EQ(german[i], expected) << entries[i].path;
  }
  EXPECT_EQ(languages_->GetConstant("SPsychic"), u"DE SPsychic");
  EXPECT_EQ(m.LocationServer->text(), location);  // outside the map
  EXPECT_EQ(m.LocationBrowseServer->caption(), u"...");

  m.cbLanguage->UserSelect(0);
  EXPECT_EQ(languages_->CurrentLangId(), 1033);
  EXPECT_EQ(MappedTexts(), english);
  EXPECT_EQ(Constants(), english_constants);
  // Literals as well as the snapshots, which would agree even if the form had been wrong from the
  // start.
  EXPECT_EQ(m.Next->caption(), u"&Next  ");
  EXPECT_EQ(m.Back->caption(), u"  &Back");
  EXPECT_EQ(m.Information->lines().size(), 11u);
  EXPECT_EQ(m.Information->lines()[0], u"Vexora is a suite consisting of two programs, where one ");
}

TEST_F(WizardLanguages, MissingTextsShowEnglishWhileTheRestIsTranslated) {
  TMain& m = Create();
  const std::vector<Utf16> english = MappedTexts();
  // ID 14, the licence link's caption, is among these and is checked by its literal text below.
  const std::vector<uint32_t> lacking = {14, 40, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};
  fake_.resources.Add(u"LNG_HUNGARIAN", Synthetic("HU", lacking, {"SPsychic"}));
  m.cbLanguage->UserSelect(7);
  const std::vector<Utf16> shown = MappedTexts();
  const auto& entries = m.DKLanguageController->entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    const bool lacks = std::find(lacking.begin(), lacking.end(), entries[i].id) != lacking.end();
    if (lacks) {
      EXPECT_EQ(shown[i], english[i]) << entries[i].path;
    } else {
      // Searching backwards from position 0 can only match at the start, so this tests for the
      // prefix.
      EXPECT_EQ(shown[i].rfind(u"HU ", 0), 0u) << entries[i].path;
    }
  }
  EXPECT_EQ(m.License->caption(), u"LICENSE AGREEMENT");
  EXPECT_EQ(languages_->GetConstant("SPsychic"), u"I'm not psychic you know...");
  EXPECT_EQ(languages_->GetConstant("Yes"), u"HU Yes");
}

TEST_F(WizardLanguages, TheLicenceLinkIsCentredForItsTranslatedWidth) {
  TMain& m = Create();
  // Seven pixels a character makes widths predictable without real fonts: "DE 14" has five
  // characters, so 35 pixels.
  m.SetTextMeasurer(
      [](const ui::Font&, const Utf16& text) { return 7 * static_cast<int>(text.size()); });
  fake_.resources.Add(u"LNG_GERMAN_GERMANY", Synthetic("DE"));
  m.cbLanguage->UserSelect(6);
  ASSERT_EQ(m.License->caption(), u"DE 14");
  EXPECT_EQ(m.License->bounds().width, 35);
  // Half the panel less half the label, halves to even: with the designed 383 pixels this is
  // 191.5 - 17.5 = 174.
  const double centre = m.Panel5->bounds().width / 2.0 - 17.5;
  EXPECT_EQ(m.License->bounds().left, static_cast<int>(std::nearbyint(centre)));
  m.cbLanguage->UserSelect(0);
  // "LICENSE AGREEMENT" has 17 characters, so 119 pixels. With a panel of 383 the left edge is
  // 191.5 - 59.5 = 132.
  EXPECT_EQ(m.License->bounds().width, 7 * 17);
  EXPECT_EQ(m.License->bounds().left,
            static_cast<int>(std::nearbyint(m.Panel5->bounds().width / 2.0 - 7 * 17 / 2.0)));
}

TEST_F(WizardLanguages, AFailedSwitchFromTheListLeavesTheLanguageInPlace) {
  // Starts in German, so that falling back to English after a failure would be noticed too.
  Create(1031);
  const std::vector<Utf16> before = MappedTexts();
  const std::vector<Utf16> constants = Constants();

  fake_.resources.Add(u"LNG_FRENCH_FRANCE",
                      test::LanguageText(u"[$CONSTANTS]\r\nYes=Oui\r\n\r\nYes=Oui\r\n"));
  EXPECT_EQ(SelectError(5),
            u"Loading translations failed.\r\nLine 3: Duplicate constant name (\"Yes\")");
  // The French text was found but refused for its content; here the resource itself is missing.
  // The checks below cover both failures together.
  fake_.resources.Remove(u"LNG_SWEDISH");
  EXPECT_EQ(SelectError(16), u"Resource LNG_SWEDISH not found");

  EXPECT_EQ(languages_->CurrentLangId(), 1031);
  EXPECT_EQ(MappedTexts(), before);
  EXPECT_EQ(Constants(), constants);
  EXPECT_EQ(main_->cbLanguage->item_index(), 6);  // the list shows the language in force
}

}  // namespace
}  // namespace vx
