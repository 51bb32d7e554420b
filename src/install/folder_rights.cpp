#include "install/folder_rights.h"

#include "install/transaction.h"

#include <array>
#include <string>
#include <utility>

namespace vx::install {
namespace {

// Those trusted with a folder that the system's account runs programs from.
bool Trusted(std::string_view sid) {
  static constexpr std::array<std::string_view, 5> kTrusted = {
      "SY", "BA", "S-1-5-18", "S-1-5-32-544",
      // TrustedInstaller, the owner of Windows' own files.
      "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
  for (std::string_view trusted : kTrusted)
    if (sid == trusted) return true;
  return false;
}

// The access mask of an entry's rights: hexadecimal ("0x1200a9") or SDDL's two-letter codes. A
// code this does not know counts as every right.
uint32_t Rights(std::string_view text) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    uint32_t mask = 0;
    for (char c : text.substr(2)) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return kAnyRight;
      mask = (mask << 4) | static_cast<uint32_t>(digit);
    }
    return mask;
  }
  static constexpr std::pair<std::string_view, uint32_t> kCodes[] = {
      {"GA", 0x10000000}, {"GR", 0x80000000}, {"GW", 0x40000000}, {"GX", 0x20000000},
      {"RC", 0x20000},    {"SD", 0x10000},    {"WD", 0x40000},    {"WO", 0x80000},
      {"RP", 0x10},       {"WP", 0x20},       {"CC", 0x1},        {"DC", 0x2},
      {"LC", 0x4},        {"SW", 0x8},        {"LO", 0x80},       {"DT", 0x40},
      {"CR", 0x100},      {"FA", 0x1F01FF},   {"FR", 0x120089},   {"FW", 0x120116},
      {"FX", 0x1200A0},   {"KA", 0xF003F},    {"KR", 0x20019},    {"KW", 0x20006},
      {"KX", 0x20019}};
  uint32_t mask = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string_view code = text.substr(i, 2);
    uint32_t bits = kAnyRight;
    for (const auto& [name, value] : kCodes)
      if (code == name) bits = value;
    mask |= bits;
  }
  return mask;
}

// The fields of an entry "(type;flags;rights;object;inherited object;sid...)".
std::array<std::string_view, 6> Fields(std::string_view ace) {
  std::array<std::string_view, 6> fields{};
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t end = ace.find(';');
    fields[i] = ace.substr(0, end);
    if (end == std::string_view::npos) break;
    ace.remove_prefix(end + 1);
  }
  return fields;
}

// The descriptor's owner ("" where it names none).
std::string_view Owner(std::string_view sddl) {
  if (sddl.rfind("O:", 0) != 0) return {};
  std::string_view owner = sddl.substr(2);
  const size_t end = owner.find(':');
  // The next part's letter comes right before its colon.
  return end == std::string_view::npos ? owner : owner.substr(0, end - 1);
}

}  // namespace

bool GrantsOthers(std::string_view sddl, uint32_t rights) {
  const std::string_view owner = Owner(sddl);
  if (!owner.empty() && !Trusted(owner)) return true;
  const size_t dacl = sddl.find("D:");
  if (dacl == std::string_view::npos) return true;  // no DACL: everybody may do everything
  std::string_view rest = sddl.substr(dacl + 2);
  const size_t first = rest.find('(');
  if (rest.substr(0, first).find("NO_ACCESS_CONTROL") != std::string_view::npos) return true;
  if (first == std::string_view::npos) return false;  // an empty DACL: nobody may do anything
  rest.remove_prefix(first);
  // Entries up to the next part ("S:" of a SACL) or the end.
  while (!rest.empty() && rest.front() == '(') {
    const size_t end = rest.find(')');
    if (end == std::string_view::npos) return true;
    const auto [type, flags, mask, object, inherited_object, sid] = Fields(rest.substr(1, end - 1));
    rest.remove_prefix(end + 1);
    (void)flags, (void)object, (void)inherited_object;
    const bool allows = type == "A" || type == "OA" || type == "XA" || type == "ZA";
    if (!allows || !(Rights(mask) & rights)) continue;
    // CREATOR OWNER and OWNER RIGHTS stand for the owner of what they come to.
    if (sid == "CO" || sid == "S-1-3-0" || sid == "CG" || sid == "S-1-3-1" || sid == "OW" ||
        sid == "S-1-3-4")
      continue;
    if (!Trusted(sid)) return true;
  }
  return false;
}

namespace {

// The folder and every missing folder above it, made with `sddl` (none: inherited rights).
os::ErrorCode Create(os::Os& os, const Ansi& folder, const char* sddl, Transaction* changes) {
  if (changes) return changes->CreateFolders(folder, sddl);
  return sddl ? os.files.CreateDirectoriesWithSecurity(folder, sddl)
              : os.files.CreateDirectories(folder);
}

// Sets the folder's rights, the ones it had kept first for the undo where they could be read.
void SetRights(os::Os& os, const Ansi& folder, os::ErrorCode read, const Ansi& rights,
               const char* sddl, Transaction* changes) {
  if (changes && !read) changes->KeepRights(folder, rights);
  os.files.WriteSecurity(folder, sddl);
}

}  // namespace

os::ErrorCode MakeProgramFolder(os::Os& os, const Ansi& folder, bool existing, InstallationLog* log,
                                Transaction* changes) {
  if (existing && os.files.DirectoryExists(folder)) {
    Ansi rights;
    const os::ErrorCode read = os.files.ReadSecurity(folder, rights);
    if (read == os::kErrorSuccess && !GrantsOthers(rights, kChangeRights)) return read;
    if (log) {
      Utf16 text = os.locale.FromAnsi(folder);
      if (read) {
        text += u": its rights cannot be read";
      } else {
        text += u": users who are not administrators may change it (";
        text += os.locale.FromAnsi(rights);
        text += u')';
      }
      text += u"; it gets the rights of a program folder";
      log->Note("Folder rights", text);
    }
    // A folder whose rights cannot be set stays as it was; the installation goes on.
    SetRights(os, folder, read, rights, kProgramFolderRights, changes);
    return os::kErrorSuccess;
  }
  return Create(os, folder, kProgramFolderRights, changes);
}

os::ErrorCode MakeAccountFolder(os::Os& os, const Ansi& folder, bool service, InstallationLog* log,
                                Transaction* changes) {
  const bool existed = os.files.DirectoryExists(folder);
  if (!existed) return Create(os, folder, service ? kAccountFolderRights : nullptr, changes);
  Ansi rights;
  const os::ErrorCode read = os.files.ReadSecurity(folder, rights);
  if (service) {
    if (read == os::kErrorSuccess && !GrantsOthers(rights, kAnyRight)) return read;
    if (log)
      log->Note("Folder rights", os.locale.FromAnsi(folder) +
                                     u": the account folder of the service gets the rights of "
                                     u"SYSTEM and Administrators only");
    SetRights(os, folder, read, rights, kAccountFolderRights, changes);
  } else if (read == os::kErrorSuccess && !GrantsOthers(rights, kAnyRight)) {
    // Left by an installation with the service: the signed-in user's server must read it.
    if (log)
      log->Note("Folder rights", os.locale.FromAnsi(folder) +
                                     u": the account folder gets back the rights of its parent");
    SetRights(os, folder, read, rights, "D:", changes);
  }
  return os::kErrorSuccess;
}

}  // namespace vx::install
