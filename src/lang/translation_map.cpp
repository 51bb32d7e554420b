/*
 * Turns the bytes of a stored map into a tree of records by recursive descent. One ByteReader is
 * passed by reference down every level, so the order of the reads is the format itself.
 * ReadTranslationMap starts at level 1, and ReadRecord calls itself for each child.
 */
#include "lang/translation_map.h"

#include <algorithm>

#include "lang/byte_reader.h"
#include "lang/no_case.h"

namespace vx::lang {
namespace {

bool ReadFlag(ByteReader& in, const char* field) {
  const size_t at = in.offset();
  // Taken before the read, so that the error names the place of the flag byte itself.
  const uint8_t b = in.U8(field);
  if (b > 1) in.Fail(std::string(field) + " is " + std::to_string(b) + ", not 0 or 1", at);
  return b == 1;
}

// Smallest size of a property (ID and path length) and of a record (name length, two flags).
constexpr size_t kMinProperty = 6;
constexpr size_t kMinRecord = 4;

MapRecord ReadRecord(ByteReader& in, int depth) {
  if (depth > kMaxMapDepth)
    in.Fail("records nested deeper than " + std::to_string(kMaxMapDepth) + " levels", in.offset());
  MapRecord r;
  r.name = in.Chars(in.U16("name length"), "component name");
  if (ReadFlag(in, "has properties")) {
    const uint32_t count = in.U32("property count");
    // The count comes from the data, so the reservation is capped by what the remaining bytes
    // could hold: with 60 bytes left at most 10 properties are reserved, even for a count of 4
    // billion.
    r.properties.reserve(std::min<size_t>(count, in.remaining() / kMinProperty));
    for (uint32_t i = 0; i < count; ++i) {
      MapProperty p;
      p.id = in.U32("property ID");
      p.path = in.Chars(in.U16("path length"), "property path");
      r.properties.push_back(std::move(p));
    }
    StableSortByName(r.properties, &MapProperty::path);
  }
  if (ReadFlag(in, "has children")) {
    const uint32_t count = in.U32("child count");
    r.children.reserve(std::min<size_t>(count, in.remaining() / kMinRecord));
    for (uint32_t i = 0; i < count; ++i) r.children.push_back(ReadRecord(in, depth + 1));
  }
  return r;
}

}  // namespace

MapRecord ReadTranslationMap(std::span<const uint8_t> data) {
  ByteReader in(data, "Translation map");
  return ReadRecord(in, 1);
}

}  // namespace vx::lang
