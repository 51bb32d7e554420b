// Locale services: the system's ANSI code page, string comparison, the user's language.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"

namespace vx::os {

// Results of the linguistic comparison, as CompareStringA reports them.
enum CompareResult : int { kCompareFailed = 0, kLessThan = 1, kEqual = 2, kGreaterThan = 3 };

class Locale {
 public:
  virtual ~Locale() = default;

  // UTF-16 to the system's ANSI code page; a character the code page lacks becomes its
  // default character.
  virtual Ansi ToAnsi(std::u16string_view text) const = 0;
  // The system's ANSI code page to UTF-16.
  virtual Utf16 FromAnsi(std::string_view text) const = 0;
  // 8-bit text in the given code page to UTF-16.
  virtual Utf16 FromCodePage(unsigned code_page, std::string_view text) const = 0;

  // CompareStringA for LOCALE_USER_DEFAULT with no flags and the full length of each text.
  virtual CompareResult CompareUserDefault(std::string_view a, std::string_view b) const = 0;
  // The same with NORM_IGNORECASE: letter case ignored under the user's locale rules.
  virtual CompareResult CompareUserDefaultIgnoreCase(std::string_view a,
                                                     std::string_view b) const = 0;

  // GetUserDefaultLangID.
  virtual uint16_t UserDefaultLangId() const = 0;
  // GetLocaleInfoW(langid, LOCALE_SLANGUAGE); empty when Windows yields nothing.
  virtual Utf16 LanguageName(uint16_t langid) const = 0;
  // LOCALE_IDEFAULTANSICODEPAGE of the language; 0 when it cannot be obtained.
  virtual unsigned DefaultAnsiCodePage(uint16_t langid) const = 0;
  // GetACP.
  virtual unsigned SystemAnsiCodePage() const = 0;
  // IsDBCSLeadByte: whether `byte` opens a double-byte character in the system's ANSI code
  // page (always false in a single-byte code page).
  virtual bool IsLeadByte(unsigned char byte) const = 0;
};

}  // namespace vx::os
