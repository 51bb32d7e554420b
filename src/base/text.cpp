/*
 * Converts text between ASCII, UTF-16 and UTF-8, joins pieces, compares without regard to ASCII
 * case and formats numbers. The functions share no state and report no errors: what does not fit
 * is replaced or passed through. The two comparisons share one template, and both number formats
 * share one digit loop.
 */
#include "base/text.h"

namespace vx {

Utf16 AsciiToUtf16(std::string_view ascii) {
  Utf16 out;
  out.reserve(ascii.size());
  // Going through unsigned char keeps a byte such as 0xE9 at U+00E9; a signed char would widen to
  // U+FFE9.
  for (unsigned char c : ascii) out.push_back(static_cast<char16_t>(c));
  return out;
}

std::string Concat(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text += piece;
  return text;
}

std::string Utf16ToAscii(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works per code unit, so a surrogate pair gives two question marks.
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // Only a high surrogate followed by a low one is joined: D83D DE00 gives U+1F600. An unpaired
    // one stays as it is and takes the three-byte branch below.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

namespace {
template <typename Ch>
Ch FoldAscii(Ch c) {
  // Letters outside a to z pass unchanged, so accented letters must match exactly.
  return (c >= 'a' && c <= 'z') ? static_cast<Ch>(c - 'a' + 'A') : c;
}
template <typename View>
bool SameText(View a, View b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}
}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
  return SameText(a, b);
}
bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
  return SameText(a, b);
}

namespace {

std::string Digits(uint64_t value, unsigned base, int width) {
  std::string digits;
  // The loop body runs before the test so that zero still gives one digit.
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
    value /= base;
  } while (value != 0);
  // Pads but never cuts: 10 in base 16 with width 4 gives "000A", while a longer number keeps all
  // its digits.
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
  return digits;
}

}  // namespace

std::string DecimalDigits(uint64_t value, int width) {
  return Digits(value, 10, width);
}

std::string HexDigits(uint64_t value, int width) {
  return Digits(value, 16, width);
}

}  // namespace vx
