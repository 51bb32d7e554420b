// The language catalogue: which languages exist, which one is current, the localized constants,
// and the switch that re-translates every registered form.
//
// English (LANGID 1033) is built in: its texts are the forms' designed texts and the default
// texts of the constants table. Every further language is a language text (see
// translation_reader.h) in an RCDATA resource of a module, registered by name and LANGID and
// read afresh whenever its language is chosen.
//
// Everything runs on the user-interface thread; the catalogue holds no lock while it raises the
// controllers' events, so their handlers may call back into it.
//
// Other code reaches the process-wide catalogue through TranslationManager():
//   lang::TranslationManager().GetConstant("SCorrectPath")  -> the text in the current language
//   lang::TranslationManager().CurrentLangId()              -> e.g. 1031
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "lang/constants_table.h"
#include "lang/translation_reader.h"
#include "os/locale.h"
#include "os/os.h"
#include "os/resources.h"

namespace vx::lang {

class TDKLanguageController;

class TLanguageCatalogue {
 public:
  static constexpr uint16_t kDefaultLangId = 1033;

  // Starts in the default language. Loads the constants table from the RCDATA resource
  // "DKLANG_CONSTS" of `resources` (an empty table when there is none) and sets every
  // constant's current text to its default. A malformed table raises its reader's vx::Error.
  //
  // A language text may be packed: its resource then holds a cabinet (Windows' cabinet format)
  // of one file, the text, which `cabinet` unpacks when the language is read. Without a cabinet
  // family a packed text cannot be read.
  TLanguageCatalogue(const os::Locale& locale, const os::Resources& resources,
                     os::Cabinet* cabinet = nullptr);
  explicit TLanguageCatalogue(os::Os& os)
      : TLanguageCatalogue(os.locale, os.resources, &os.cabinet) {}
  ~TLanguageCatalogue();
  TLanguageCatalogue(const TLanguageCatalogue&) = delete;
  TLanguageCatalogue& operator=(const TLanguageCatalogue&) = delete;

  // Adds a language whose text is the RCDATA resource `resource_name` of `module`. The default
  // LANGID is ignored; a LANGID already listed keeps its place and takes the new module and
  // name; any other is appended. Nothing is read here. `module` must outlive the catalogue.
  void RegisterLanguageResource(const os::Resources& module, std::u16string_view resource_name,
                                uint16_t langid);

  // Registered languages plus the default one. Index 0 is the default language, index i the
  // i-th registered one.
  int LanguageCount() const;
  // Raises a vx::Error "List index out of bounds (N)" for an index outside the list.
  uint16_t LanguageIdAt(int index) const;
  // The operating system's name of the language at `index`; the LANGID in decimal when the
  // system has none.
  Utf16 LanguageName(int index) const;
  // The index of `langid`; 0 (the default language) for every LANGID that is not listed.
  int LanguageIndexOf(uint16_t langid) const;
  // The index of the language a user whose locale has `user_langid` reads best: the language
  // of exactly that LANGID; else one of the same primary language (a sublanguage such as
  // Spanish of Mexico or German of Austria finds the Spanish or German text), among several the
  // first listed, except that Chinese of Taiwan, Hong Kong and Macao prefers a Traditional and
  // Chinese of the mainland and Singapore a Simplified text; else 0, the default language.
  int LanguageIndexForUser(uint16_t user_langid) const;

  uint16_t DefaultLangId() const { return kDefaultLangId; }
  uint16_t CurrentLangId() const { return current_; }

  // Makes `langid` the current language; an unlisted LANGID means the default language. The
  // language's text is read and parsed first: when its resource is missing ("Resource NAME not
  // found"), cannot be unpacked ("Resource NAME cannot be unpacked") or its text is malformed, the
  // vx::Error is raised before anything has changed. Choosing the current language again changes
  // nothing and raises no event. Otherwise, in this order: the current LANGID changes, every
  // constant takes the translation's text (or its default when the translation lacks it), every
  // controller raises OnLanguageChanging, every controller's form is translated, every controller
  // raises OnLanguageChanged.
  void SetCurrentLangId(uint16_t langid);

  // The current text of a constant, found by name ignoring case. Raises a vx::Error
  // "Constant "NAME" not found" for a name the table does not hold.
  Utf16 GetConstant(std::string_view name) const;

  // Translated forms. A controller joins on construction and leaves on destruction; the
  // catalogue's own destruction releases the controllers still registered.
  void AddController(TDKLanguageController& controller);
  void RemoveController(TDKLanguageController& controller);
  // Translates one controller's form into the current language (a form loaded while a language
  // other than the default is current), raising its two events. Errors as SetCurrentLangId.
  void TranslateController(TDKLanguageController& controller);

 private:
  struct Language {
    uint16_t langid;
    const os::Resources* module;
    Utf16 resource;
  };
  struct Constant {
    std::string name;
    Utf16 default_text;
    Utf16 current_text;
  };

  // The parsed text of a registered language; none for the default or an unlisted LANGID. The
  // resource is looked up each time; its text is parsed again only when its bytes changed.
  const Translation* ReadLanguage(uint16_t langid);
  const Constant* FindConstant(std::string_view name) const;

  const os::Locale& locale_;
  os::Cabinet* cabinet_;
  uint16_t current_ = kDefaultLangId;
  std::vector<Language> languages_;
  struct Read {
    os::Bytes data;
    Translation translation;
  };
  std::map<uint16_t, Read> read_;    // the languages parsed so far
  std::vector<Constant> constants_;  // sorted by name ignoring case
  std::vector<TDKLanguageController*> controllers_;
};

// The process-wide catalogue, as installed by ScopedTranslationManager. The program installs
// it at its start, before the wizard form is created; calling this with none installed raises
// a vx::Error.
TLanguageCatalogue& TranslationManager();

// Installs a catalogue as the process-wide one for its own lifetime and then restores the one
// installed before (tests install their own).
class ScopedTranslationManager {
 public:
  explicit ScopedTranslationManager(TLanguageCatalogue& catalogue);
  ~ScopedTranslationManager();
  ScopedTranslationManager(const ScopedTranslationManager&) = delete;
  ScopedTranslationManager& operator=(const ScopedTranslationManager&) = delete;

 private:
  TLanguageCatalogue* previous_;
};

}  // namespace vx::lang
