/*
 * Answers locale, shell folder and resource queries from fixed tables and from maps a test can
 * change. Text conversion goes through one Windows-1252 table in both directions, with a separate
 * rule for Cyrillic bytes. Comparisons work on the bytes themselves, and the case-blind one folds
 * both texts and hands them to the exact one. Resource names are upper-cased on every access, so
 * adding, finding and removing agree on the key.
 */
#include "os/fake/fake_os.h"

#include <algorithm>

namespace vx::os {
namespace {

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned ones.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t Cp1252ToUnicode(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) {
    char16_t c = kCp1252High[b - 0x80];
    // An unassigned byte keeps its own value, so 0x81 becomes U+0081 rather than a terminator.
    return c ? c : static_cast<char16_t>(b);
  }
  return b;
}

char16_t Cp1251ToUnicode(unsigned char b) {
  // The 64 letters from U+0410 to U+044F follow the byte order, so 0xE0 gives U+0430. The two
  // letters below lie outside that run and need their own cases.
  if (b >= 0xC0) return static_cast<char16_t>(0x0410 + (b - 0xC0));
  if (b == 0xA8) return 0x0401;
  if (b == 0xB8) return 0x0451;
  if (b >= 0x80) return Cp1252ToUnicode(b);  // rarely used punctuation: close enough
  return b;
}

Utf16 Upper(std::u16string_view s) {
  Utf16 out(s);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

}  // namespace

FakeLocale::FakeLocale() {
  const std::pair<uint16_t, const char*> names[] = {
      {1033, "English (United States)"},   {1026, "Bulgarian (Bulgaria)"},
      {2052, "Chinese (Simplified, PRC)"}, {1028, "Chinese (Traditional, Taiwan)"},
      {1029, "Czech (Czech Republic)"},    {1036, "French (France)"},
      {1031, "German (Germany)"},          {1038, "Hungarian (Hungary)"},
      {1040, "Italian (Italy)"},           {1041, "Japanese (Japan)"},
      {1044, "Norwegian Bokmal (Norway)"}, {1046, "Portuguese (Brazil)"},
      {2070, "Portuguese (Portugal)"},     {1049, "Russian (Russia)"},
      {1051, "Slovak (Slovakia)"},         {1034, "Spanish (Spain, Traditional Sort)"},
      {1053, "Swedish (Sweden)"},          {1058, "Ukrainian (Ukraine)"}};
  for (const auto& [id, name] : names) language_names[id] = AsciiToUtf16(name);
}

Ansi FakeLocale::ToAnsi(std::u16string_view text) const {
  Ansi out;
  out.reserve(text.size());
  for (char16_t c : text) {
    // In these ranges the byte equals the code point, so no table is needed.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const auto* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
    if (c != 0 && hit != std::end(kCp1252High))
      out.push_back(static_cast<char>(0x80 + (hit - std::begin(kCp1252High))));
    else
      out.push_back('?');
  }
  return out;
}

Utf16 FakeLocale::FromAnsi(std::string_view text) const {
  return FromCodePage(1252, text);
}

// One byte gives one UTF-16 unit, so the length is kept. Only 1251 is told apart; other page
// numbers are read as Windows-1252.
Utf16 FakeLocale::FromCodePage(unsigned code_page, std::string_view text) const {
  Utf16 out;
  out.reserve(text.size());
  for (char ch : text) {
    auto b = static_cast<unsigned char>(ch);
    out.push_back(code_page == 1251 ? Cp1251ToUnicode(b) : Cp1252ToUnicode(b));
  }
  return out;
}

CompareResult FakeLocale::CompareUserDefault(std::string_view a, std::string_view b) const {
  // Orders by unsigned byte value, not by language rules: "B" sorts before "a", and a prefix
  // before the longer text.
  int c = a.compare(b);
  return c < 0 ? kLessThan : c == 0 ? kEqual : kGreaterThan;
}

CompareResult FakeLocale::CompareUserDefaultIgnoreCase(std::string_view a,
                                                       std::string_view b) const {
  auto fold = [](std::string_view s) {
    std::string out(s);
    for (char& ch : out) {
      const auto c = static_cast<unsigned char>(ch);
      // Upper and lower case lie 0x20 apart, so 0xC9 becomes 0xE9. 0xD7 is the multiplication
      // sign, and folding it would make it equal to the division sign 0xF7.
      if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        ch = static_cast<char>(c + 0x20);
    }
    return out;
  };
  return CompareUserDefault(fold(a), fold(b));
}

bool FakeLocale::IsLeadByte(unsigned char byte) const {
  switch (ansi_code_page) {
    case 932:  // Shift JIS
      // The gap from 0xA0 to 0xDF holds the single-byte katakana, which must not swallow the byte
      // after them.
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:  // GBK
    case 949:  // Unified Hangul
    case 950:  // Big5
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return false;
  }
}

Utf16 FakeLocale::LanguageName(uint16_t langid) const {
  auto it = language_names.find(langid);
  return it == language_names.end() ? Utf16() : it->second;
}

unsigned FakeLocale::DefaultAnsiCodePage(uint16_t langid) const {
  // The low ten bits hold the language and the rest the country: 1049 is 0x419, which leaves 0x19.
  switch (langid & 0x3FF) {  // primary language
    case 0x02:               // Bulgarian
    case 0x19:               // Russian
    case 0x22:               // Ukrainian
      return 1251;
    case 0x05:  // Czech
    case 0x0E:  // Hungarian
    case 0x1B:  // Slovak
      return 1250;
    case 0x11:  // Japanese
      return 932;
    case 0x04:  // Chinese
      // Here the country matters, as it decides the script: 2052 gives 936, 1028 gives 950.
      return langid == 2052 ? 936 : 950;
    default:
      return 1252;
  }
}

Ansi FakeShell::SpecialFolderPath(int csidl) const {
  auto it = folders.find(csidl);
  return it == folders.end() ? Ansi() : it->second;
}

// Both lookups read `folders`, so a test sets a folder once for the two of them. An unknown id
// gives an empty path.
Ansi FakeShell::ShellFolderPath(int csidl) const {
  return SpecialFolderPath(csidl);
}

// Returns a copy, and nothing for an unknown name, which keeps a missing resource distinct from an
// empty one.
std::optional<Bytes> FakeResources::FindRcData(std::u16string_view name) const {
  auto it = rcdata_.find(Upper(name));
  if (it == rcdata_.end()) return std::nullopt;
  return it->second;
}

void FakeResources::Add(std::u16string_view name, Bytes data) {
  rcdata_[Upper(name)] = std::move(data);
}

void FakeResources::Remove(std::u16string_view name) {
  rcdata_.erase(Upper(name));
}

}  // namespace vx::os
