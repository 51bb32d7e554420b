// Microsoft cabinets written by the tests: one folder, stored without compression (which both
// the fake machine and cabinet.dll read), the files' data in blocks of up to 32 KiB, no
// checksums. Offsets for a test that damages a cabinet on purpose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::test {

struct CabinetEntry {
  std::string name;
  std::string bytes;
};

// The header (36 bytes), the one folder entry (8 bytes), then the file entries.
inline constexpr size_t kCabinetFileEntries = 44;

inline std::vector<uint8_t> WriteCabinet(const std::vector<CabinetEntry>& files) {
  std::vector<uint8_t> out;
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  auto patch = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  std::string data;
  for (const CabinetEntry& f : files) data += f.bytes;
  constexpr size_t kBlock = 32768;
  const size_t blocks = data.empty() ? 0 : (data.size() + kBlock - 1) / kBlock;

  put(0x4643534D, 4);  // "MSCF"
  put(0, 4);
  const size_t size_at = out.size();
  put(0, 4);  // the cabinet's size, below
  put(0, 4);
  put(static_cast<uint32_t>(kCabinetFileEntries), 4);
  put(0, 4);
  put(3, 1);  // version 1.3
  put(1, 1);
  put(1, 2);  // one folder
  put(static_cast<uint32_t>(files.size()), 2);
  put(0, 2);  // flags
  put(0, 2);  // set
  put(0, 2);  // its number in the set
  const size_t blocks_at = out.size();
  put(0, 4);  // where the folder's data blocks begin, below
  put(static_cast<uint32_t>(blocks), 2);
  put(0, 2);  // stored
  uint32_t offset = 0;
  for (const CabinetEntry& f : files) {
    put(static_cast<uint32_t>(f.bytes.size()), 4);
    put(offset, 4);
    put(0, 2);       // folder 0
    put(0x5A21, 2);  // 2025-01-01
    put(0, 2);
    put(0x20, 2);  // archive
    out.insert(out.end(), f.name.begin(), f.name.end());
    out.push_back(0);
    offset += static_cast<uint32_t>(f.bytes.size());
  }
  patch(blocks_at, static_cast<uint32_t>(out.size()));
  for (size_t at = 0; at < data.size(); at += kBlock) {
    const size_t n = std::min(kBlock, data.size() - at);
    put(0, 4);  // no checksum
    put(static_cast<uint32_t>(n), 2);
    put(static_cast<uint32_t>(n), 2);
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  patch(size_at, static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace vx::test
