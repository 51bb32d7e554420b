// Checks of the translation data the program carries: the generated constants table and
// translation map, and every language text shipped in the repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "base/error.h"
#include "lang/catalogue.h"
#include "lang/constants_table.h"
#include "lang/translation_map.h"
#include "lang/translation_reader.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"
#include "unit/translation_data.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

// The constants and their English texts.
const std::pair<const char*, const char16_t*> kEnglishConstants[] = {
    {"Abort", u"&Abort"},
    {"All", u"&All"},
    {"Cancel", u"Cancel"},
    {"Help", u"Help"},
    {"Ignore", u"&Ignore"},
    {"mtConfirmation", u"Confirm"},
    {"mtError", u"Error"},
    {"mtInformation", u"Information"},
    {"mtWarning", u"Warning"},
    {"No", u"&No"},
    {"NoToAll", u"N&o to All"},
    {"OK", u"OK"},
    {"Retry", u"&Retry"},
    {"SAdminDescription", u"Administration program for Vexora"},
    {"SAdminRunning",
     u"Vexora Administration seems to be running, please close it to continue installation."},
    {"SCorrectPath", u"You must specify a correct path."},
    {"SInstallationComplete", u"Vexora Suite has been installed"},
    {"SPasswordsNotIdentical", u"Passwords not identical."},
    {"SPsychic", u"I'm not psychic you know..."},
    {"SRegisterServiceError", u"Could not register as a service:"},
    {"SSelectAdminPath",
     u"Select where to install Vexora Administration.\r\n\r\nThe subdirectory \"Vexora "
     u"Administration\" will be created automatically."},
    {"SSelectServerPath",
     u"Select where to install Vexora.\r\n\r\nThe subdirectory \"Vexora\" will be created "
     u"automatically."},
    {"SServerRunning", u"Vexora seems to be running, please close it to continue installation."},
    {"SServiceDescription", u"A fast, powerful, and free FTP Server with remote administration."},
    {"Yes", u"&Yes"},
    {"YesToAll", u"Yes to &All"},
};

// The wizard's translatable properties by ID.
const std::map<uint32_t, std::string> kWizardIds = {
    {1, ".Caption"},
    {7, "InstallStep1.Caption"},
    {13, "Label1.Caption"},
    {14, "License.Caption"},
    {16, "InstallStep2.Caption"},
    {18, "cbInstallServer.Hint"},
    {19, "cbInstallServer.Caption"},
    {20, "LocationServer.Hint"},
    {24, "cbLoadServer.Hint"},
    {25, "cbLoadServer.Caption"},
    {26, "cbSystemService.Hint"},
    {27, "cbSystemService.Caption"},
    {28, "cbCreateDesktopShortcutServer.Hint"},
    {29, "cbCreateDesktopShortcutServer.Caption"},
    {31, "cbInstallAdministration.Hint"},
    {32, "cbInstallAdministration.Caption"},
    {33, "LocationAdministration.Hint"},
    {36, "cbLoadAdministration.Hint"},
    {37, "cbLoadAdministration.Caption"},
    {38, "cbCreateDesktopShortcutAdministration.Hint"},
    {39, "cbCreateDesktopShortcutAdministration.Caption"},
    {40, "Label2.Caption"},
    {41, "InstallStep3.Caption"},
    {42, "Label3.Caption"},
    {44, "Label4.Caption"},
    {45, "Label5.Caption"},
    {46, "cbCreateAdmin.Caption"},
    {47, "StaticText1.Caption"},
    {49, "Back.Caption"},
    {50, "Next.Caption"},
    {51, "cbRun.Caption"},
    {52, "Finish.Caption"},
    {53, "Label6.Caption"},
    {54, "Label7.Caption"},
    {55, "Label8.Caption"},
    {56, "Label10.Caption"},
    {57, "Label11.Caption"},
    {58, "Label12.Caption"},
    {59, "Label13.Caption"},
    {60, "Label9.Caption"},
    {61, "Information.Lines"},
};

// The language texts: resource name and the LANGID of the text's own header.
const std::map<std::u16string, uint16_t> kLanguageTexts = {
    {u"LNG_BULGARIAN", 1026},
    {u"LNG_CHINESE_PRC", 2052},
    {u"LNG_CHINESE_TAIWAN", 1028},
    {u"LNG_CZECH", 1029},
    {u"LNG_FRENCH_FRANCE", 1036},
    {u"LNG_GERMAN_GERMANY", 1031},
    {u"LNG_HUNGARIAN", 1038},
    {u"LNG_ITALIAN_ITALY", 1040},
    {u"LNG_JAPANESE", 1041},
    {u"LNG_NORWEGIAN_BOKMAL", 1044},
    {u"LNG_PORTUGUESE_BRAZIL", 1046},
    {u"LNG_PORTUGUESE_PORTUGAL", 2070},
    {u"LNG_RUSSIAN", 1049},
    {u"LNG_SLOVAK", 1051},
    {u"LNG_SPANISH_TRADITIONAL", 3082},
    {u"LNG_SWEDISH", 1053},
    {u"LNG_UKRAINIAN", 1058},
};

// The names a language text's header holds.
const std::u16string_view kHeaderNames[] = {u"SourceLANGID", u"LANGID", u"Generator",
                                            u"LastModified", u"Author", u"TargetApplication"};

// Moves on by one character after each hit, so overlapping occurrences would count too. The line
// breaks it is used for cannot overlap, so two of them in a row count as 2.
size_t Count(std::u16string_view text, std::u16string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::u16string_view::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// The wizard form built on the program's translation resources.
class TranslationData : public testing::Test {
 protected:
  // The order is fixed: the resources have to be in the fake before the catalogue reads its
  // constants, and the form comes last, when the catalogue is in scope. That is also why the later
  // members are an optional or a pointer: they cannot be built before this body runs.
  TranslationData() {
    test::AddTranslationResources(fake_.resources);
    languages_.emplace(fake_.os);
    scope_.emplace(*languages_);
    main_ = std::make_unique<TMain>(fake_.os, app_);
  }
  // Destroys the form while the scope, the catalogue, the application and the fake system it was
  // built on are all still alive.
  ~TranslationData() override { main_.reset(); }

  os::FakeOs fake_;
  test::HeadlessApp app_;
  std::optional<lang::TLanguageCatalogue> languages_;
  std::optional<lang::ScopedTranslationManager> scope_;
  std::unique_ptr<TMain> main_;
};

TEST_F(TranslationData, ConstantsTableHoldsTheEnglishDefaultsSortedByName) {
  const os::Bytes data = test::TranslationResource(u"DKLANG_CONSTS");
  // An assertion and not an expectation, because the two bytes read next have to exist.
  ASSERT_GE(data.size(), 2u);
  EXPECT_EQ(data[0], 2);  // version
  EXPECT_EQ(data[1], 1);  // flag
  os::FakeLocale locale;
  lang::ConstantsTable table = lang::ReadConstants(data, locale, 1033);
  // Ends the test on a different count, since the loop uses the same index for both lists.
  ASSERT_EQ(table.size(), std::size(kEnglishConstants));
  for (size_t i = 0; i < table.size(); ++i) {
    // Comparing by position checks the order as well as the names. The order ignores case:
    // mtWarning stands between Ignore and No, where a comparison of plain character codes would
    // put the lower-case names after YesToAll.
    EXPECT_EQ(table[i].name, kEnglishConstants[i].first);
    EXPECT_EQ(table[i].text, kEnglishConstants[i].second) << table[i].name;
    EXPECT_NE(table[i].text.back(), u' ') << table[i].name;
    // No language has been chosen yet, so a lookup by name has to give the same English text as
    // the table.
    EXPECT_EQ(languages_->GetConstant(table[i].name), table[i].text);
  }
}

TEST_F(TranslationData, TranslationMapCoversTheFormInComponentOrder) {
  lang::MapRecord root = lang::ReadTranslationMap(test::TranslationResource(u"MAIN_LANGDATA"));
  EXPECT_EQ(root.name, "Main");
  std::vector<std::string> names;
  // The names are collected in the order of the map and compared with the form's component list as
  // a whole, so a component that is added, removed or moved has to appear in the map in the same
  // way.
  for (const lang::MapRecord& child : root.children) {
    names.push_back(child.name);
    // The map is expected to be flat: the records of the components all hang directly below the
    // form's own.
    EXPECT_TRUE(child.children.empty()) << child.name;
  }
  std::vector<std::string> components;
  for (const ui::Control* c : main_->components()) components.push_back(c->name());
  EXPECT_EQ(names, components);

  std::map<uint32_t, std::string> ids;
  // The form's own properties have no component name in front, which gives ".Caption" for ID 1.
  for (const lang::MapProperty& p : root.properties) ids[p.id] = "." + p.path;
  for (const lang::MapRecord& child : root.children)
    for (const lang::MapProperty& p : child.properties) ids[p.id] = child.name + "." + p.path;
  EXPECT_EQ(ids, kWizardIds);

  // All 41 are bound and recorded on the form: none is ignored or has an unrecordable text.
  std::map<uint32_t, std::string> bound;
  for (const auto& e : main_->DKLanguageController->entries()) bound[e.id] = e.path;
  EXPECT_EQ(bound, kWizardIds);
}

TEST_F(TranslationData, EveryOfferedLanguageIsShippedAndReadable) {
  for (int i = 1; i < languages_->LanguageCount(); ++i) {
    const uint16_t langid = languages_->LanguageIdAt(i);
    // Not throwing is only half of the check. The comparison below catches a language that is
    // refused quietly while the previous one stays current.
    EXPECT_NO_THROW(languages_->SetCurrentLangId(langid)) << langid;
    EXPECT_EQ(languages_->CurrentLangId(), langid);
  }
}

TEST_F(TranslationData, ShippedLanguageTextsAreComplete) {
  // The texts the form had when it was built, by ID. They say which IDs each language must
  // translate and which of the texts carry an access key.
  std::map<uint32_t, Utf16> english_ids;
  for (const auto& e : main_->DKLanguageController->entries()) english_ids[e.id] = e.default_text;
  os::FakeLocale locale;
  size_t texts = 0;
  for (const test::EmbeddedResource& r : test::TranslationResources()) {
    const std::u16string name = r.name;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It passes over the constants table and the translation map, which are in the same
    // list.
    if (name.rfind(u"LNG_", 0) != 0) continue;
    ++texts;
    const std::string where = Utf16ToUtf8(name);
    // Has to stop the test here, because the lookup of the LANGID further down throws for a name
    // that is not in the table.
    ASSERT_TRUE(kLanguageTexts.count(name)) << where << " is not a language the wizard offers";
    ASSERT_GE(r.size, 2u);
    // These two bytes are the byte-order mark of little-endian UTF-16.
    EXPECT_TRUE(r.data[0] == 0xFF && r.data[1] == 0xFE) << where;

    lang::Translation t;
    try {
      t = lang::ReadTranslation(os::Bytes(r.data, r.data + r.size), locale);
    } catch (const Error& e) {
      ADD_FAILURE() << where << ": " << e.what();
      // A text that cannot be read is reported, and the remaining languages are still checked. It
      // has already been counted, so the total at the end stays right.
      continue;
    }
    EXPECT_EQ(t.header[u"LANGID"], AsciiToUtf16(std::to_string(kLanguageTexts.at(name)))) << where;
    // The header holds only the names the texts' tool writes, spelled as it writes them: a
    // second byte-order mark would stand in front of the first name.
    for (const auto& [key, value] : t.header) {
      EXPECT_TRUE(std::count(std::begin(kHeaderNames), std::end(kHeaderNames), key))
          << where << ": header name \"" << Utf16ToUtf8(key) << "\"";
    }
    // The Spanish text is the one exception: its header names 1034 as the source language, while
    // the others name 1033.
    EXPECT_EQ(t.header[u"SourceLANGID"], name == u"LNG_SPANISH_TRADITIONAL" ? u"1034" : u"1033")
        << where;

    const lang::SectionTexts* section = t.FindSection(u"Main");
    ASSERT_NE(section, nullptr) << where;
    // Goes through the IDs the form needs and not those in the text, so that a missing translation
    // is noticed. Using continue after a gap reports all of a language's gaps in one run.
    for (const auto& [id, english] : english_ids) {
      auto it = section->find(id);
      if (it == section->end()) {
        ADD_FAILURE() << where << " lacks ID " << id << " (" << kWizardIds.at(id) << ")";
        continue;
      }
      EXPECT_FALSE(it->second.empty()) << where << " ID " << id;
      // An ampersand marks the access key of a control. Translators may put it before another
      // letter, so only its presence is checked, and only where the English text has one.
      if (english.find(u'&') != Utf16::npos) {
        EXPECT_NE(it->second.find(u'&'), Utf16::npos) << where << " ID " << id << " lost its '&'";
      }
    }

    for (const auto& [constant, english] : kEnglishConstants) {
      const Utf16* text = t.FindConstant(AsciiToUtf16(constant));
      if (!text) {
        ADD_FAILURE() << where << " lacks the constant " << constant;
        continue;
      }
      EXPECT_FALSE(text->empty()) << where << " " << constant;
      if (Utf16(english).find(u'&') != Utf16::npos) {
        EXPECT_NE(text->find(u'&'), Utf16::npos) << where << " " << constant << " lost its '&'";
      }
      // Applies to the two folder prompts. Exactly two line breaks, and both of them side by side,
      // mean two paragraphs with one blank line between them.
      if (std::string_view(constant).rfind("SSelect", 0) == 0) {
        EXPECT_EQ(Count(*text, u"\r\n"), 2u) << where << " " << constant;
        EXPECT_NE(text->find(u"\r\n\r\n"), Utf16::npos) << where << " " << constant;
      }
    }
    // The loop above has reported any constant that is missing. If none is, an equal count leaves
    // no room for names that the English table does not know.
    EXPECT_EQ(t.constants.size(), std::size(kEnglishConstants)) << where << " has unknown names";

    // One ellipsis within a text: the typographic one or three full stops, not both.
    bool typographic = false, stops = false;
    // Both flags gather over the section and the constants together, so a language fails even if
    // each single text is consistent. They are declared inside the loop and start anew with the
    // next language.
    auto note = [&](const Utf16& text) {
      typographic = typographic || text.find(u'\u2026') != Utf16::npos;
      stops = stops || text.find(u"...") != Utf16::npos;
    };
    for (const auto& [id, text] : *section) note(text);
    for (const auto& [constant, text] : t.constants) note(text);
    EXPECT_FALSE(typographic && stops) << where << " mixes two kinds of ellipsis";
  }
  // Each text was found in the table of languages by name, so as long as no name occurs twice,
  // equal counts mean that none of the expected languages is missing.
  EXPECT_EQ(texts, kLanguageTexts.size());
}

// Rules of each language's typography that a line break would otherwise break: French keeps a
// no-break space before "?", "!", ":" and ";"; Slovak keeps a one-letter preposition on the
// line of the word after it; Russian and Ukrainian quote with guillemets.
TEST(ShippedLanguageTexts, KeepTheirLanguagesTypography) {
  // True for a single letter of the list that begins a word and is followed by a plain blank. In
  // "a v dome" position 2 is reported: the v has a blank on both sides. With a no-break space
  // after it the same v passes, and so does the u at the end of a longer word, because a letter
  // stands before it.
  auto one_letter_preposition_then_blank = [](const Utf16& text, size_t at) {
    return Utf16(u"vszkouVSZKOU").find(text[at]) != Utf16::npos && at + 1 < text.size() &&
           text[at + 1] == u' ' && (at == 0 || text[at - 1] == u' ' || text[at - 1] == u'\n');
  };
  const struct {
    const char16_t* resource;
    const char* rule;
    // A plain function pointer, so a rule added to the table has to be a lambda without captures.
    bool (*broken)(const Utf16& text, size_t at);
  } rules[] = {
      {u"LNG_FRENCH_FRANCE", "a plain blank before ? ! : ;",
       [](const Utf16& text, size_t at) {
         // In "Quitter ?" the blank at position 7 is followed by the question mark and is
         // reported; a no-break space there is a different character and passes. The length is
         // tested first, so a blank at the very end reads nothing beyond the text.
         return text[at] == u' ' && at + 1 < text.size() &&
                Utf16(u"?!:;").find(text[at + 1]) != Utf16::npos;
       }},
      {u"LNG_SLOVAK", "a one-letter preposition before a plain blank",
       one_letter_preposition_then_blank},
      {u"LNG_RUSSIAN", "a straight quotation mark",
       [](const Utf16& text, size_t at) { return text[at] == u'"'; }},
      {u"LNG_UKRAINIAN", "a straight quotation mark",
       [](const Utf16& text, size_t at) { return text[at] == u'"'; }},
  };
  os::FakeLocale locale;
  for (const auto& r : rules) {
    // Kept in a named variable because FindSection gives a pointer into it, which the loop below
    // goes through.
    const lang::Translation t =
        lang::ReadTranslation(test::TranslationResource(r.resource), locale);
    // Puts section texts and constants into one list, each with its ID or name, so that the
    // message of a failure tells which text to correct.
    std::vector<std::pair<std::string, Utf16>> texts;
    for (const auto& [id, text] : *t.FindSection(u"Main"))
      texts.emplace_back(std::to_string(id), text);
    for (const auto& [name, text] : t.constants) texts.emplace_back(Utf16ToUtf8(name), text);
    for (const auto& [name, text] : texts) {
      for (size_t at = 0; at < text.size(); ++at) {
        if (r.broken(text, at)) {
          ADD_FAILURE() << Utf16ToUtf8(r.resource) << " " << name << ": " << r.rule << " in \""
                        << Utf16ToUtf8(text) << "\"";
          // One report for each text is enough, since the message shows the whole text; the next
          // text is still checked.
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vx
