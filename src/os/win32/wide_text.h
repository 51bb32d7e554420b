// Text at the Win32 boundary: the program's UTF-16 text as the system's wchar_t, and the
// conversions between UTF-16 and a code page (the system's ANSI code page unless named). Every
// Win32 file converts through these, so each direction is written once.
#pragma once

#include <windows.h>

#include <limits>
#include <string_view>

#include "base/text.h"

namespace vx::os {

// The text as the system's wide characters. Zero-ended when given a whole Utf16 (its data
// is); a view of part of a text is not, so pass its length along with it.
inline const wchar_t* W(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

// A zero-ended wide text from the system; empty for none.
inline Utf16 FromWide(const wchar_t* text) {
  return text ? Utf16(reinterpret_cast<const char16_t*>(text)) : Utf16();
}

// A length as the system takes it (int): longer texts are cut there.
inline int ClampedLength(size_t n) {
  return n > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                  : static_cast<int>(n);
}

// Bytes of code page `code_page` as UTF-16; empty when they cannot be converted.
Utf16 AnsiToUtf16(std::string_view text, UINT code_page = CP_ACP);
// UTF-16 as bytes of the system's ANSI code page (characters it lacks become its default
// character); empty when the text cannot be converted.
Ansi Utf16ToAnsi(std::u16string_view text);

}  // namespace vx::os
