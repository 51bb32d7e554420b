// The ANSI code page in which 8-bit translation data of a language is written.
#pragma once

#include <cstdint>

#include "os/locale.h"

namespace vx::lang {

// The locale's default ANSI code page of `langid`, or the system's ANSI code page when the
// locale data has none.
inline unsigned LanguageCodePage(const os::Locale& locale, uint16_t langid) {
  unsigned cp = locale.DefaultAnsiCodePage(langid);
  return cp != 0 ? cp : locale.SystemAnsiCodePage();
}

}  // namespace vx::lang
