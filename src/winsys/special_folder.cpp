/*
 * Splits and completes folder paths byte by byte, stepping over double-byte characters so that a
 * trail byte of 0x5C is not taken for a separator.
 */
#include "winsys/special_folder.h"

namespace vx {

bool EndsWithBackslash(std::string_view path, const os::Locale& locale) {
  // Whether a byte is a trail byte depends on everything before it, so the walk starts at the
  // front.
  bool last_is_backslash = false;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    // A lead byte at the very end has no partner and counts as a single byte.
    if (locale.IsLeadByte(byte) && i + 1 < path.size()) {
      ++i;
      last_is_backslash = false;
    } else {
      last_is_backslash = byte == '\\';
    }
  }
  return last_is_backslash;
}

Ansi FolderOf(std::string_view path, const os::Locale& locale) {
  size_t end = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto byte = static_cast<unsigned char>(path[i]);
    if (locale.IsLeadByte(byte) && i + 1 < path.size())
      ++i;
    else if (byte == '\\')
      end = i + 1;
  }
  return Ansi(path.substr(0, end));
}

Ansi WithTrailingBackslash(Ansi path, const os::Locale& locale) {
  // An empty path also gets one.
  if (!EndsWithBackslash(path, locale)) path += '\\';
  return path;
}

Ansi GetSpecialFolderPath(const os::Os& os, int csidl) {
  return WithTrailingBackslash(os.shell.SpecialFolderPath(csidl), os.locale);
}

}  // namespace vx
