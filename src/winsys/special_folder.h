// Special folders of the shell, as the suite's programs use them.
#pragma once

#include <string_view>

#include "base/text.h"
#include "os/os.h"

namespace vx {

// Whether `path` ends in a backslash character. A 0x5C byte that is the second byte of a
// double-byte character of the system's ANSI code page is part of that character, not a
// backslash.
bool EndsWithBackslash(std::string_view path, const os::Locale& locale);

// `path` with a backslash appended unless it already ends in one (by the rule above).
Ansi WithTrailingBackslash(Ansi path, const os::Locale& locale);

// The folder part of a file path, up to and including its last backslash (by the same rule);
// empty when there is none.
Ansi FolderOf(std::string_view path, const os::Locale& locale);

// The path of the special folder `csidl` (os::Csidl), ending in a backslash: the shell's path
// with a backslash appended unless it already ends in one. A folder the shell cannot locate
// gives a single backslash.
Ansi GetSpecialFolderPath(const os::Os& os, int csidl);

}  // namespace vx
