/*
 * Checks the helpers that turn text into lines and back, and the edits that look up a header line
 * and the value below it. Splitting takes CR LF, a lone CR and a lone LF each as one line end, and
 * joining writes CR LF after every line, so a round trip also ends a last line that had no line
 * end. The header tests pass a fake locale, which the matching uses to compare case.
 */
#include "install/line_list.h"

#include <gtest/gtest.h>

#include "os/fake/fake_os.h"

namespace vx::install {
namespace {

TEST(LineList, SplitsAtEveryKindOfLineEnd) {
  const struct {
    std::string_view text;
    // A final line end closes the last line and opens no empty one, so "a\r\n" gives one line. LF
    // followed by CR is no pair: "a\n\r" ends "a" and then an empty line.
    LineList lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc\r\n", {"a", "b", "c"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
      {" x = 1 \t\r\n[H]", {" x = 1 \t", "[H]"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(LineList, JoinsWithCrLfAfterEveryLine) {
  EXPECT_EQ(JoinLines({}), "");
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  // LF-only text comes back with CR LF, other bytes untouched.
  EXPECT_EQ(JoinLines(SplitLines("x=\xE9\n[Y]\n1")), "x=\xE9\r\n[Y]\r\n1\r\n");
}

class HeaderRules : public testing::Test {
 protected:
  os::FakeLocale locale_;
};

TEST_F(HeaderRules, HeadersMatchWholeLinesIgnoringCase) {
  const LineList lines = {"[vexora gui language] ", "x", "[VEXORA GUI LANGUAGE]", "y"};
  // The first line has a trailing blank: no match; the second header matches in other case.
  EXPECT_EQ(FindHeader(locale_, lines, "[Vexora GUI Language]"), 2u);
  // Without its brackets the text is just part of a line, which is no match. Absence needs nullopt
  // because 0 is a valid index.
  EXPECT_EQ(FindHeader(locale_, lines, "Vexora GUI Language"), std::nullopt);
  EXPECT_EQ(FindHeader(locale_, {"[\xC9T\xC9]"}, "[\xE9t\xE9]"), 0u);
}

TEST_F(HeaderRules, SetAndAddTable) {
  const struct {
    const char* what;
    LineList before;
    bool set;  // SetHeaderValue, else AddHeaderIfMissing
    LineList after;
  } cases[] = {
      {"set: missing header appended", {"keep"}, true, {"keep", "[H]", "v"}},
      {"set: value replaced, header keeps its case",
       {"a", "[h]", "old", "b"},
       true,
       {"a", "[h]", "v", "b"}},
      {"set: first of two headers", {"[H]", "1", "[H]", "2"}, true, {"[H]", "v", "[H]", "2"}},
      {"set: header as last line gets its value", {"a", "[H]"}, true, {"a", "[H]", "v"}},
      {"set: trailing blank is another header", {"[H] ", "1"}, true, {"[H] ", "1", "[H]", "v"}},
      {"add: missing header appended", {}, false, {"[H]", "v"}},
      {"add: present header left alone", {"[H]", "old"}, false, {"[H]", "old"}},
      {"add: header as last line left alone", {"[H]"}, false, {"[H]"}},
  };
  // The value is the single line after the header, whatever it holds: in {"a", "[h]", "old", "b"}
  // only index 2 becomes "v".
  for (const auto& c : cases) {
    LineList lines = c.before;
    if (c.set)
      SetHeaderValue(locale_, lines, "[H]", "v");
    else
      AddHeaderIfMissing(locale_, lines, "[H]", "v");
    EXPECT_EQ(lines, c.after) << c.what;
  }
}

}  // namespace
}  // namespace vx::install
