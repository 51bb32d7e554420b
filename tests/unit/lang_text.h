// Builders of translation data for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/resources.h"

namespace vx::test {

// A language text as the program's resources hold it: FF FE, then UTF-16LE.
inline os::Bytes LanguageText(std::u16string_view text) {
  os::Bytes out{0xFF, 0xFE};
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// Little-endian binary data, field by field.
class ByteWriter {
 public:
  ByteWriter& U8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  ByteWriter& U16(uint16_t v) {
    return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8));
  }
  ByteWriter& U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16));
  }
  // 2-byte length, then the 8-bit characters.
  ByteWriter& Name(std::string_view s) {
    U16(static_cast<uint16_t>(s.size()));
    for (char c : s) U8(static_cast<uint8_t>(c));
    return *this;
  }
  // Bytes as they are.
  ByteWriter& Raw(const os::Bytes& b) {
    for (uint8_t v : b) U8(v);
    return *this;
  }
  // 2-byte count of code units, then UTF-16LE.
  ByteWriter& Wide(std::u16string_view s) {
    U16(static_cast<uint16_t>(s.size()));
    for (char16_t c : s) U16(c);
    return *this;
  }
  os::Bytes bytes;
};

struct TestConstant {
  const char* name;
  std::u16string text;
};

// A version-2 constants table with the constants in the given order.
inline os::Bytes ConstantsTable(const std::vector<TestConstant>& constants, uint8_t flag = 1) {
  ByteWriter w;
  w.U8(2).U8(flag).U32(static_cast<uint32_t>(constants.size()));
  for (const TestConstant& c : constants) w.Name(c.name).Wide(c.text);
  return w.bytes;
}

}  // namespace vx::test
