// Language texts of any bytes: the reader returns a translation or raises its line error,
// and never reads outside the input.
#include <cstdint>
#include <span>

#include "base/error.h"
#include "lang/translation_reader.h"
#include "os/fake/fake_os.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vx::os::FakeLocale locale;
  try {
    vx::lang::Translation t = vx::lang::ReadTranslation(std::span(data, size), locale);
    // What the reader promises about a translation it returns.
    for (const auto& [name, texts] : t.sections)
      if (texts.count(0)) __builtin_trap();
    for (const auto& [name, text] : t.constants)
      if (name.empty() || (name[0] >= u'0' && name[0] <= u'9')) __builtin_trap();
  } catch (const vx::Error& e) {
    if (e.message().rfind(u"Loading translations failed.\r\nLine ", 0) != 0) __builtin_trap();
  }
  return 0;
}
