// -passwordFile FILE: the administration account's password kept in a file, so that it is on
// no command line (which other programs of the session, command-line auditing and deployment
// tools' own logs record).
#pragma once

#include <optional>

#include "base/text.h"
#include "os/file_system.h"
#include "os/locale.h"
#include "os/system.h"

namespace vx {

// The password a password file holds: its first line, up to the first CR or LF (or the file's
// end), without the line end. The text is ANSI (the system's code page), or UTF-8 where the file
// begins with UTF-8's byte-order mark. Nothing, with `why` set, for text in neither: UTF-8 that
// is not valid after its mark, or a file that begins with UTF-16's byte-order mark.
std::optional<Utf16> PasswordInFile(const os::Bytes& data, const os::Locale& locale, Utf16& why);

// Reads the file `file` names (relative to the working folder) and returns the password in it.
// The file is only read. Nothing, with `error` set to the program's message, where the file
// cannot be read or holds no text PasswordInFile takes.
std::optional<Utf16> ReadPasswordFile(const Ansi& file, const os::FileSystem& files,
                                      const os::Locale& locale, const os::System& system,
                                      Utf16& error);

}  // namespace vx
