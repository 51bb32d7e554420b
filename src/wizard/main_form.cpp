// The wizard form: its creation, its languages and the layout its texts need.
#include "wizard/main_form.h"

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "base/trace.h"
#include "lang/catalogue.h"
#include "winsys/special_folder.h"

namespace vx {

using ui::Rect;

namespace {

// The languages offered besides the built-in English, in the order of the language list:
// the RCDATA resource of each language text and the LANGID it is registered under. Spanish is
// registered as 1034 (traditional sort) although its text's header names 3082.
struct WizardLanguage {
  const char16_t* resource;
  uint16_t langid;
};
constexpr WizardLanguage kWizardLanguages[] = {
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
    {u"LNG_SPANISH_TRADITIONAL", 1034},
    {u"LNG_SWEDISH", 1053},
    {u"LNG_UKRAINIAN", 1058},
};

// The checklist's designed heights are whole lines of the form's font, 13 pixels each, and a
// pixel or two of air.
constexpr int kChecklistLineHeight = 13;

// Whether a line may break after `c` without a blank: Chinese and Japanese text breaks
// between any two of its characters.
bool BreaksAfter(char16_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// Punctuation that never starts a line: it stays with the character before it.
bool StaysWithThePrevious(char16_t c) {
  return Utf16(
             u"\u3001\u3002\uFF0C\uFF0E\uFF1A\uFF1B\uFF01\uFF1F\uFF09\u300D\u300F\u30FC"
             u"\u2026")
             .find(c) != Utf16::npos;
}

// The fewest lines, up to `most`, that surely hold `text` word-wrapped into `width` pixels,
// whichever words the label breaks at: a line ends only where the next word (or character)
// would overflow it, so any two lines in a row are together wider than `width`, and every
// line but the last is wider than `width` less the widest word. Hence k lines hold any text
// no wider than k * width - (k - 1) * (the widest word with its blank). A "word" ends at a
// blank, or after a character that a line may end with in Chinese and Japanese text.
int LinesAtMost(const ui::Form& form, const ui::Font& font, const Utf16& text, int width,
                int most) {
  const int total = form.MeasureText(font, text);
  int widest = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = start;
    while (
        end < text.size() && text[end] != u' ' &&
        !(BreaksAfter(text[end]) && end + 1 < text.size() && !StaysWithThePrevious(text[end + 1])))
      ++end;
    end = std::min(end, text.size() - 1);
    widest = std::max(widest, form.MeasureText(font, text.substr(start, end - start + 1)));
    start = end + 1;
  }
  for (int k = 1; k < most; ++k)
    if (total <= k * width - (k - 1) * widest) return k;
  return most;
}

}  // namespace

TMain::TMain(os::Os& os, ui::Application& app) : ui::Form("Main"), os_(os), app_(app) {
  BuildControls();
  BindHandlers();
  trace::Point("form: controls built");
  LoadTranslations();
  trace::Point("form: translation data read");
  FormCreate();
  trace::Point("form: created");
}

TMain::~TMain() = default;

void TMain::FormCreate() {
  InitLanguages();
  InitServiceManager();
  PageControl->SetActivePageIndex(0);
  // Looked up afresh for each folder, as the shell may answer differently between calls.
  auto program_files = [this] {
    return os_.locale.FromAnsi(GetSpecialFolderPath(os_, os::kCsidlProgramFiles));
  };
  LocationServer->SetText(program_files() + u"Vexora");
  LocationAdministration->SetText(program_files() + u"Vexora Administration");
}

void TMain::InitLanguages() {
  lang::TLanguageCatalogue& languages = this->languages();
  for (const WizardLanguage& l : kWizardLanguages)
    languages.RegisterLanguageResource(os_.resources, l.resource, l.langid);
  for (int i = 0; i < languages.LanguageCount(); ++i)
    cbLanguage->AddItem(languages.LanguageName(i));
  trace::Point("form: languages listed");
  cbLanguage->SetItemIndex(languages.LanguageIndexForUser(os_.locale.UserDefaultLangId()));
  // Selecting from code raises no change event.
  try {
    cbLanguageChange(*cbLanguage);
  } catch (const Error& e) {
    // The user's language could not be loaded: say so and go on in the language in force.
    app_.ShowErrorBox(e.message());
  }
}

void TMain::InitServiceManager() {
  try {
    SvcMan = std::make_unique<TbtSvcMan>(os_);
    if (!SvcMan->Available()) throw Error(u"No service manager!");
  } catch (const std::exception&) {
    // Without a service control manager the service option is withdrawn, without a word.
    cbSystemService->SetChecked(false);
    cbSystemService->SetVisible(false);
  }
}

void TMain::FormShow(ui::Control&) {
  // The command line's handlers may have left Next disabled (a folder that fails the rule) or
  // Back enabled (a password); the buttons start as the first page has them.
  DeriveButtonsForPage();
  CentreLicenseLink();
  // The window's own text measure is at hand from now on.
  LayOutChecklist();
}

lang::TLanguageCatalogue& TMain::languages() const {
  return lang::TranslationManager();
}

void TMain::cbLanguageChange(ui::Control&) {
  // A failed switch (a missing or malformed language text) changes nothing; its error leaves
  // the handler for the window backend to show.
  lang::TLanguageCatalogue& languages = this->languages();
  const int index = cbLanguage->item_index();
  try {
    languages.SetCurrentLangId(languages.LanguageIdAt(index < 0 ? 0 : index));
  } catch (...) {
    // The list keeps showing the language that is still in force.
    cbLanguage->SetItemIndex(languages.LanguageIndexOf(languages.CurrentLangId()));
    throw;
  }
}

void TMain::DKLanguageControllerLanguageChanged(ui::Control&) {
  CentreLicenseLink();
  LayOutChecklist();
}

void TMain::CentreLicenseLink() {
  // Rounded to nearest, halves to even: 191.5 - 52 = 139.5 becomes 140.
  double left = Panel5->bounds().width / 2.0 - License->bounds().width / 2.0;
  License->SetLeft(static_cast<int>(std::nearbyint(left)));
}

void TMain::LayOutChecklist() {
  // Each row keeps its designed distance to the row above; a text that surely needs fewer
  // lines than designed gives the difference to the rows below. A text is never given more
  // lines than designed, so the rows never outgrow their frame.
  int bottom = 0;
  const ChecklistRow* above = nullptr;
  for (const ChecklistRow& row : checklist_) {
    Rect r = row.label_bounds;
    if (above) r.top = bottom + (r.top - (above->label_bounds.top + above->label_bounds.height));
    const int designed = std::max(1, (r.height - 1) / kChecklistLineHeight);
    const int lines =
        LinesAtMost(*this, row.label->font(), row.label->caption(), r.width, designed);
    r.height -= (designed - lines) * kChecklistLineHeight;
    row.label->SetBounds(r);
    if (row.bullet) {
      Rect b = row.bullet_bounds;
      b.top = r.top + (b.top - row.label_bounds.top);
      row.bullet->SetBounds(b);
    }
    bottom = r.top + r.height;
    above = &row;
  }
}

}  // namespace vx
