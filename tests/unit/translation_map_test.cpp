/*
 * Checks how ReadTranslationMap turns a byte string into a tree of MapRecord values, and how it
 * rejects malformed input. Record writes one component in the binary form, with Leaf and SampleMap
 * building on it, so the tests state their input as names and numbers. Valid maps are compared
 * field by field. Broken ones go through ErrorOf, which turns the thrown Error into text so that
 * exact messages and byte offsets can be compared.
 */
#include "lang/translation_map.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "unit/lang_text.h"

namespace vx::lang {
namespace {

using test::ByteWriter;

struct Prop {
  uint32_t id;
  const char* path;
};

// One component record; `children` are whole records already written.
ByteWriter& Record(ByteWriter& w, const char* name, std::vector<Prop> props,
                   std::vector<os::Bytes> children = {}) {
  w.Name(name);
  // An empty list is the single flag byte 0 with no count after it; otherwise flag 1 is followed
  // by a 32-bit count and the entries.
  if (props.empty()) {
    w.U8(0);
  } else {
    w.U8(1).U32(static_cast<uint32_t>(props.size()));
    for (const Prop& p : props) w.U32(p.id).Name(p.path);
  }
  if (children.empty()) {
    w.U8(0);
  } else {
    w.U8(1).U32(static_cast<uint32_t>(children.size()));
    // Children go in without a length or separator, so the reader finds where one ends only by
    // parsing it.
    for (const os::Bytes& c : children) w.Raw(c);
  }
  return w;
}

os::Bytes Leaf(const char* name, std::vector<Prop> props) {
  ByteWriter w;
  return Record(w, name, std::move(props)).bytes;
}

os::Bytes SampleMap() {
  ByteWriter w;
  Record(w, "Main", {{1, "Caption"}},
         {Leaf("cbInstallServer", {{18, "Hint"}, {19, "Caption"}}), Leaf("Image1", {}),
          Leaf("Information", {{61, "Lines"}, {70, "Font.Name"}, {71, "Items[0]"}})});
  return w.bytes;
}

// Only Error is caught; another exception type, such as a failed allocation, escapes and fails the
// test. Accepted input yields a text that matches no expected message.
Utf16 ErrorOf(const os::Bytes& data) {
  try {
    ReadTranslationMap(data);
  } catch (const Error& e) {
    return e.message();
  }
  return u"(no error)";
}

TEST(ReadTranslationMap, ReadsTheRecordTreeWithPropertiesSortedByPath) {
  MapRecord root = ReadTranslationMap(SampleMap());
  EXPECT_EQ(root.name, "Main");
  ASSERT_EQ(root.properties.size(), 1u);
  EXPECT_EQ(root.properties[0].id, 1u);
  ASSERT_EQ(root.children.size(), 3u);

  const MapRecord& box = root.children[0];
  EXPECT_EQ(box.name, "cbInstallServer");
  ASSERT_EQ(box.properties.size(), 2u);
  EXPECT_EQ(box.properties[0].path, "Caption");  // stored after Hint, read before it
  EXPECT_EQ(box.properties[0].id, 19u);
  EXPECT_EQ(box.properties[1].path, "Hint");
  EXPECT_EQ(box.properties[1].id, 18u);

  EXPECT_EQ(root.children[1].name, "Image1");
  EXPECT_TRUE(root.children[1].properties.empty());
  EXPECT_TRUE(root.children[1].children.empty());

  const MapRecord& memo = root.children[2];
  ASSERT_EQ(memo.properties.size(), 3u);
  EXPECT_EQ(memo.properties[0].path, "Font.Name");
  EXPECT_EQ(memo.properties[1].path, "Items[0]");
  EXPECT_EQ(memo.properties[2].path, "Lines");
}

TEST(ReadTranslationMap, SortsPathsIgnoringCase) {
  MapRecord r = ReadTranslationMap(Leaf("X", {{3, "hint"}, {2, "Caption"}, {1, "B_x"}, {4, "Bz"}}));
  ASSERT_EQ(r.properties.size(), 4u);
  // Bz comes before B_x because case is folded upwards: Z (0x5A) sorts below the underscore
  // (0x5F), whereas a lowercase z (0x7A) would sort above it.
  EXPECT_EQ(r.properties[0].path, "Bz");
  EXPECT_EQ(r.properties[1].path, "B_x");
  EXPECT_EQ(r.properties[2].path, "Caption");
  EXPECT_EQ(r.properties[3].path, "hint");
}

TEST(ReadTranslationMap, EveryTruncationIsAnErrorNeverAnOverread) {
  const os::Bytes full = SampleMap();
  // The full length is left out because it parses. Searching backwards from position 0 makes rfind
  // a prefix test, as the rest of the message varies with the cut.
  for (size_t n = 0; n < full.size(); ++n) {
    os::Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(ErrorOf(cut).rfind(u"Translation map truncated: ", 0), 0u) << n;
  }
  // Counts far beyond the data.
  ByteWriter props;
  // Byte 11 is 2 for the name length, 4 for the name, 1 for the flag and 4 for the count.
  props.Name("Main").U8(1).U32(0xFFFFFFFF);
  EXPECT_EQ(ErrorOf(props.bytes),
            u"Translation map truncated: property ID needs 4 bytes at byte 11, 0 left");
  ByteWriter children;
  children.Name("Main").U8(0).U8(1).U32(0x7FFFFFFF);
  EXPECT_EQ(ErrorOf(children.bytes),
            u"Translation map truncated: name length needs 2 bytes at byte 12, 0 left");
  ByteWriter name;
  name.U16(100).U8('M');
  EXPECT_EQ(ErrorOf(name.bytes),
            u"Translation map truncated: component name needs 100 bytes at byte 2, 1 left");
  // Trailing bytes after the root record are not read.
  os::Bytes trailing = full;
  trailing.push_back(0xAB);
  EXPECT_EQ(ReadTranslationMap(trailing).children.size(), 3u);
}

TEST(ReadTranslationMap, RefusesFlagsOtherThanZeroOrOne) {
  ByteWriter w;
  w.Name("Main").U8(2);
  EXPECT_EQ(ErrorOf(w.bytes),
            u"Translation map invalid: has properties is 2, not 0 or 1 at byte 6");
  ByteWriter c;
  c.Name("Main").U8(0).U8(0x80);
  EXPECT_EQ(ErrorOf(c.bytes),
            u"Translation map invalid: has children is 128, not 0 or 1 at byte 7");
}

TEST(ReadTranslationMap, NestingIsBounded) {
  auto nested = [](int depth) {
    // The leaf is level 1, so the loop adds depth - 1 wrappers: 32 levels take 31 passes.
    os::Bytes inner = Leaf("Leaf", {{5, "Caption"}});
    for (int level = depth - 1; level >= 1; --level) {
      ByteWriter w;
      inner = Record(w, "Level", {}, {inner}).bytes;
    }
    return inner;
  };
  MapRecord r = ReadTranslationMap(nested(kMaxMapDepth));
  int depth = 1;
  for (const MapRecord* p = &r; !p->children.empty(); p = &p->children[0]) ++depth;
  EXPECT_EQ(depth, kMaxMapDepth);
  // The limit is spelled out in the expected text, so changing kMaxMapDepth means changing it here
  // too.
  EXPECT_EQ(ErrorOf(nested(kMaxMapDepth + 1))
                .rfind(u"Translation map invalid: records nested deeper than 32 levels", 0),
            0u);
}

}  // namespace
}  // namespace vx::lang
