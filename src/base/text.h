// Text types used throughout the program.
//
// The controls and the language catalogue hold UTF-16 text (Utf16). Everything handed to
// files, the registry, the shell and the command line is 8-bit text in the system's ANSI
// code page (Ansi). The conversion between the two happens at one place: os::Locale.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vx {

using Utf16 = std::u16string;
using Ansi = std::string;

// The pieces one after the other.
std::string Concat(std::initializer_list<std::string_view> pieces);

// Widens 7-bit ASCII text; for literals and identifiers only (not for user text).
Utf16 AsciiToUtf16(std::string_view ascii);

// Narrows text that is known to be 7-bit ASCII; other code units become '?'.
std::string Utf16ToAscii(std::u16string_view text);

// UTF-16 to UTF-8, for error texts (what()) and test output.
std::string Utf16ToUtf8(std::u16string_view text);

// `value` in decimal, or in hexadecimal with the digits A to F in upper case, with zeros in
// front to `width` digits.
std::string DecimalDigits(uint64_t value, int width = 1);
std::string HexDigits(uint64_t value, int width = 1);

// Compares two texts with the letters A to Z ignoring case and every other character exact.
bool SameTextAscii(std::string_view a, std::string_view b);
bool SameTextAscii(std::u16string_view a, std::u16string_view b);

}  // namespace vx
