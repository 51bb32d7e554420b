// Bounds-checked reading of little-endian binary translation data.
//
// Every read checks its length against what is left; reading past the end raises a vx::Error
// that names the data, the field and the offset. Nothing is ever read beyond the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/error.h"

namespace vx::lang {

class ByteReader {
 public:
  // `what` names the data in error messages, e.g. "Constants data".
  ByteReader(std::span<const uint8_t> data, const char* what) : data_(data), what_(what) {}

  size_t offset() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }

  uint8_t U8(const char* field) { return Take(1, field)[0]; }
  uint16_t U16(const char* field) {
    auto b = Take(2, field);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
  }
  uint32_t U32(const char* field) {
    auto b = Take(4, field);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  // `count` bytes as 8-bit text.
  std::string Chars(size_t count, const char* field) {
    auto b = Take(count, field);
    return std::string(b.begin(), b.end());
  }
  // `count` UTF-16LE code units.
  Utf16 Utf16Le(size_t count, const char* field) {
    if (count > remaining() / 2) Truncated(field, count * 2);
    auto b = Take(count * 2, field);
    Utf16 out(count, u'\0');
    for (size_t i = 0; i < count; ++i)
      out[i] = static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return out;
  }

  // Raises the error for malformed (not truncated) data found at byte `at`.
  [[noreturn]] void Fail(const std::string& problem, size_t at) const {
    std::string message = what_;
    message += " invalid: ";
    message += problem;
    message += " at byte ";
    message += DecimalDigits(at);
    throw Error(AsciiToUtf16(message));
  }

 private:
  std::span<const uint8_t> Take(size_t count, const char* field) {
    if (count > remaining()) Truncated(field, count);
    auto out = data_.subspan(pos_, count);
    pos_ += count;
    return out;
  }
  [[noreturn]] void Truncated(const char* field, size_t needed) const {
    std::string message = what_;
    message += " truncated: ";
    message += field;
    message += " needs ";
    message += DecimalDigits(needed);
    message += " bytes at byte ";
    message += DecimalDigits(pos_);
    message += ", ";
    message += DecimalDigits(remaining());
    message += " left";
    throw Error(AsciiToUtf16(message));
  }

  std::span<const uint8_t> data_;
  const char* what_;
  size_t pos_ = 0;
};

}  // namespace vx::lang
