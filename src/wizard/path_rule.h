// The rule an installation folder must pass before the wizard lets the user go on.
// Both functions take the folder text already converted to the system's ANSI code page.
#pragma once

#include <string_view>

namespace vx {

// True when the text, trimmed of characters up to code 32 at both ends, has at least five
// characters and at least three backslashes before its last character.
bool IsUncLikePath(std::string_view text);

// True when IsUncLikePath holds, or when the untrimmed text's second and third characters are
// a colon and a backslash (the first character is not examined).
bool IsValidInstallationPath(std::string_view text);

}  // namespace vx
