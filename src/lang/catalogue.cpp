#include "lang/catalogue.h"

#include <algorithm>
#include <iterator>

#include "base/error.h"
#include "base/trace.h"
#include "lang/language_controller.h"
#include "lang/no_case.h"

namespace vx::lang {
namespace {

constexpr char16_t kConstantsResource[] = u"DKLANG_CONSTS";

TLanguageCatalogue* g_translation_manager = nullptr;

Utf16 Decimal(long long n) {
  return AsciiToUtf16(std::to_string(n));
}

// A LANGID holds the primary language in its low 10 bits and the sublanguage above them.
constexpr uint16_t PrimaryLanguage(uint16_t langid) {
  return langid & 0x3FF;
}
constexpr uint16_t SubLanguage(uint16_t langid) {
  return static_cast<uint16_t>(langid >> 10);
}

constexpr uint16_t kLangChinese = 0x04;

// How well a listed language serves a user: 3 the user's own LANGID, 2 the same primary
// language in the same script, 1 the same primary language, 0 none of these. The script only
// tells Chinese apart: Traditional characters in Taiwan (1), Hong Kong (3), Macao (5) and the
// neutral Traditional LANGID (0x1F), Simplified everywhere else (the mainland 2, Singapore 4,
// the neutral 0).
int Affinity(uint16_t listed, uint16_t user) {
  if (listed == user) return 3;
  if (PrimaryLanguage(listed) != PrimaryLanguage(user)) return 0;
  if (PrimaryLanguage(user) != kLangChinese) return 2;
  auto traditional = [](uint16_t langid) {
    const uint16_t sub = SubLanguage(langid);
    return sub == 0x01 || sub == 0x03 || sub == 0x05 || sub == 0x1F;
  };
  return traditional(listed) == traditional(user) ? 2 : 1;
}

// The language text a resource holds: the one file of the cabinet where the build packed it
// (the data begin with the cabinet's signature "MSCF"), else the data themselves.
os::Bytes Unpacked(const os::Bytes& data, const Utf16& resource, os::Cabinet* cabinet) {
  static constexpr uint8_t kSignature[] = {'M', 'S', 'C', 'F'};
  if (data.size() < sizeof kSignature ||
      !std::equal(kSignature, std::end(kSignature), data.begin()))
    return data;
  std::vector<os::CabinetFile> files;
  if (!cabinet || cabinet->Extract(data, files) != os::kErrorSuccess || files.size() != 1)
    throw Error(u"Resource " + resource + u" cannot be unpacked");
  return std::move(files.front().bytes);
}

// Holds the painting of the controllers' forms until it goes, however the translation ends:
// each form repaints once, with all its new texts laid out. A controller lives as long as its
// form, so one that left the catalogue meanwhile took its form along.
class HeldForms {
 public:
  explicit HeldForms(const std::vector<TDKLanguageController*>& present) : present_(present) {}
  ~HeldForms() {
    for (TDKLanguageController* c : held_)
      if (std::find(present_.begin(), present_.end(), c) != present_.end()) c->form()->EndUpdate();
  }
  HeldForms(const HeldForms&) = delete;
  HeldForms& operator=(const HeldForms&) = delete;

  void Hold(TDKLanguageController& controller) {
    if (ui::Form* form = controller.form()) {
      form->BeginUpdate();
      held_.push_back(&controller);
    }
  }

 private:
  const std::vector<TDKLanguageController*>& present_;
  std::vector<TDKLanguageController*> held_;
};

}  // namespace

TLanguageCatalogue::TLanguageCatalogue(const os::Locale& locale, const os::Resources& resources,
                                       os::Cabinet* cabinet)
    : locale_(locale), cabinet_(cabinet) {
  std::optional<os::Bytes> data = resources.FindRcData(kConstantsResource);
  if (!data) return;
  for (ConstantDefault& c : ReadConstants(*data, locale, current_))
    constants_.push_back({std::move(c.name), c.text, c.text});
}

TLanguageCatalogue::~TLanguageCatalogue() {
  // Forms may outlive the catalogue: their controllers must not reach it afterwards.
  for (TDKLanguageController* c : controllers_) c->catalogue_ = nullptr;
  if (g_translation_manager == this) g_translation_manager = nullptr;
}

void TLanguageCatalogue::RegisterLanguageResource(const os::Resources& module,
                                                  std::u16string_view resource_name,
                                                  uint16_t langid) {
  if (langid == kDefaultLangId) return;
  for (Language& l : languages_) {
    if (l.langid == langid) {
      l.module = &module;
      l.resource = Utf16(resource_name);
      return;
    }
  }
  languages_.push_back({langid, &module, Utf16(resource_name)});
}

int TLanguageCatalogue::LanguageCount() const {
  return static_cast<int>(languages_.size()) + 1;
}

uint16_t TLanguageCatalogue::LanguageIdAt(int index) const {
  if (index < 0 || index >= LanguageCount())
    throw Error(u"List index out of bounds (" + Decimal(index) + u")");
  return index == 0 ? kDefaultLangId : languages_[static_cast<size_t>(index - 1)].langid;
}

Utf16 TLanguageCatalogue::LanguageName(int index) const {
  const uint16_t langid = LanguageIdAt(index);
  Utf16 name = locale_.LanguageName(langid);
  return name.empty() ? Decimal(langid) : name;
}

int TLanguageCatalogue::LanguageIndexOf(uint16_t langid) const {
  for (size_t i = 0; i < languages_.size(); ++i)
    if (languages_[i].langid == langid) return static_cast<int>(i) + 1;
  return 0;
}

int TLanguageCatalogue::LanguageIndexForUser(uint16_t user_langid) const {
  // The default language takes part as index 0: a sublanguage of English stays in English.
  int best = 0, best_affinity = Affinity(kDefaultLangId, user_langid);
  for (size_t i = 0; i < languages_.size(); ++i) {
    const int affinity = Affinity(languages_[i].langid, user_langid);
    if (affinity > best_affinity) {
      best = static_cast<int>(i) + 1;
      best_affinity = affinity;
    }
  }
  return best;
}

const Translation* TLanguageCatalogue::ReadLanguage(uint16_t langid) {
  if (langid == kDefaultLangId) return nullptr;
  auto it = std::find_if(languages_.begin(), languages_.end(),
                         [langid](const Language& l) { return l.langid == langid; });
  if (it == languages_.end()) return nullptr;
  std::optional<os::Bytes> data = it->module->FindRcData(it->resource);
  if (!data) throw Error(u"Resource " + it->resource + u" not found");
  if (auto read = read_.find(langid); read != read_.end() && read->second.data == *data)
    return &read->second.translation;
  Translation translation = ReadTranslation(Unpacked(*data, it->resource, cabinet_), locale_);
  Read& read = read_[langid];
  read.data = std::move(*data);
  read.translation = std::move(translation);
  return &read.translation;
}

void TLanguageCatalogue::SetCurrentLangId(uint16_t langid) {
  const Translation* t = ReadLanguage(langid);
  trace::Point("language read");
  if (!t) langid = kDefaultLangId;
  if (langid == current_) return;

  current_ = langid;
  for (Constant& c : constants_) {
    const Utf16* text = t ? t->FindConstant(AsciiToUtf16(c.name)) : nullptr;
    c.current_text = text ? *text : c.default_text;
  }
  // A handler may create or destroy forms: walk a copy of the list, and skip a controller that
  // left it (its form was destroyed) since the walk began.
  const std::vector<TDKLanguageController*> controllers = controllers_;
  auto each = [&](auto&& act) {
    for (TDKLanguageController* c : controllers)
      if (std::find(controllers_.begin(), controllers_.end(), c) != controllers_.end()) act(*c);
  };
  HeldForms held(controllers_);
  each([&](TDKLanguageController& c) { held.Hold(c); });
  each([](TDKLanguageController& c) { c.LanguageChanging(); });
  each([&](TDKLanguageController& c) { c.Translate(t); });
  each([](TDKLanguageController& c) { c.LanguageChanged(); });
  trace::Point("language switched");
}

void TLanguageCatalogue::TranslateController(TDKLanguageController& controller) {
  const Translation* t = ReadLanguage(current_);
  HeldForms held(controllers_);
  held.Hold(controller);
  controller.LanguageChanging();
  controller.Translate(t);
  controller.LanguageChanged();
}

const TLanguageCatalogue::Constant* TLanguageCatalogue::FindConstant(std::string_view name) const {
  auto it = std::lower_bound(
      constants_.begin(), constants_.end(), name,
      [](const Constant& c, std::string_view n) { return CompareNoCase<char>(c.name, n) < 0; });
  if (it == constants_.end() || CompareNoCase<char>(it->name, name) != 0) return nullptr;
  return &*it;
}

Utf16 TLanguageCatalogue::GetConstant(std::string_view name) const {
  const Constant* c = FindConstant(name);
  if (!c) throw Error(u"Constant \"" + AsciiToUtf16(name) + u"\" not found");
  return c->current_text;
}

void TLanguageCatalogue::AddController(TDKLanguageController& controller) {
  if (std::find(controllers_.begin(), controllers_.end(), &controller) == controllers_.end())
    controllers_.push_back(&controller);
}

void TLanguageCatalogue::RemoveController(TDKLanguageController& controller) {
  controllers_.erase(std::remove(controllers_.begin(), controllers_.end(), &controller),
                     controllers_.end());
}

TLanguageCatalogue& TranslationManager() {
  if (!g_translation_manager) throw Error(u"The language catalogue has not been created");
  return *g_translation_manager;
}

ScopedTranslationManager::ScopedTranslationManager(TLanguageCatalogue& catalogue)
    : previous_(g_translation_manager) {
  g_translation_manager = &catalogue;
}

ScopedTranslationManager::~ScopedTranslationManager() {
  g_translation_manager = previous_;
}

}  // namespace vx::lang
