// Constants tables of any bytes: the reader returns a sorted table or raises an error, and
// never reads outside the input.
#include <cstdint>
#include <span>

#include "base/error.h"
#include "lang/constants_table.h"
#include "lang/no_case.h"
#include "os/fake/fake_os.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vx::os::FakeLocale locale;
  // The first byte picks the loading language, so that the 8-bit versions meet several code
  // pages.
  const uint16_t langid = size > 0 && (data[0] & 0x80) ? 1049 : 1033;
  try {
    vx::lang::ConstantsTable table = vx::lang::ReadConstants(std::span(data, size), locale, langid);
    for (size_t i = 1; i < table.size(); ++i)
      if (vx::lang::CompareNoCase<char>(table[i - 1].name, table[i].name) >= 0) __builtin_trap();
  } catch (const vx::Error&) {
  }
  return 0;
}
