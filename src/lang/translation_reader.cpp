/*
 * Decodes the bytes of a language text to UTF-16 and fills a Translation from it line by line.
 * ReadTranslation takes text with the mark FF FE as it is; other text goes through Parse twice,
 * first widened byte by byte in HeaderLangId to find the LANGID, then converted with that
 * language's code page. Parse keeps the current section from line to line, so what an entry means
 * depends on the section line before it.
 */
#include "lang/translation_reader.h"

#include <optional>
#include <string>

#include "base/error.h"
#include "lang/code_page.h"

namespace vx::lang {
namespace {

constexpr uint16_t kNoHeaderLangId = 1033;

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && s.front() <= 32) s.remove_prefix(1);
  while (!s.empty() && s.back() <= 32) s.remove_suffix(1);
  return s;
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
bool IsLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsIdentifier(std::u16string_view s) {
  if (s.empty() || !(IsLetter(s[0]) || s[0] == u'_')) return false;
  for (char16_t c : s)
    if (!(IsLetter(c) || IsDigit(c) || c == u'_')) return false;
  return true;
}

// A decimal integer with an optional sign that fits a 32-bit signed integer; nothing otherwise.
std::optional<int64_t> ParseDecimal(std::u16string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == u'+' || s[0] == u'-')) {
    negative = s[0] == u'-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  int64_t value = 0;
  for (char16_t c : s) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - u'0');
    // Checked after each digit, so no number of digits can overflow the 64 bits. The limit is one
    // above the largest positive value because -2147483648 is allowed; the check after the sign
    // then refuses +2147483648.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return value;
}

// Calls `line(number, text)` for every line; CR LF, CR and LF each end a line, and a final
// line break opens no further line.
template <typename F>
void ForEachLine(std::u16string_view text, F&& line) {
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    if (!line(number, text.substr(start, end - start))) return;
    ++number;
    // CR LF is stepped over as one break: for "a\r\nb" end goes from 1 to 2 and the next line
    // starts at 3. Otherwise the LF would count as an empty line and shift the numbers in the
    // errors.
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
      ++end;
    start = end + 1;
  }
}

[[noreturn]] void LineError(int line, const Utf16& message) {
  throw Error(u"Loading translations failed.\r\nLine " + AsciiToUtf16(std::to_string(line)) +
              u": " + message);
}

// Parses `text` into `out`. With `header_only` the parsing stops at the first section.
void Parse(std::u16string_view text, Translation& out, bool header_only) {
  enum class Where { Header, Constants, Form };
  Where where = Where::Header;
  // Points into out.sections. A std::map does not move its elements, so the pointer stays good
  // while sections are added. It is set wherever `where` becomes Form, the one state that uses it.
  SectionTexts* section = nullptr;

  ForEachLine(text, [&](int number, std::u16string_view raw) {
    std::u16string_view line = Trim(raw);
    if (line.empty() || line[0] == u';') return true;

    if (line[0] == u'[') {
      // A line such as "[]" or "[Name" leaves the current section as it was, so the entries after
      // it still go there.
      if (line.size() < 3 || line.back() != u']') return true;
      if (header_only) return false;
      std::u16string_view name = Trim(line.substr(1, line.size() - 2));
      if (CompareNoCase(name, std::u16string_view(u"$CONSTANTS")) == 0) {
        where = Where::Constants;
      } else {
        where = Where::Form;
        // emplace gives the section already there when the name came before, so two blocks of one
        // form are joined and an ID repeated across them counts as a duplicate.
        section = &out.sections.emplace(name, SectionTexts()).first->second;
      }
      return true;
    }

    // The first "=" divides the line: "a=b=c" has the key "a" and the value "b=c".
    size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos) return true;
    std::u16string_view key = Trim(line.substr(0, eq));
    std::u16string_view value = Trim(line.substr(eq + 1));
    if (key.empty()) return true;

    switch (where) {
      case Where::Header: {
        auto [it, added] = out.header.emplace(key, value);
        if (!added) it->second = value;  // the last value of a name counts
        break;
      }
      case Where::Constants: {
        if (!IsIdentifier(key))
          LineError(number, u"Invalid constant name (\"" + Utf16(key) + u"\")");
        auto [it, added] = out.constants.emplace(Utf16(key), DecodeTranslationValue(value));
        if (!added) LineError(number, u"Duplicate constant name (\"" + Utf16(key) + u"\")");
        break;
      }
      case Where::Form: {
        std::optional<int64_t> id = ParseDecimal(key);
        // Keys such as "abc", "0", "-5" or "2147483648" skip their line without an error.
        if (!id || *id <= 0) break;
        auto [it, added] =
            section->emplace(static_cast<uint32_t>(*id), DecodeTranslationValue(value));
        if (!added)
          LineError(number, u"Duplicate property value translation ID (" +
                                AsciiToUtf16(std::to_string(*id)) + u")");
        break;
      }
    }
    return true;
  });
}

// The LANGID an 8-bit text names in its header; every byte stands for itself while looking.
uint16_t HeaderLangId(std::span<const uint8_t> data) {
  Utf16 widened(data.begin(), data.end());
  Translation header;
  Parse(widened, header, /*header_only=*/true);
  auto it = header.header.find(std::u16string_view(u"LANGID"));
  if (it == header.header.end()) return kNoHeaderLangId;
  std::optional<int64_t> id = ParseDecimal(it->second);
  // A number that does not fit 16 bits is treated like a missing LANGID.
  if (!id || *id < 0 || *id > 0xFFFF) return kNoHeaderLangId;
  return static_cast<uint16_t>(*id);
}

}  // namespace

const SectionTexts* Translation::FindSection(std::u16string_view name) const {
  auto it = sections.find(name);
  return it == sections.end() ? nullptr : &it->second;
}

const Utf16* Translation::FindConstant(std::u16string_view name) const {
  auto it = constants.find(name);
  return it == constants.end() ? nullptr : &it->second;
}

Utf16 DecodeTranslationValue(std::u16string_view value) {
  Utf16 out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char16_t c = value[i];
    // A backslash that ends the value has nothing to escape and is kept.
    if (c != u'\\' || i + 1 >= value.size()) {
      out.push_back(c);
      continue;
    }
    char16_t next = value[i + 1];
    if (next == u'\\') {
      out.push_back(u'\\');
      ++i;
    } else if (next == u'n') {
      out += u"\r\n";
      ++i;
    } else if (next == u't') {
      out.push_back(u'\t');
      ++i;
    } else if (IsDigit(next) && i + 2 < value.size() && IsDigit(value[i + 2])) {
      // Exactly two digits are taken: "\65" gives "A", and "\100" gives the character of code 10
      // followed by "0". With one digit alone the last branch keeps the backslash.
      out.push_back(static_cast<char16_t>((next - u'0') * 10 + (value[i + 2] - u'0')));
      i += 2;
    } else {
      out.push_back(c);  // the backslash stays; the next character is read normally
    }
  }
  return out;
}

Translation ReadTranslation(std::span<const uint8_t> data, const os::Locale& locale) {
  Utf16 text;
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
    const size_t units = (data.size() - 2) / 2;  // an odd last byte is no code unit
    text.resize(units);
    for (size_t i = 0; i < units; ++i)
      text[i] = static_cast<char16_t>(data[2 + 2 * i] | (data[3 + 2 * i] << 8));
  } else {
    unsigned cp = LanguageCodePage(locale, HeaderLangId(data));
    text = locale.FromCodePage(
        cp, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  Translation out;
  Parse(text, out, /*header_only=*/false);
  return out;
}

}  // namespace vx::lang
