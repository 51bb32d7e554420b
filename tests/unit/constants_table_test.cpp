/*
 * Runs ReadConstants over byte streams built in memory and checks the table it returns or the
 * message of the Error it throws. Streams of version 2 come from test::ConstantsTable or are
 * spelled out; those of versions 0 and 1 are written with ByteWriter, since their layout has no
 * flag byte and holds 8-bit text. The refusal tests go through ErrorOf, which turns the exception
 * into text, so a byte offset in a message can be compared exactly.
 */
#include "lang/constants_table.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "os/fake/fake_os.h"
#include "unit/lang_text.h"

namespace vx::lang {
namespace {

using test::ByteWriter;

// A read that succeeds gives "(no error)", so a comparison with an expected message fails readably
// instead of passing.
Utf16 ErrorOf(const os::Bytes& data, uint16_t langid = 1033) {
  os::FakeLocale locale;
  try {
    ReadConstants(data, locale, langid);
  } catch (const Error& e) {
    return e.message();
  }
  return u"(no error)";
}

TEST(ReadConstants, VersionTwoSortedByNameIgnoringCase) {
  os::FakeLocale locale;
  for (uint8_t flag : {0, 1}) {
    os::Bytes data = test::ConstantsTable({{"mtWarning", u"Warning"},
                                           {"Yes", u"&Yes"},
                                           {"SCorrectPath", u"Two\r\nlines \u00E9\u4E2D"},
                                           {"Abort", u""},
                                           {"mtConfirmation", u"Confirm"}},
                                          flag);
    ConstantsTable t = ReadConstants(data, locale, 1033);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].name, "Abort");
    EXPECT_EQ(t[1].name, "mtConfirmation");
    EXPECT_EQ(t[2].name, "mtWarning");
    EXPECT_EQ(t[3].name, "SCorrectPath");
    EXPECT_EQ(t[4].name, "Yes");
    EXPECT_EQ(t[0].text, u"");
    EXPECT_EQ(t[3].text, u"Two\r\nlines \u00E9\u4E2D");
  }
}

// The order follows from comparing in upper case: 'Z' is 0x5A and '_' is 0x5F, so AZ comes before
// A_B. Folding to lower case would put A_B first, as 'b' and 'z' lie above 0x5F. "az" equals "AZ"
// and is dropped, which leaves three entries.
TEST(ReadConstants, UnderscoreSortsAfterTheLettersAndARepeatedNameKeepsItsFirstText) {
  os::FakeLocale locale;
  ConstantsTable t =
      ReadConstants(test::ConstantsTable({{"A_B", u"1"}, {"AZ", u"2"}, {"az", u"3"}, {"Ab", u"4"}}),
                    locale, 1033);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].name, "Ab");
  EXPECT_EQ(t[1].name, "AZ");
  EXPECT_EQ(t[1].text, u"2");
  EXPECT_EQ(t[2].name, "A_B");
}

TEST(ReadConstants, OlderVersionsHoldEightBitTextInTheLoadingLanguagesCodePage) {
  os::FakeLocale locale;
  for (uint8_t version : {0, 1}) {
    ByteWriter w;
    w.U8(version).U32(2).Name("B").Name("\xC0\x80").Name("A").Name("plain");  // no flag byte
    ConstantsTable western = ReadConstants(w.bytes, locale, 1033);
    ASSERT_EQ(western.size(), 2u);
    EXPECT_EQ(western[0].text, u"plain");
    EXPECT_EQ(western[1].text, u"\u00C0\u20AC");
    // The same bytes under another langid: 0xC0 was U+00C0 for 1033 and is U+0410 here. Index 1 is
    // "B", written first but sorted second.
    ConstantsTable cyrillic = ReadConstants(w.bytes, locale, 1049);
    EXPECT_EQ(cyrillic[1].text, u"\u0410\u20AC");
  }
}

TEST(ReadConstants, RefusesNewerVersions) {
  EXPECT_EQ(ErrorOf({3, 1, 0, 0, 0, 0}), u"Stream version (3) is greater than the current one (2)");
  // A lone version byte suffices for this message, so the version is judged before the rest of the
  // header is read.
  EXPECT_EQ(ErrorOf({255}), u"Stream version (255) is greater than the current one (2)");
}

TEST(ReadConstants, EveryTruncationIsAnErrorNeverAnOverread) {
  const os::Bytes v2 = test::ConstantsTable({{"Yes", u"&Yes"}, {"No", u"&No"}});
  ByteWriter v1;
  v1.U8(1).U32(1).Name("Yes").Name("&Yes");
  for (const os::Bytes& full : {v2, v1.bytes}) {
    for (size_t n = 0; n < full.size(); ++n) {
      os::Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(ErrorOf(cut).rfind(u"Constants data truncated: ", 0), 0u) << n;
    }
  }
  EXPECT_EQ(ErrorOf({}), u"Constants data truncated: version needs 1 bytes at byte 0, 0 left");
  // A count far beyond the data.
  EXPECT_EQ(ErrorOf({2, 1, 0xFF, 0xFF, 0xFF, 0xFF}),
            u"Constants data truncated: name length needs 2 bytes at byte 6, 0 left");
  // A text length beyond the data (UTF-16 units count double).
  ByteWriter w;
  // The header takes 6 bytes, the name 2 + 1 and the text length 2, so the text starts at byte 11;
  // 3 units need 6 bytes and 2 + 2 + 1 are left.
  w.U8(2).U8(1).U32(1).Name("X").U16(3).U16(u'a').U16(u'b').U8(u'c');
  EXPECT_EQ(ErrorOf(w.bytes), u"Constants data truncated: text needs 6 bytes at byte 11, 5 left");
}

TEST(ReadConstants, EmptyTable) {
  os::FakeLocale locale;
  EXPECT_TRUE(ReadConstants(os::Bytes{2, 1, 0, 0, 0, 0}, locale, 1033).empty());
}

}  // namespace
}  // namespace vx::lang
