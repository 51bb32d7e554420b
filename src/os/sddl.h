// Reading the SDDL text of a security descriptor (owner and DACL), and what it grants.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vx::os::sddl {

// Access rights, as masks.
inline constexpr uint32_t kFileAll = 0x1F01FF;
inline constexpr uint32_t kDelete = 0x10000;
inline constexpr uint32_t kReadControl = 0x20000;
inline constexpr uint32_t kWriteDac = 0x40000;
inline constexpr uint32_t kWriteOwner = 0x80000;
inline constexpr uint32_t kDeleteChild = 0x40;

// One entry of a DACL, "(type;flags;rights;object;inherited object;sid)".
struct Entry {
  std::string_view type;   // "A" allows, "D" denies, ...
  std::string_view flags;  // "OICI", "IO", "ID", ...
  uint32_t rights = 0;     // the mask, generic rights mapped to a file's
  std::string_view sid;
  bool InheritOnly() const { return flags.find("IO") != std::string_view::npos; }
  bool Allows() const { return type == "A" || type == "OA" || type == "XA" || type == "ZA"; }
  bool Denies() const { return type == "D" || type == "OD" || type == "XD"; }
};

struct Parsed {
  std::string_view owner;  // "" where the text names none
  bool has_dacl = false;
  std::string_view dacl_flags;  // "P" (protected), "AI", ...
  std::vector<Entry> entries;
  bool malformed = false;
  bool Protected() const { return dacl_flags.find('P') != std::string_view::npos; }
};

// The access mask of an entry's rights text: hexadecimal ("0x1200a9") or SDDL's two-letter
// codes; GENERIC_* mapped to a file's rights. A code this does not know counts as every right.
uint32_t Rights(std::string_view text);

Parsed Parse(std::string_view sddl);

// Whether the SID is SYSTEM, Administrators or TrustedInstaller, in SDDL's short or long form.
bool IsTrustedSid(std::string_view sid);

// The rights a token with the SIDs `sids` gets on an object with the descriptor `sddl`: as
// Windows' access check does it, entries in order, a denial of a right before any grant of it
// wins; inherit-only entries do not count; the owner always may read and change the DACL; no
// DACL at all grants everything. Text that cannot be read grants everything.
uint32_t Granted(std::string_view sddl, std::initializer_list<std::string_view> sids);

}  // namespace vx::os::sddl
