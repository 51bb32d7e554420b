// SHA-256 (FIPS 180-4) of bytes in memory: the digest the setup keeps of each payload file it
// carries and checks after unpacking.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vx {

using Digest = std::array<uint8_t, 32>;

// Hashes data given in any number of pieces; Finish() once, after the last piece.
class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  Digest Finish();

 private:
  void Block(const uint8_t* block);

  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t buffered_ = 0;
  uint64_t length_ = 0;  // bytes hashed so far
};

Digest Sha256Of(std::string_view bytes);

// The digest as 64 lower-case hex digits.
std::string HexText(const Digest& digest);

}  // namespace vx
