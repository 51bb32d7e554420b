#include "install/embedded_payload.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/sha256.h"
#include "install/folder_rights.h"
#include "install/setup_keys.h"

namespace vx::install {
namespace {

// The records: values "1" to "16" of kPayloadFolderKey, each the full path of one folder.
constexpr unsigned kRecordSlots = 16;
constexpr int kRandomBytes = 8;

Ansi Lower(std::string_view text) {
  Ansi out(text);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// Whether `name` names a file directly inside the folder: not empty, no folder part, no drive
// or stream (':'), not "." or "..", no character Windows refuses in a name, no trailing dot or
// blank (which Windows drops, so that the name would be another's), no device name.
bool IsBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || std::strchr("\\/:<>\"|?*", c)) return false;
  }
  if (name.back() == '.' || name.back() == ' ') return false;
  // A device name stays one with any extension ("nul.txt") and blanks before it.
  Ansi stem = Lower(name.substr(0, name.find('.')));
  stem.erase(stem.find_last_not_of(' ') + 1);
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
    if (stem == device) return false;
  return !(stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '0' && stem[3] <= '9');
}

Error Damaged(const os::Os& os, std::string_view why) {
  Utf16 text = u"The setup program is damaged: ";
  text += os.locale.FromAnsi(Ansi(why));
  text += u". Download it again.";
  return Error(text);
}

// One line of the digest list, and whether the cabinet held its file.
struct Listed {
  Ansi name;
  Ansi digest;  // lower-case hex digits
  bool found = false;
};

std::vector<Listed> ReadDigests(const os::Os& os, const os::Bytes& list) {
  std::vector<Listed> digests;
  std::string_view text(reinterpret_cast<const char*>(list.data()), list.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // "<64 hex digits>  <name>" (two blanks, or a blank and '*' for binary mode).
    if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*') ||
        Lower(line.substr(0, 64)).find_first_not_of("0123456789abcdef") != Ansi::npos)
      throw Damaged(os, "its list of digests is not readable");
    digests.push_back({Ansi(line.substr(66)), Lower(line.substr(0, 64))});
  }
  if (digests.empty()) throw Damaged(os, "its list of digests is empty");
  return digests;
}

// The folder `path` as the records keep it, without a trailing backslash, if it is one that a
// run of the setup makes: "<system temporary folder>\VexoraSetup-<16 hex digits>".
bool IsPayloadFolderPath(const os::Os& os, std::string_view path) {
  const Ansi temporary = os.cabinet.SystemTemporaryFolder() + "\\" + kPayloadFolderPrefix;
  if (temporary.size() <= 1 + sizeof kPayloadFolderPrefix ||
      path.size() != temporary.size() + 2 * kRandomBytes ||
      Lower(path.substr(0, temporary.size())) != Lower(temporary))
    return false;
  return path.substr(temporary.size()).find_first_not_of("0123456789abcdef") == Ansi::npos;
}

// The records' key, made when `create`; nothing where it is missing or cannot be opened. One of
// another owner is not the setup's: an error.
std::unique_ptr<os::RegistryKey> OpenRecords(os::Os& os, bool create) {
  std::unique_ptr<os::RegistryKey> key;
  const os::ErrorCode code =
      create ? CreateSetupKey(os, os.registry, kPayloadFolderKey, key)
             : OpenSetupKey(os, os.registry, kPayloadFolderKey, kSetupKeyAccess, key);
  if (code == os::kErrorInvalidOwner) throw Error(ForeignSetupKeyText(kPayloadFolderKey));
  if (code) key.reset();
  return key;
}

}  // namespace

bool CarriesPayload(const os::Os& os) {
  return os.resources.FindRcData(kPayloadResource).has_value();
}

bool LiesInFolder(const Ansi& path, const Ansi& folder) {
  Ansi inner = Lower(folder);
  while (!inner.empty() && inner.back() == '\\') inner.pop_back();
  const Ansi outer = Lower(path);
  return outer.starts_with(inner) && (outer.size() == inner.size() || outer[inner.size()] == '\\');
}

UnpackedPayload::UnpackedPayload(os::Os& os, InstallationLog* log) : os_(os), log_(log) {
  const std::optional<os::Bytes> cabinet = os.resources.FindRcData(kPayloadResource);
  const std::optional<os::Bytes> list = os.resources.FindRcData(kDigestsResource);
  if (!cabinet) throw Damaged(os, "it carries no payload");
  if (!list) throw Damaged(os, "it carries no list of digests");
  auto digests = ReadDigests(os, *list);

  // Everything read and checked in memory before anything is written.
  std::vector<os::CabinetFile> files;
  if (const os::ErrorCode code = os.cabinet.Extract(*cabinet, files)) {
    if (code == os::kErrorNotEnoughMemory)
      throw Error(u"There is not enough memory to unpack the setup's files.");
    throw Damaged(os, "its cabinet cannot be read (" + os.system.ErrorMessage(code) + ")");
  }
  for (const os::CabinetFile& file : files) {
    if (!IsBareFileName(file.name))
      throw Damaged(os, "it names a file outside its folder (\"" + file.name + "\")");
    // Each listed file once: a second file of a name (in any letter case) would replace the
    // first.
    const auto listed = std::find_if(digests.begin(), digests.end(), [&](const Listed& l) {
      return !l.found && Lower(l.name) == Lower(file.name);
    });
    if (listed == digests.end())
      throw Damaged(os, "\"" + file.name + "\" is not in its list of digests, or there twice");
    const std::string_view bytes(reinterpret_cast<const char*>(file.bytes.data()),
                                 file.bytes.size());
    if (HexText(Sha256Of(bytes)) != listed->digest)
      throw Damaged(os, "\"" + file.name + "\" does not match its digest");
    listed->found = true;
  }
  for (const Listed& l : digests)
    if (!l.found) throw Damaged(os, "\"" + l.name + "\" is missing from its cabinet");

  // The record first, then the folder: a kill in between leaves a record of nothing.
  std::unique_ptr<os::RegistryKey> records = OpenRecords(os, true);
  if (!records) throw Error(u"Failed to set data for '" + AsciiToUtf16(kPayloadFolderKey) + u"'");
  for (unsigned slot = 1; slot <= kRecordSlots && record_.empty(); ++slot) {
    Ansi existing;
    if (records->ReadString(DecimalDigits(slot), existing) == os::kErrorFileNotFound)
      record_ = DecimalDigits(slot);
  }
  if (record_.empty())
    throw Error(u"Too many folders of earlier setups are left in \"" +
                os.locale.FromAnsi(os.cabinet.SystemTemporaryFolder()) + u"\".");
  Ansi path;
  os::ErrorCode made = os::kErrorAlreadyExists;
  for (int attempt = 0; attempt < 16 && made == os::kErrorAlreadyExists; ++attempt) {
    path = os.cabinet.SystemTemporaryFolder() + "\\" + kPayloadFolderPrefix +
           os.cabinet.RandomHex(kRandomBytes);
    if (records->WriteString(record_, path)) {
      record_.clear();
      throw Error(u"Failed to set data for '" + AsciiToUtf16(kPayloadFolderKey) + u"'");
    }
    made = os.cabinet.CreateNewFolder(path, kProgramFolderRights);
  }
  if (made) {
    records->DeleteValue(record_);
    record_.clear();
    throw Error(u"Unable to create directory \"" + os.locale.FromAnsi(path) + u"\". " +
                os.locale.FromAnsi(os.system.ErrorMessage(made)));
  }
  folder_ = path + "\\";
  for (const os::CabinetFile& file : files) {
    if (const os::ErrorCode code = os.files.WriteFile(folder_ + file.name, file.bytes)) {
      const Utf16 text = u"Cannot create file \"" + os.locale.FromAnsi(folder_ + file.name) +
                         u"\". " + os.locale.FromAnsi(os.system.ErrorMessage(code));
      Remove();
      throw Error(text);
    }
  }
  if (log_) log_->Note("Payload", u"unpacked into \"" + os.locale.FromAnsi(path) + u"\"");
}

UnpackedPayload::~UnpackedPayload() {
  Remove();
}

void UnpackedPayload::Remove() {
  if (record_.empty()) return;
  const Ansi path = folder_.substr(0, folder_.size() - 1);
  if (!os_.cabinet.RemoveFolder(path)) {
    // Called from the destructor too: a key that is no longer the setup's keeps the record.
    try {
      if (std::unique_ptr<os::RegistryKey> records = OpenRecords(os_, false))
        records->DeleteValue(record_);
    } catch (const Error&) {
    }
  } else if (log_) {
    log_->Note("Payload", u"the folder stays until the next setup removes it");
  }
  record_.clear();
}

void RemoveLeftPayloadFolders(os::Os& os, InstallationLog* log) {
  std::unique_ptr<os::RegistryKey> records = OpenRecords(os, false);
  if (!records) return;
  for (unsigned slot = 1; slot <= kRecordSlots; ++slot) {
    const Ansi name = DecimalDigits(slot);
    Ansi path;
    if (records->ReadString(name, path)) continue;
    if (!IsPayloadFolderPath(os, path)) {
      if (log)
        log->Note("Unfinished run",
                  u"Passed over, not a folder of the setup's own: " + os.locale.FromAnsi(path));
      records->DeleteValue(name);
      continue;
    }
    if (log)
      log->Note("Unfinished run",
                u"removing the payload folder \"" + os.locale.FromAnsi(path) + u"\"");
    if (!os.cabinet.RemoveFolder(path)) records->DeleteValue(name);
  }
}

}  // namespace vx::install
