// The form translation controller: the component that makes a form take part in language
// switches.
//
// It holds the form's translation map (LangData, see translation_map.h). Once the form's
// components exist, Loaded() binds every map entry to the component of its name and records
// the property's designed text as the entry's default. At each switch the catalogue has it
// give every bound property the translation's text for the entry's ID, or the default when
// the translation lacks that ID. Properties outside the map are never touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"
#include "lang/translation_reader.h"
#include "os/resources.h"
#include "ui/widgets.h"

namespace vx::lang {

class TLanguageCatalogue;

// Options of a controller (a bit set).
enum TDKLanguageControllerOption : unsigned {
  // Saving of the language source while the form is designed; no effect at run time.
  dklcoAutoSaveLangSource = 1u << 0,
  // An entry whose designed value is empty is not recorded (and so never translated).
  dklcoIgnoreEmptyProps = 1u << 1,
  // An entry whose designed value holds no letter (A-Z, a-z, or any character from U+00A1 up)
  // is not recorded.
  dklcoIgnoreNonAlphaProps = 1u << 2,
  // Font objects are not examined: entries with a "Font." path are not recorded.
  dklcoIgnoreFontProps = 1u << 3,
};
constexpr unsigned kDefaultControllerOptions = dklcoAutoSaveLangSource | dklcoIgnoreEmptyProps |
                                               dklcoIgnoreNonAlphaProps | dklcoIgnoreFontProps;

class TDKLanguageController : public ui::Component {
 public:
  // A controller owned by the form `owner`, taking part in the process-wide catalogue
  // (TranslationManager()).
  TDKLanguageController(std::string_view name, ui::Control* owner);
  // The same, taking part in `catalogue`. A catalogue destroyed first lets go of the controller,
  // which keeps its texts and from then on takes part in no switch.
  TDKLanguageController(std::string_view name, ui::Control* owner, TLanguageCatalogue& catalogue);
  ~TDKLanguageController() override;
  bool TranslatesForm() const override { return true; }

  // --- Settings, as stored with the form; set them before Loaded() ---------------------------
  // Masks of entries that are left out, over "Component.Path" (".Path" for the form's own
  // properties); "*" and "?" are wildcards and the case of A-Z is ignored.
  std::vector<std::string> IgnoreList;
  unsigned Options = kDefaultControllerOptions;
  // The translation's section for this form; empty means the form's name.
  Utf16 SectionName;
  // The form's translation map.
  os::Bytes LangData;

  // Raised before and after the form is translated in a language switch (sender: this).
  ui::Handler OnLanguageChanging;
  ui::Handler OnLanguageChanged;

  // Binds the map to the form's components and records their designed texts. Map records
  // naming no component, and paths the controls do not carry, are dropped. When the
  // catalogue's current language is not the default, translates the form at once. A malformed
  // map raises the map reader's vx::Error.
  void Loaded();

  enum class Target { Caption, Hint, Lines };
  struct Entry {
    ui::Control* component;
    Target target;
    uint32_t id;
    std::string path;    // "Component.Path", or ".Path" for the form
    Utf16 default_text;  // the designed text recorded by Loaded()
  };
  // The bound entries, in map order.
  const std::vector<Entry>& entries() const { return entries_; }

  // The section this form's texts are taken from: SectionName, or else the form's name.
  Utf16 ActiveSectionName() const;

  // The steps of a language switch, driven by the catalogue. Translate gives every entry the
  // text of the translation's section for its ID, or its default text; a null translation or
  // one without the section restores every default.
  void LanguageChanging();
  void Translate(const Translation* translation);
  void LanguageChanged();

 private:
  friend class TLanguageCatalogue;
  // Null once the catalogue is gone.
  TLanguageCatalogue* catalogue_;
  std::vector<Entry> entries_;
};

// Whether `text` matches `mask` ("*" any run, "?" any one character, A-Z ignoring case).
bool MatchesMask(std::string_view text, std::string_view mask);

}  // namespace vx::lang
