#include "lang/translation_reader.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "os/fake/fake_os.h"
#include "unit/lang_text.h"

namespace vx::lang {
namespace {

using test::LanguageText;

std::string U8(std::u16string_view s) {
  return Utf16ToUtf8(s);
}

Translation Read(std::u16string_view text) {
  os::FakeLocale locale;
  return ReadTranslation(LanguageText(text), locale);
}

Utf16 ReadError(std::u16string_view text) {
  try {
    Read(text);
  } catch (const Error& e) {
    return e.message();
  }
  return u"(no error)";
}

// The text of ID `id` in section `section`, or "(none)".
Utf16 Text(const Translation& t, std::u16string_view section, uint32_t id) {
  const SectionTexts* s = t.FindSection(section);
  if (!s) return u"(no section)";
  auto it = s->find(id);
  return it == s->end() ? u"(none)" : it->second;
}

TEST(DecodeTranslationValue, EscapesAndWhatStaysLiteral) {
  const struct {
    std::u16string written;
    std::u16string decoded;
  } cases[] = {
      {u"a\\\\b", u"a\\b"},                       // backslash, backslash
      {u"\\\\n", u"\\n"},                         // an escaped backslash, then the letter n
      {u"a\\nb", u"a\r\nb"},                      // line break
      {u"a\\tb", u"a\tb"},                        // TAB
      {u"\\65", u"A"},                            // two decimal digits
      {u"\\99", u"c"},                            // any two
      {Utf16(u"\\00x"), Utf16(1, u'\0') + u"x"},  // even 00
      {u"\\32x\\32", u" x "},                     // the only way to a blank at either end
      {u"\\123", u"\f3"},                         // two digits (12), then the third as such
      {u"\\6x", u"\\6x"},                         // one digit only: the backslash stays
      {u"\\5", u"\\5"},                           // a digit at the end
      {u"\\q", u"\\q"},                           // any other character: it stays
      {u"end\\", u"end\\"},                       // a lone backslash at the end
      {u"\\", u"\\"},                             // a lone backslash
      {u"\\\\\\n", u"\\\r\n"},                    // backslash, then a line break
      {u"\\\\65", u"\\65"},                       // an escaped backslash, then digits
      {u"100%", u"100%"},                         // nothing to decode
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecodeTranslationValue(c.written), c.decoded) << U8(c.written);
}

TEST(ReadTranslation, TrimsLinesKeysAndValuesBeforeDecoding) {
  Translation t = Read(
      u"\t [Main] \x01\r\n"
      u"  13  =  Padded  \r\n"
      u"14=ends with a blank\\32   \r\n"
      u"15=\\32starts with one\r\n"
      u"16=a=b = c\r\n"
      u"17=\r\n"
      u"\x1f\x7f 18=kept\x7f\r\n");
  EXPECT_EQ(Text(t, u"Main", 13), u"Padded");
  EXPECT_EQ(Text(t, u"Main", 14), u"ends with a blank ");
  EXPECT_EQ(Text(t, u"Main", 15), u" starts with one");
  EXPECT_EQ(Text(t, u"Main", 16), u"a=b = c");  // split at the first "="
  EXPECT_EQ(Text(t, u"Main", 17), u"");
  EXPECT_EQ(Text(t, u"Main", 18), u"(none)");  // DEL (127) is not trimmed: the key is no number
}

TEST(ReadTranslation, SkipsCommentsEmptyLinesAndLinesWithoutKeys) {
  Translation t = Read(
      u"; a comment=1\r\n"
      u"\r\n"
      u"[Main]\r\n"
      u"   ; 13=indented comment\r\n"
      u"no equals sign\r\n"
      u"=no key\r\n"
      u"  = blank key\r\n"
      u"14=x ; not a comment here\r\n");
  ASSERT_NE(t.FindSection(u"Main"), nullptr);
  EXPECT_EQ(t.FindSection(u"Main")->size(), 1u);
  EXPECT_EQ(Text(t, u"Main", 14), u"x ; not a comment here");
  EXPECT_TRUE(t.header.empty());
}

TEST(ReadTranslation, PropertyIdKeys) {
  Translation t = Read(
      u"[Main]\r\n"
      u"00000049=leading zeros\r\n"
      u"50=plain\r\n"
      u"0=zero\r\n"
      u"00000000=zeros\r\n"
      u"-51=negative\r\n"
      u"abc=letters\r\n"
      u"5x=mixed\r\n"
      u"99999999999=too large\r\n"
      u"+52=signed\r\n"
      u"2147483647=largest\r\n");
  const SectionTexts& s = *t.FindSection(u"Main");
  EXPECT_EQ(Text(t, u"Main", 49), u"leading zeros");
  EXPECT_EQ(Text(t, u"Main", 50), u"plain");
  EXPECT_EQ(Text(t, u"Main", 52), u"signed");
  EXPECT_EQ(Text(t, u"Main", 2147483647u), u"largest");
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(s.count(0), 0u);
  EXPECT_EQ(s.count(51), 0u);

  // Eight digits with leading zeros and the plain number address the same ID.
  EXPECT_EQ(ReadError(u"[Main]\r\n00000049=a\r\n49=b\r\n"),
            u"Loading translations failed.\r\nLine 2: Duplicate property value translation ID "
            u"(49)");
}

TEST(ReadTranslation, SectionsAndBrackets) {
  Translation t = Read(
      u"SourceLANGID=1033\r\n"
      u"Generator=kit\\n1.0\r\n"
      u"[ main ]\r\n"
      u"1=first\r\n"
      u"[Main\r\n"  // no closing bracket: skipped, the lines below stay in [main]
      u"2=second\r\n"
      u"[]\r\n"  // too short: skipped
      u"3=third\r\n"
      u"[$constants]\r\n"  // the constants section, in any case
      u"Yes=&Ja\r\n"
      u"[Other]\r\n"
      u"1=other form\r\n"
      u"[MAIN]\r\n"  // a section named again collects the later lines too
      u"4=fourth\r\n"
      u"[$CONSTANTS]\r\n"
      u"No=&Nein\r\n"
      u"[ ]\r\n"  // a section with an empty name
      u"1=nameless\r\n");
  EXPECT_EQ(Text(t, u"MAIN", 1), u"first");
  EXPECT_EQ(Text(t, u"Main", 2), u"second");
  EXPECT_EQ(Text(t, u"main", 3), u"third");
  EXPECT_EQ(Text(t, u"Main", 4), u"fourth");
  EXPECT_EQ(Text(t, u"oTHER", 1), u"other form");
  EXPECT_EQ(Text(t, u"", 1), u"nameless");
  EXPECT_EQ(t.sections.size(), 3u);
  ASSERT_NE(t.FindConstant(u"yes"), nullptr);
  EXPECT_EQ(*t.FindConstant(u"yes"), u"&Ja");
  EXPECT_EQ(*t.FindConstant(u"NO"), u"&Nein");
  EXPECT_EQ(t.FindConstant(u"Cancel"), nullptr);
  EXPECT_EQ(t.FindSection(u"Missing"), nullptr);
  // Header values are kept as written, without decoding.
  EXPECT_EQ(t.header.at(u"generator"), u"kit\\n1.0");
  EXPECT_EQ(t.header.at(u"SourceLANGID"), u"1033");
}

TEST(ReadTranslation, EntriesBeforeAnySectionAreHeaderValuesOnly) {
  Translation t = Read(u"LANGID=1031\r\n49=not a form entry\r\nYes=not a constant\r\n");
  EXPECT_EQ(t.header.size(), 3u);
  EXPECT_TRUE(t.sections.empty());
  EXPECT_TRUE(t.constants.empty());
  // Header names are not checked.
  EXPECT_NO_THROW(Read(u"not an identifier!=x\r\n[Main]\r\n"));
}

TEST(ReadTranslation, AHeaderNameGivenAgainTakesItsLastValue) {
  Translation t = Read(u"LANGID=1031\r\nGenerator=kit\r\nlangid=1049\r\n");
  ASSERT_EQ(t.header.size(), 2u);
  EXPECT_EQ(t.header.begin()->first, u"Generator");
  EXPECT_EQ(std::next(t.header.begin())->first, u"LANGID");  // as first written
  EXPECT_EQ(t.header.at(u"LANGID"), u"1049");
}

TEST(ReadTranslation, ConstantValuesAreDecoded) {
  Translation t = Read(
      u"[$CONSTANTS]\r\nSSelectServerPath=Select.\\n\\nThe \"Vexora\" folder.\r\n"
      u"_Under_score9=x\r\n");
  EXPECT_EQ(*t.FindConstant(u"SSelectServerPath"), u"Select.\r\n\r\nThe \"Vexora\" folder.");
  EXPECT_EQ(*t.FindConstant(u"_under_SCORE9"), u"x");
}

TEST(ReadTranslation, FailuresNameTheLineCountedFromZero) {
  const struct {
    std::u16string text;
    std::u16string message;
  } cases[] = {
      {u"[$CONSTANTS]\r\n1abc=x\r\n", u"Line 1: Invalid constant name (\"1abc\")"},
      {u"[$CONSTANTS]\r\nSome Name=x\r\n", u"Line 1: Invalid constant name (\"Some Name\")"},
      {u"[$CONSTANTS]\r\nNa-me=x\r\n", u"Line 1: Invalid constant name (\"Na-me\")"},
      {u"[$CONSTANTS]\r\n\u00C4rger=x\r\n", u"Line 1: Invalid constant name (\"\u00C4rger\")"},
      {u"[$CONSTANTS]\r\nYes=a\r\n\r\n; c\r\nYES=b\r\n",
       u"Line 4: Duplicate constant name (\"YES\")"},
      {u"[$CONSTANTS]\r\nYes=a\r\n[Main]\r\n[$constants]\r\nyes=b\r\n",
       u"Line 4: Duplicate constant name (\"yes\")"},
      {u"[Main]\r\n7=x\r\n[Other]\r\n7=y\r\n[main]\r\n0007=z\r\n",
       u"Line 5: Duplicate property value translation ID (7)"},
      // Every kind of line end counts, empty lines too.
      {u"; c\n\n[$CONSTANTS]\rA=1\r\n\n\rbad name=x",
       u"Line 6: Invalid constant name (\"bad name\")"},
      {u"[$CONSTANTS]" + Utf16(12, u'\n') + u"9=x", u"Line 12: Invalid constant name (\"9\")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadError(c.text), u"Loading translations failed.\r\n" + c.message) << U8(c.text);
}

TEST(ReadTranslation, EightBitTextIsDecodedInTheCodePageOfItsHeaderLangId) {
  os::FakeLocale locale;
  auto constant = [&](std::string_view text) {
    Translation t = ReadTranslation(os::Bytes(text.begin(), text.end()), locale);
    const Utf16* c = t.FindConstant(u"X");
    return c ? *c : Utf16(u"(none)");
  };
  // 1049 (Russian): code page 1251.
  EXPECT_EQ(constant("LANGID=1049\r\n[$CONSTANTS]\r\nX=\xC0\xC1\xE0\r\n"), u"\u0410\u0411\u0430");
  // The LANGID line is found ignoring case and blanks, after comments.
  EXPECT_EQ(constant("; x\r\n  langid = 1049 \r\n[$CONSTANTS]\r\nX=\xC0\r\n"), u"\u0410");
  // No LANGID line: 1033 (code page 1252).
  EXPECT_EQ(constant("[$CONSTANTS]\r\nX=\xC0\x80\r\n"), u"\u00C0\u20AC");
  // A LANGID line after the first section is no header line.
  EXPECT_EQ(constant("[$CONSTANTS]\r\nX=\xC0\r\n[Main]\r\nLANGID=1049\r\n"), u"\u00C0");
  // A LANGID that is no number counts as none.
  EXPECT_EQ(constant("LANGID=Russian\r\n[$CONSTANTS]\r\nX=\xC0\r\n"), u"\u00C0");

  // Without locale data for the language, the system's ANSI code page.
  struct NoLocaleData : os::FakeLocale {
    unsigned DefaultAnsiCodePage(uint16_t) const override { return 0; }
    unsigned SystemAnsiCodePage() const override { return 1251; }
  } no_data;
  std::string_view text = "LANGID=1031\r\n[$CONSTANTS]\r\nX=\xC0\r\n";
  Translation t = ReadTranslation(os::Bytes(text.begin(), text.end()), no_data);
  EXPECT_EQ(*t.FindConstant(u"X"), u"\u0410");
}

TEST(ReadTranslation, Utf16TextWithItsByteOrderMark) {
  os::FakeLocale locale;
  os::Bytes data = LanguageText(u"LANGID=1049\r\n[$CONSTANTS]\r\nX=\u4E2D\u0410\r\n");
  data.push_back(0x41);  // an odd last byte is no code unit
  Translation t = ReadTranslation(data, locale);
  EXPECT_EQ(*t.FindConstant(u"X"), u"\u4E2D\u0410");

  // Only FF FE marks UTF-16: FE FF and no mark are read as 8-bit text.
  // Read as UTF-16 after the wrong mark, these bytes would hold the constant X.
  os::Bytes be = LanguageText(u"[$CONSTANTS]\r\nX=y\r\n");
  be[0] = 0xFE;
  be[1] = 0xFF;
  EXPECT_EQ(ReadTranslation(be, locale).FindConstant(u"X"), nullptr);
  EXPECT_TRUE(ReadTranslation(os::Bytes{}, locale).sections.empty());
  EXPECT_TRUE(ReadTranslation(os::Bytes{0xFF, 0xFE}, locale).sections.empty());
}

}  // namespace
}  // namespace vx::lang
