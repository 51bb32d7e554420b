/*
 * Turns a descriptor's SDDL text into access masks and works out which rights a set of SIDs gets.
 * Granted is the main path: Parse cuts the text into owner, DACL flags and entries, Rights and
 * MapGeneric reduce an entry's rights to a file's mask, and the entries are then weighed in order.
 * The parsed parts are views into the caller's string, which must outlive them. An unclosed entry
 * or a missing DACL yields every right.
 */
#include "os/sddl.h"

#include <array>
#include <utility>

namespace vx::os::sddl {
namespace {

// The fields of an entry's text (without its parentheses).
std::array<std::string_view, 6> Fields(std::string_view ace) {
  // Fields the text lacks stay empty; anything after the sixth is dropped.
  std::array<std::string_view, 6> fields{};
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t end = ace.find(';');
    fields[i] = ace.substr(0, end);
    if (end == std::string_view::npos) break;
    ace.remove_prefix(end + 1);
  }
  return fields;
}

// A file's rights for the generic ones.
uint32_t MapGeneric(uint32_t mask) {
  if (mask & 0x10000000) mask |= kFileAll;  // GENERIC_ALL
  if (mask & 0x80000000) mask |= 0x120089;  // GENERIC_READ
  if (mask & 0x40000000) mask |= 0x120116;  // GENERIC_WRITE
  if (mask & 0x20000000) mask |= 0x1200A0;  // GENERIC_EXECUTE
  // The generic bits go once they are mapped, so GA (0x10000000) comes out as 0x1F01FF, the same
  // as FA.
  return mask & 0x0FFFFFFF;
}

bool Among(std::string_view sid, std::initializer_list<std::string_view> sids) {
  for (std::string_view s : sids)
    if (s == sid) return true;
  return false;
}

}  // namespace

uint32_t Rights(std::string_view text) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
    uint32_t mask = 0;
    for (char c : text.substr(2)) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      // One bad digit turns the whole mask into every right.
      if (digit < 0) return 0xFFFFFFFF;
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
    // Stays so where no code matches, also for the single letter left over in a text of odd
    // length.
    uint32_t bits = 0xFFFFFFFF;
    for (const auto& [name, value] : kCodes)
      if (code == name) bits = value;
    mask |= bits;
  }
  return mask;
}

Parsed Parse(std::string_view sddl) {
  Parsed parsed;
  if (sddl.rfind("O:", 0) == 0) {
    std::string_view owner = sddl.substr(2);
    // In "O:BAG:SYD:" this finds index 3 of "BAG:SYD:", and one less than that leaves "BA".
    const size_t end = owner.find(':');
    // The next part's letter comes right before its colon.
    parsed.owner = end == std::string_view::npos ? owner : owner.substr(0, end - 1);
  }
  const size_t dacl = sddl.find("D:");
  if (dacl == std::string_view::npos) return parsed;
  parsed.has_dacl = true;
  std::string_view rest = sddl.substr(dacl + 2);
  const size_t first = rest.find('(');
  parsed.dacl_flags = rest.substr(0, first);
  // A DACL without entries is still a DACL: Granted then gives only what ownership brings.
  if (first == std::string_view::npos) return parsed;
  rest.remove_prefix(first);
  // Entries up to the next part ("S:" of a SACL) or the end.
  while (!rest.empty() && rest.front() == '(') {
    const size_t end = rest.find(')');
    if (end == std::string_view::npos) {
      parsed.malformed = true;
      return parsed;
    }
    const auto f = Fields(rest.substr(1, end - 1));
    rest.remove_prefix(end + 1);
    parsed.entries.push_back({f[0], f[1], MapGeneric(Rights(f[2])), f[5]});
  }
  return parsed;
}

bool IsTrustedSid(std::string_view sid) {
  static constexpr std::array<std::string_view, 5> kTrusted = {
      "SY", "BA", "S-1-5-18", "S-1-5-32-544",
      // TrustedInstaller, the owner of Windows' own files.
      "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
  for (std::string_view trusted : kTrusted)
    if (sid == trusted) return true;
  return false;
}

uint32_t Granted(std::string_view sddl, std::initializer_list<std::string_view> sids) {
  const Parsed parsed = Parse(sddl);
  if (parsed.malformed || !parsed.has_dacl ||
      parsed.dacl_flags.find("NO_ACCESS_CONTROL") != std::string_view::npos)
    return 0xFFFFFFFF;
  uint32_t granted = 0;
  uint32_t denied = 0;
  // Granted before the entries are read, so a later denial cannot take these two rights away: the
  // loop masks denials with what is granted already.
  if (Among(parsed.owner, sids)) granted |= kReadControl | kWriteDac;
  for (const Entry& entry : parsed.entries) {
    if (entry.InheritOnly() || !Among(entry.sid, sids)) continue;
    // The first entry that names a bit settles it: after (A;;FR;;;BA), a (D;;FA;;;BA) denies only
    // 0x1F01FF & ~0x120089 = 0xD0176, and the read rights stay.
    if (entry.Denies()) denied |= entry.rights & ~granted;
    if (entry.Allows()) granted |= entry.rights & ~denied;
  }
  return granted;
}

}  // namespace vx::os::sddl
