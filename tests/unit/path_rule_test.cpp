/*
 * Checks the rule for installation folders through worked examples, then its backslash-counting
 * part alone. The accepted examples have either a colon and a backslash as second and third
 * characters, or at least three backslashes before the last character.
 */
#include "wizard/path_rule.h"

#include <gtest/gtest.h>

namespace vx {
namespace {

struct PathCase {
  const char* text;
  bool valid;
};

class PathRule : public testing::TestWithParam<PathCase> {};

TEST_P(PathRule, DecidesLikeTheWorkedExamples) {
  EXPECT_EQ(IsValidInstallationPath(GetParam().text), GetParam().valid) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PathRule,
    testing::Values(PathCase{"C:\\Program Files\\Vexora", true}, PathCase{"C:\\", true},
                    PathCase{"C:\\Vexora ", true}, PathCase{"#:\\anything", true},
                    PathCase{"\\\\server\\share", true}, PathCase{"\\\\a\\b", true},
                    PathCase{"a\\b\\c\\d", true}, PathCase{"", false}, PathCase{"C:", false},
                    PathCase{"C:Vexora", false}, PathCase{"D:/Vexora", false},
                    PathCase{"Vexora", false}, PathCase{"\\\\server\\", false},
                    PathCase{"ab\\cd\\ef\\", false}, PathCase{" C:\\Vexora", false},
                    // Trimming: control characters count as blanks on both ends.
                    PathCase{"\t\\\\a\\b\t", true}, PathCase{" \\\\\\ ", false}));

TEST(UncLikePath, CountsOnlyBackslashesBeforeTheLastCharacter) {
  EXPECT_FALSE(IsUncLikePath("\\\\\\\\"));  // four characters: too short
  EXPECT_FALSE(IsUncLikePath("ab\\\\\\"));  // the third backslash is the last character
  EXPECT_TRUE(IsUncLikePath("a\\\\\\b"));
  EXPECT_FALSE(IsUncLikePath("   a\\b\\   "));
}

}  // namespace
}  // namespace vx
