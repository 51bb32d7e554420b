/*
 * Checks DecimalDigits and HexDigits on one table of values, with zeros added in front where the
 * digits are too few.
 */
#include "base/text.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

TEST(Text, DigitsArePaddedToTheWidthAndNeverCut) {
  struct Case {
    uint64_t value;
    // A minimum, not a limit: 2026 at width 2 stays 2026.
    int width;
    const char* decimal;
    const char* hex;
  };
  const Case cases[] = {
      {0, 1, "0", "0"},
      {7, 3, "007", "007"},
      {2026, 4, "2026", "07EA"},
      {2026, 2, "2026", "7EA"},
      {0x80070005, 8, "2147942405", "80070005"},
      {0xFFFFFFFFFFFFFFFF, 1, "18446744073709551615", "FFFFFFFFFFFFFFFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecimalDigits(c.value, c.width), c.decimal) << c.value;
    EXPECT_EQ(HexDigits(c.value, c.width), c.hex) << c.value;
  }
}

}  // namespace
}  // namespace vx
