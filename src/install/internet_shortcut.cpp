/*
 * Stores an Internet shortcut's address through the profile-string service; a failed write throws
 * before the flush.
 */
#include "install/internet_shortcut.h"

#include "base/error.h"

namespace vx {

void WriteInternetShortcut(os::Os& os, const Ansi& file_name, const Ansi& url) {
  if (os.profile.WriteString("InternetShortcut", "URL", url, file_name))
    throw Error(u"Unable to write to " + os.locale.FromAnsi(file_name));
  os.profile.Flush(file_name);
}

}  // namespace vx
