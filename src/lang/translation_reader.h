// The language text reader: parses the text of one "LNG_" resource into a translation.
//
// Format: UTF-16LE text beginning with the byte-order mark FF FE, or else 8-bit text in the
// ANSI code page of the LANGID named in its own header (1033 when it names none). Lines end
// with CR LF, CR or LF. Each line is trimmed of characters with codes up to 32; empty lines and
// lines beginning with ";" are skipped. "[Name]" opens a section: "[$CONSTANTS]" (any case) the
// constants section, any other name a form section. "key=value" lines before the first section
// are header values; in the constants section the key is a constant name; in a form section the
// key is a decimal property ID (keys that are not positive numbers skip their line).
// Values of constants and form entries are decoded: "\\" a backslash, "\n" CR LF, "\t" a TAB,
// a backslash and two decimal digits the character of that code; any other backslash stays.
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "base/text.h"
#include "lang/no_case.h"
#include "os/locale.h"

namespace vx::lang {

// The texts of one form section, by property ID.
using SectionTexts = std::map<uint32_t, Utf16>;

struct Translation {
  // Header values by name, undecoded; names are looked up ignoring case.
  std::map<Utf16, Utf16, NoCaseLess> header;
  // Decoded constant texts by name (ignoring case).
  std::map<Utf16, Utf16, NoCaseLess> constants;
  // Form sections by name (ignoring case).
  std::map<Utf16, SectionTexts, NoCaseLess> sections;

  // Nothing when the translation has no such section / constant.
  const SectionTexts* FindSection(std::u16string_view name) const;
  const Utf16* FindConstant(std::u16string_view name) const;
};

// Parses a language text. A malformed line (an invalid or repeated constant name, a repeated
// ID within one section) raises a vx::Error "Loading translations failed.\r\nLine N: ..." with
// the line counted from 0; nothing is returned then.
Translation ReadTranslation(std::span<const uint8_t> data, const os::Locale& locale);

// Decodes the escapes of a value (exposed for tests).
Utf16 DecodeTranslationValue(std::u16string_view value);

}  // namespace vx::lang
