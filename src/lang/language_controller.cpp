/*
 * Binds a form's translation map to live controls and rewrites their texts at a language switch.
 * Loaded() turns map records into entries, each holding a control, a property, an ID and the text
 * found at that moment; Translate() later walks those entries and needs neither the map nor the
 * filters again. Entries hold plain pointers, so a bound control must outlive any later
 * translation. The constructor and destructor join and leave the catalogue, which drives the
 * switch steps.
 */
#include "lang/language_controller.h"

#include <algorithm>
#include <optional>

#include "lang/catalogue.h"
#include "lang/no_case.h"
#include "lang/translation_map.h"

namespace vx::lang {
namespace {

bool HasLetter(const Utf16& text) {
  for (char16_t c : text)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0x00A1) return true;
  return false;
}

bool SamePath(std::string_view a, std::string_view b) {
  return CompareNoCase(a, b) == 0;
}

// The control property a map path stands for; nothing for paths the controls do not carry.
std::optional<TDKLanguageController::Target> TargetOf(const ui::Control& c, std::string_view path) {
  using Target = TDKLanguageController::Target;
  if (SamePath(path, "Caption")) return Target::Caption;
  if (SamePath(path, "Hint")) return Target::Hint;
  // Lines is accepted for a memo only; the casts to ui::Memo in ValueOf and Assign rely on this
  // check.
  if (SamePath(path, "Lines") && c.kind() == ui::Kind::Memo) return Target::Lines;
  return std::nullopt;
}

// Tests only the segments that a dot follows: "Font.Name" and "Title.Font.Color" match, a bare
// "Font" does not.
bool IsFontPath(std::string_view path) {
  size_t start = 0;
  for (size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', start)) {
    if (SamePath(path.substr(start, dot - start), "Font")) return true;
    start = dot + 1;
  }
  return false;
}

Utf16 ValueOf(ui::Control& c, TDKLanguageController::Target target) {
  switch (target) {
    case TDKLanguageController::Target::Caption:
      return c.caption();
    case TDKLanguageController::Target::Hint:
      return c.hint();
    case TDKLanguageController::Target::Lines:
      return static_cast<ui::Memo&>(c).text();
  }
  return {};
}

void Assign(ui::Control& c, TDKLanguageController::Target target, const Utf16& text) {
  switch (target) {
    case TDKLanguageController::Target::Caption:
      c.SetCaption(text);
      break;
    case TDKLanguageController::Target::Hint:
      c.SetHint(text);
      break;
    case TDKLanguageController::Target::Lines:
      static_cast<ui::Memo&>(c).SetText(text);
      break;
  }
}

}  // namespace

// Greedy match that remembers only the latest star. On a mismatch that star takes one more
// character and matching resumes behind it. With mask "*ab" and text "aab", the first "a" matches,
// "b" fails against the second "a", the star then takes one character and "ab" fits.
bool MatchesMask(std::string_view text, std::string_view mask) {
  size_t t = 0, m = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = t;
    } else if (m < mask.size() && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(text[t]))) {
      ++t;
      ++m;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // Stars left over match nothing, so "Edit*" accepts "Edit"; any other unread mask character is a
  // failure.
  return m == mask.size();
}

TDKLanguageController::TDKLanguageController(std::string_view name, ui::Control* owner)
    : TDKLanguageController(name, owner, TranslationManager()) {}

TDKLanguageController::TDKLanguageController(std::string_view name, ui::Control* owner,
                                             TLanguageCatalogue& catalogue)
    : ui::Component(name, owner), catalogue_(&catalogue) {
  catalogue_->AddController(*this);
}

TDKLanguageController::~TDKLanguageController() {
  if (catalogue_) catalogue_->RemoveController(*this);
}

Utf16 TDKLanguageController::ActiveSectionName() const {
  if (!SectionName.empty()) return SectionName;
  const ui::Control* f = this;
  while (f->parent()) f = f->parent();
  return AsciiToUtf16(f->name());
}

// Must run while the controls still show their designed texts: whatever they hold now becomes the
// default that later switches restore. A repeated call starts again from an empty list, and a
// malformed map leaves the list empty.
void TDKLanguageController::Loaded() {
  entries_.clear();
  ui::Form* owner = form();
  if (!owner || LangData.empty()) return;
  const MapRecord root = ReadTranslationMap(LangData);

  auto bind = [&](ui::Control& component, const std::string& prefix, const MapRecord& record) {
    for (const MapProperty& p : record.properties) {
      std::optional<Target> target = TargetOf(component, p.path);
      if (!target) continue;
      // The empty prefix of the form yields ".Caption", while a component named OkButton yields
      // "OkButton.Caption"; masks are matched against this whole path.
      Entry e{&component, *target, p.id, prefix + "." + p.path, ValueOf(component, *target)};
      if (std::any_of(IgnoreList.begin(), IgnoreList.end(),
                      [&e](const std::string& mask) { return MatchesMask(e.path, mask); }))
        continue;
      if ((Options & dklcoIgnoreFontProps) && IsFontPath(p.path)) continue;
      if ((Options & dklcoIgnoreEmptyProps) && e.default_text.empty()) continue;
      // An empty text has no letter either, so this option drops it even without
      // dklcoIgnoreEmptyProps. A text such as "100%" is dropped too.
      if ((Options & dklcoIgnoreNonAlphaProps) && !HasLetter(e.default_text)) continue;
      entries_.push_back(std::move(e));
    }
  };
  // The root record is the form; every record below it names a component the form owns.
  bind(*owner, "", root);
  // The lambda receives itself as an argument in order to recurse, which also requires the
  // explicit return type. Each name is looked up in the form whatever its depth, and the children
  // of a record that finds no component are still visited.
  auto children = [&](const MapRecord& record, auto& self) -> void {
    for (const MapRecord& child : record.children) {
      ui::Control* component = owner->FindComponent(child.name);
      if (component && !component->TranslatesForm()) bind(*component, component->name(), child);
      self(child, self);
    }
  };
  children(root, children);

  // In the default language the controls already show the right texts, so no translation is
  // needed.
  if (catalogue_ && catalogue_->CurrentLangId() != catalogue_->DefaultLangId())
    catalogue_->TranslateController(*this);
}

void TDKLanguageController::LanguageChanging() {
  if (OnLanguageChanging) OnLanguageChanging(*this);
}

// Writes every entry, even one without a translation; otherwise a switch between two translated
// languages would leave the first one's text wherever the second lacks the ID.
void TDKLanguageController::Translate(const Translation* translation) {
  const SectionTexts* section =
      translation ? translation->FindSection(ActiveSectionName()) : nullptr;
  for (const Entry& e : entries_) {
    const Utf16* text = nullptr;
    if (section) {
      auto it = section->find(e.id);
      if (it != section->end()) text = &it->second;
    }
    Assign(*e.component, e.target, text ? *text : e.default_text);
  }
}

void TDKLanguageController::LanguageChanged() {
  if (OnLanguageChanged) OnLanguageChanged(*this);
}

}  // namespace vx::lang
