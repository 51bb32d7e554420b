/*
 * Keeps the registry as one flat sorted map from normalized key path to key data, with no tree of
 * nodes. Paths from callers go through Key() before they reach Find, which expects that form.
 * Sorting puts the keys below a key next to each other, so RemoveKey and DeleteKey find them by
 * prefix. Open keys hold a path, not a pointer, and look it up on every call, testing that the key
 * still exists before testing the access it was opened with.
 */
#include "os/fake/fake_registry.h"

#include "os/sddl.h"

namespace vx::os {
namespace {

Ansi Lower(const Ansi& text) {
  Ansi out = text;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The key path with single separators and none at either end.
Ansi Tidy(const Ansi& subkey) {
  Ansi out;
  for (char c : subkey) {
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out.push_back(c);
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

constexpr uint32_t kQueryValue = 0x0001;
constexpr uint32_t kSetValue = 0x0002;
constexpr uint32_t kReadControl = 0x20000;

RegistryValue StringValue(const Ansi& text) {
  RegistryValue value{kRegSz, {text.begin(), text.end()}};
  // The terminating zero is part of the data, as in a REG_SZ value: "ab" is stored as three bytes.
  value.data.push_back(0);
  return value;
}

// A string value's text, up to its first zero; nothing for a value of another type.
std::optional<Ansi> StringOf(const RegistryValue& value) {
  if (value.type != kRegSz && value.type != kRegExpandSz) return std::nullopt;
  Ansi text(value.data.begin(), value.data.end());
  // Data without a zero is taken whole, since find then gives npos.
  return text.substr(0, text.find('\0'));
}

}  // namespace

// An open key of the fake registry: it names the key, so a key deleted meanwhile is noticed.
class FakeRegistryKey : public RegistryKey {
 public:
  FakeRegistryKey(FakeRegistry& registry, Ansi key, uint32_t access)
      : registry_(registry), key_(std::move(key)), access_(access) {}

  ErrorCode ReadString(const Ansi& name, Ansi& value) const override {
    RegistryValue raw;
    // Going through ReadValue brings its fault check and its tests along. The caller's value stays
    // unchanged on any error, a wrong type included.
    if (ErrorCode error = ReadValue(name, raw)) return error;
    const std::optional<Ansi> text = StringOf(raw);
    if (!text) return kErrorInvalidDatatype;
    value = *text;
    return kErrorSuccess;
  }

  ErrorCode WriteString(const Ansi& name, const Ansi& value) override {
    return WriteValue(name, StringValue(value));
  }

  ErrorCode ReadValue(const Ansi& name, RegistryValue& value) const override {
    if (ErrorCode error = registry_.faults_.Check("RegQueryValue", Target(name))) return error;
    const FakeRegistry::KeyData* data = registry_.Find(key_);
    if (!data) return kErrorKeyDeleted;
    if (!(access_ & kQueryValue)) return kErrorAccessDenied;
    auto it = data->values.find(Lower(name));
    if (it == data->values.end()) return kErrorFileNotFound;
    value = it->second.value;
    return kErrorSuccess;
  }

  ErrorCode WriteValue(const Ansi& name, const RegistryValue& value) override {
    if (ErrorCode error = registry_.faults_.Check("RegSetValue", Target(name))) return error;
    FakeRegistry::KeyData* data = registry_.Find(key_);
    if (!data) return kErrorKeyDeleted;
    if (!(access_ & kSetValue)) return kErrorAccessDenied;
    auto& slot = data->values[Lower(name)];
    // The first spelling wins: writing "Path" and then "PATH" leaves one value, stored under
    // "path" and still named "Path", with the newer data.
    if (slot.name.empty()) slot.name = name;
    slot.value = value;
    return kErrorSuccess;
  }

  ErrorCode DeleteValue(const Ansi& name) override {
    if (ErrorCode error = registry_.faults_.Check("RegDeleteValue", Target(name))) return error;
    FakeRegistry::KeyData* data = registry_.Find(key_);
    if (!data) return kErrorKeyDeleted;
    if (!(access_ & kSetValue)) return kErrorAccessDenied;
    if (data->values.erase(Lower(name)) == 0) return kErrorFileNotFound;
    return kErrorSuccess;
  }

  ErrorCode ReadOwner(Ansi& sid) const override {
    const FakeRegistry::KeyData* data = registry_.Find(key_);
    if (!data) return kErrorKeyDeleted;
    if (!(access_ & kReadControl)) return kErrorAccessDenied;
    sid = data->owner;
    return kErrorSuccess;
  }

 private:
  // The value as the fault plan's log names it: the key's path and the value's name.
  Ansi Target(const Ansi& name) const {
    // Gives the spelling the key was created with. Once the key is deleted, only the lower-cased
    // path is left to report.
    const FakeRegistry::KeyData* data = registry_.Find(key_);
    return (data ? data->path : key_) + "\\" + name;
  }

  FakeRegistry& registry_;
  Ansi key_;  // FakeRegistry::Key() of the key
  // Kept as asked for; each call tests the bit it needs, so opening succeeds even with too little
  // access for a later call.
  uint32_t access_;
};

// The one form used in keys_ and denied_. A path compared with either without this conversion
// would miss on case or extra separators.
Ansi FakeRegistry::Key(const Ansi& subkey) {
  return Lower(Tidy(subkey));
}

const FakeRegistry::KeyData* FakeRegistry::Find(const Ansi& key) const {
  auto it = keys_.find(key);
  return it == keys_.end() ? nullptr : &it->second;
}

FakeRegistry::KeyData* FakeRegistry::Find(const Ansi& key) {
  auto it = keys_.find(key);
  return it == keys_.end() ? nullptr : &it->second;
}

FakeRegistry::KeyData& FakeRegistry::Create(const Ansi& subkey) {
  const Ansi path = Tidy(subkey);
  // Makes the keys above first: for A\B\C the loop visits A and A\B, and the lines after it add
  // A\B\C. Keys already there keep their data and their first spelling.
  for (size_t end = path.find('\\'); end != Ansi::npos; end = path.find('\\', end + 1)) {
    KeyData& above = keys_[Lower(path.substr(0, end))];
    if (above.path.empty()) above.path = path.substr(0, end);
  }
  KeyData& data = keys_[Lower(path)];
  if (data.path.empty()) data.path = path;
  return data;
}

ErrorCode FakeRegistry::CreateKey(const Ansi& subkey, uint32_t access,
                                  std::unique_ptr<RegistryKey>& key) {
  key.reset();
  if (ErrorCode error = faults_.Check("RegCreateKey", subkey)) return error;
  const Ansi wanted = Key(subkey);
  // Tested before Create, so a denied call leaves no new keys behind.
  if (Denied(wanted)) return kErrorAccessDenied;
  Create(subkey);
  key = std::make_unique<FakeRegistryKey>(*this, wanted, access);
  return kErrorSuccess;
}

bool FakeRegistry::Denied(const Ansi& key) const {
  for (const Ansi& denied : denied_) {
    // The character after the denied path must be a separator: denying a\b covers a\b\c but not
    // a\bc. The size test comes first so that the index stays inside the key.
    const bool below = key.size() > denied.size() && key[denied.size()] == '\\' &&
                       key.compare(0, denied.size(), denied) == 0;
    if (key == denied || below) return true;
  }
  return false;
}

bool FakeRegistry::KeyExists(const Ansi& subkey) const {
  return Find(Key(subkey)) != nullptr;
}

ErrorCode FakeRegistry::OpenKey(const Ansi& subkey, uint32_t access,
                                std::unique_ptr<RegistryKey>& key) {
  key.reset();
  if (ErrorCode error = faults_.Check("RegOpenKey", subkey)) return error;
  const Ansi wanted = Key(subkey);
  // Comes before the lookup, so a denied path gives kErrorAccessDenied even where no key exists.
  if (Denied(wanted)) return kErrorAccessDenied;
  if (!Find(wanted)) return kErrorFileNotFound;
  key = std::make_unique<FakeRegistryKey>(*this, wanted, access);
  return kErrorSuccess;
}

ErrorCode FakeRegistry::CreateKeyWithSecurity(const Ansi& subkey, uint32_t access, const char* sddl,
                                              std::unique_ptr<RegistryKey>& key) {
  // Has to be asked before CreateKey, after which the key exists either way. An existing key is
  // just opened and keeps its owner and descriptor.
  const bool made = !KeyExists(subkey);
  const sddl::Parsed parsed = sddl::Parse(sddl);
  // Refused before CreateKey, so a malformed descriptor creates nothing.
  if (parsed.malformed) return kErrorInvalidParameter;
  if (ErrorCode error = CreateKey(subkey, access, key)) return error;
  if (made) {
    KeyData& data = Create(subkey);
    data.security = sddl;
    if (!parsed.owner.empty()) data.owner = Ansi(parsed.owner);
  }
  return kErrorSuccess;
}

ErrorCode FakeRegistry::RemoveKey(const Ansi& subkey, uint32_t /*view*/) {
  if (ErrorCode error = faults_.Check("RegDeleteKey", subkey)) return error;
  const Ansi key = Key(subkey);
  if (key.empty()) return kErrorAccessDenied;
  for (const Ansi& denied : denied_)
    if (key == denied) return kErrorAccessDenied;
  if (!Find(key)) return kErrorFileNotFound;
  // The first key not sorting before "key\" is a key below this one if there is any, so one look
  // decides. Only a key without keys below it can be removed.
  auto below = keys_.lower_bound(key + "\\");
  if (below != keys_.end() && below->first.compare(0, key.size() + 1, key + "\\") == 0)
    return kErrorAccessDenied;
  keys_.erase(key);
  return kErrorSuccess;
}

std::optional<RegistryValue> FakeRegistry::RawValue(const Ansi& subkey, const Ansi& name) const {
  const KeyData* data = Find(Key(subkey));
  if (!data) return std::nullopt;
  auto it = data->values.find(Lower(name));
  if (it == data->values.end()) return std::nullopt;
  return it->second.value;
}

std::optional<Ansi> FakeRegistry::Value(const Ansi& subkey, const Ansi& name) const {
  const std::optional<RegistryValue> value = RawValue(subkey, name);
  return value ? StringOf(*value) : std::nullopt;
}

std::vector<Ansi> FakeRegistry::ValueNames(const Ansi& subkey) const {
  std::vector<Ansi> names;
  if (const KeyData* data = Find(Key(subkey)))
    for (const auto& [lower, value] : data->values) names.push_back(value.name);
  return names;
}

std::vector<Ansi> FakeRegistry::Keys() const {
  std::vector<Ansi> keys;
  for (const auto& [key, data] : keys_) keys.push_back(data.path);
  return keys;
}

void FakeRegistry::SetValue(const Ansi& subkey, const Ansi& name, const Ansi& value) {
  SetValue(subkey, name, StringValue(value));
}

void FakeRegistry::SetValue(const Ansi& subkey, const Ansi& name, const RegistryValue& value) {
  auto& slot = Create(subkey).values[Lower(name)];
  if (slot.name.empty()) slot.name = name;
  slot.value = value;
}

void FakeRegistry::DeleteKey(const Ansi& subkey) {
  const Ansi key = Key(subkey);
  keys_.erase(key);
  // The separator in the prefix keeps siblings such as a\bc out when a\b is deleted. Keys sharing
  // the prefix are adjacent, so the loop can stop at the first that differs. The key itself lacks
  // the separator and is erased separately above.
  for (auto it = keys_.lower_bound(key + "\\"); it != keys_.end();) {
    if (it->first.compare(0, key.size() + 1, key + "\\") != 0) break;
    it = keys_.erase(it);
  }
}

void FakeRegistry::SetOwner(const Ansi& subkey, const Ansi& sid) {
  Create(subkey).owner = sid;
}

std::optional<Ansi> FakeRegistry::Security(const Ansi& subkey) const {
  const KeyData* data = Find(Key(subkey));
  return data ? data->security : std::nullopt;
}

void FakeRegistry::Deny(const Ansi& subkey) {
  // The key need not exist. Keys already open are not affected, as their calls do not look at
  // denied_.
  denied_.insert(Key(subkey));
}

}  // namespace vx::os
