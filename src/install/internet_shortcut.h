// The Internet shortcut (.url) the installation puts into the program group.
#pragma once

#include "base/text.h"
#include "os/os.h"

namespace vx {

// Writes `url` under the key "URL" of the section "InternetShortcut" of `file_name` through the
// system's profile-string writer (which creates the file, or keeps every other section and key
// of an existing one), then flushes the system's cache of that file. Raises vx::Error
// "Unable to write to FILE" when the value cannot be written.
void WriteInternetShortcut(os::Os& os, const Ansi& file_name, const Ansi& url);

}  // namespace vx
