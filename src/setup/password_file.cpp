/*
 * Turns the first line of a file into a password, or into one message that says why there is none.
 * ReadPasswordFile fetches the bytes, and PasswordInFile picks the decoder from the leading ones:
 * DecodeUtf8 behind a UTF-8 mark, the locale otherwise. The reason for a failure passes up through
 * `why` and is wrapped with the file's name. An empty first line counts as a password, not as a
 * failure.
 */
#include "setup/password_file.h"

#include <cstddef>
#include <cstdint>

namespace vx {
namespace {

// Strict UTF-8 to UTF-16: nothing for an invalid sequence (a stray continuation byte, an
// overlong form, a surrogate, a value above U+10FFFF, a sequence cut short).
std::optional<Utf16> DecodeUtf8(const uint8_t* p, size_t size) {
  Utf16 out;
  for (size_t i = 0; i < size;) {
    const uint8_t lead = p[i];
    int length = 0;
    uint32_t cp = 0;
    // The smallest code point that needs this length: C0 80 decodes to 0, which is below 0x80, so
    // the check after the loop refuses it.
    uint32_t least = 0;
    if (lead < 0x80) {
      out.push_back(static_cast<char16_t>(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1Fu, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0Fu, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07u, least = 0x10000;
    } else {
      return std::nullopt;
    }
    // Must come before the loop, which reads up to p[i + length - 1].
    if (size - i < static_cast<size_t>(length)) return std::nullopt;
    for (int k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (p[i + k] & 0x3Fu);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 here, whose upper and lower ten bits give D83D and DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<size_t>(length);
  }
  return out;
}

}  // namespace

std::optional<Utf16> PasswordInFile(const os::Bytes& data, const os::Locale& locale, Utf16& why) {
  const bool utf8 = data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
  // Without this test the ANSI branch would take such a file.
  if (data.size() >= 2 &&
      ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
    why = u"The file is UTF-16 text; save it as ANSI or as UTF-8.";
    return std::nullopt;
  }
  size_t begin = utf8 ? 3 : 0;
  // Only this line is decoded, so invalid UTF-8 further down does not matter.
  size_t end = begin;
  while (end < data.size() && data[end] != '\r' && data[end] != '\n') ++end;
  if (!utf8)
    return locale.FromAnsi(
        std::string_view(reinterpret_cast<const char*>(data.data()) + begin, end - begin));
  std::optional<Utf16> text = DecodeUtf8(data.data() + begin, end - begin);
  if (!text) why = u"The file begins as UTF-8 text but its first line is no valid UTF-8.";
  return text;
}

std::optional<Utf16> ReadPasswordFile(const Ansi& file, const os::FileSystem& files,
                                      const os::Locale& locale, const os::System& system,
                                      Utf16& error) {
  os::Bytes data;
  Utf16 why;
  std::optional<Utf16> password;
  if (const os::ErrorCode code = files.ReadFile(file, data))
    why = locale.FromAnsi(system.ErrorMessage(code));
  else
    password = PasswordInFile(data, locale, why);
  if (!password)
    error = u"Cannot read the password file \"" + locale.FromAnsi(file) + u"\". " + why;
  return password;
}

}  // namespace vx
