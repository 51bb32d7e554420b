// The real Win32 implementations of the OS services.
#pragma once

#include "os/os.h"

namespace vx::os {

class Win32Locale : public Locale {
 public:
  Ansi ToAnsi(std::u16string_view text) const override;
  Utf16 FromAnsi(std::string_view text) const override;
  Utf16 FromCodePage(unsigned code_page, std::string_view text) const override;
  CompareResult CompareUserDefault(std::string_view a, std::string_view b) const override;
  uint16_t UserDefaultLangId() const override;
  Utf16 LanguageName(uint16_t langid) const override;
  unsigned DefaultAnsiCodePage(uint16_t langid) const override;
  unsigned SystemAnsiCodePage() const override;
};

class Win32Shell : public Shell {
 public:
  Ansi SpecialFolderPath(int csidl) const override;
};

// RCDATA resources of the module the program was started from.
class Win32Resources : public Resources {
 public:
  std::optional<Bytes> FindRcData(std::u16string_view name) const override;
};

struct Win32Os {
  Win32Locale locale;
  Win32Shell shell;
  Win32Resources resources;
  Os os{locale, shell, resources};
};

}  // namespace vx::os
