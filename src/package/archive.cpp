/*
 * Packs files into one string and reads such a string back, refusing one whose parts do not agree.
 * The mark, version and file count come first, then an index entry per file, then the zlib streams
 * back to back in index order. Stream offsets are not stored: ReadIndex adds up the packed sizes
 * to find them, so Pack must keep both orders the same. Unpack checks the whole index before it
 * writes anything, then inflates, verifies and writes one file at a time. A failure midway does
 * not undo the files already written.
 */
#include "package/archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace vx::package {
namespace {

// Four characters without a terminator, so it is always used together with its size.
constexpr char kMark[4] = {'V', 'X', 'S', 'F'};
constexpr uint32_t kVersion = 1;
// Bounds that keep a damaged index from asking for absurd amounts of memory; far above what
// the suite carries.
constexpr uint32_t kMaxEntries = 4096;
// Fits zlib's uLong even where that has 32 bits, as on Windows, so Unpack's cast of the size loses
// nothing.
constexpr uint64_t kMaxFileSize = 0x7FFFFFFF;
// A stream of 10 bytes may claim at most 11000 unpacked bytes, and one of 0 bytes only an empty
// file.
constexpr uint64_t kMaxRatio = 1100;

// Writes the lowest byte first, whatever the machine's own order: 0x1234 in 2 bytes becomes 34 12.
// The value must fit, as higher bytes are dropped.
void PutNumber(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}

// Reads the archive's fields in order; a read past the end leaves `failed` set.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  uint64_t Number(int bytes) {
    if (!Has(static_cast<size_t>(bytes))) return 0;
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= uint64_t{static_cast<uint8_t>(data_[pos_ + static_cast<size_t>(i)])} << (8 * i);
    pos_ += static_cast<size_t>(bytes);
    return value;
  }
  // The result points into the archive and copies nothing, so it is valid only as long as the
  // archive's bytes are.
  std::string_view Bytes(size_t size) {
    if (!Has(size)) return {};
    std::string_view bytes = data_.substr(pos_, size);
    pos_ += size;
    return bytes;
  }
  bool failed() const { return failed_; }
  size_t pos() const { return pos_; }

 private:
  // A failure sticks, so callers can read several fields and check failed() once. pos_ never
  // passes the end of the data, which keeps the subtraction from wrapping.
  bool Has(size_t size) {
    if (failed_ || data_.size() - pos_ < size) failed_ = true;
    return !failed_;
  }

  std::string_view data_;
  size_t pos_ = 0;
  bool failed_ = false;
};

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return LowerAscii(c); });
  return lower;
}

UnpackResult Damaged(std::string why) {
  return {UnpackResult::Failure::Damaged, "The setup file is damaged: " + why + "."};
}

}  // namespace

// Accepts a bare file name that Windows would create under exactly that name, and no path, drive
// or stream.
bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Unsigned, so that bytes above 127 are not taken for control characters.
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || std::strchr("\\/:<>\"|?*", c)) return false;
  }
  // Windows drops trailing dots and blanks, so "a.txt." would land on "a.txt" unnoticed by the
  // check for duplicates.
  if (name.back() == '.' || name.back() == ' ') return false;
  // A device name stays one with any extension ("nul.txt") and blanks before it.
  std::string stem = LowerAscii(name.substr(0, name.find('.')));
  // "nul .txt" gives the stem "nul " and then "nul". For a stem of blanks alone npos + 1 is 0,
  // which erases it all.
  stem.erase(stem.find_last_not_of(' ') + 1);
  for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
    if (stem == device) return false;
  // Refuses "com1" and "lpt9.log", while "com10" passes as its stem has five characters.
  if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
      stem[3] >= '0' && stem[3] <= '9')
    return false;
  return true;
}

std::string Pack(const std::vector<PackFile>& files) {
  std::string index(kMark, sizeof kMark);
  PutNumber(index, kVersion, 4);
  PutNumber(index, files.size(), 4);
  std::string streams;
  for (const PackFile& file : files) {
    // The worst case for this size, so the stream is sure to have room; compress2 then replaces it
    // with the length actually used.
    uLongf packed_size = compressBound(static_cast<uLong>(file.bytes.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef*>(file.bytes.data()),
              static_cast<uLong>(file.bytes.size()), Z_BEST_COMPRESSION);
    packed.resize(packed_size);
    PutNumber(index, file.name.size(), 2);
    index += file.name;
    PutNumber(index, file.bytes.size(), 8);
    PutNumber(index, packed.size(), 8);
    // Taken over the unpacked bytes, as Unpack compares it after inflating.
    const Digest digest = Sha256Of(file.bytes);
    index.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    streams += packed;
  }
  return index + streams;
}

// Fills `entries` only when the whole index holds good; after a failure it is empty.
UnpackResult ReadIndex(std::string_view archive, std::vector<Entry>& entries) {
  entries.clear();
  Reader in(archive);
  if (in.Bytes(sizeof kMark) != std::string_view(kMark, sizeof kMark))
    return Damaged("it holds no archive");
  if (in.Number(4) != kVersion) return Damaged("its archive has an unknown format");
  const uint64_t count = in.Number(4);
  // A cut-off count reads as 0, which would pass for an empty archive without the check of
  // failed().
  if (in.failed() || count > kMaxEntries) return Damaged("its archive's index is cut off");
  std::vector<Entry> read;
  std::vector<std::string> seen;
  uint64_t packed_total = 0;
  for (uint64_t i = 0; i < count; ++i) {
    Entry entry;
    entry.name = std::string(in.Bytes(static_cast<size_t>(in.Number(2))));
    entry.size = in.Number(8);
    entry.packed_size = in.Number(8);
    const std::string_view digest = in.Bytes(entry.digest.size());
    if (in.failed()) return Damaged("its archive's index is cut off");
    std::memcpy(entry.digest.data(), digest.data(), digest.size());
    if (!IsSafeFileName(entry.name))
      return Damaged("it names a file outside its folder (\"" + entry.name + "\")");
    // Windows ignores case in file names, so "Setup.exe" and "setup.EXE" would overwrite each
    // other.
    std::string key = LowerAscii(entry.name);
    if (std::find(seen.begin(), seen.end(), key) != seen.end())
      return Damaged("it holds \"" + entry.name + "\" twice");
    seen.push_back(std::move(key));
    // zlib's streams grow a file at most about a thousandfold.
    if (entry.size > kMaxFileSize || entry.packed_size > archive.size() ||
        entry.size > entry.packed_size * kMaxRatio)
      return Damaged("\"" + entry.name + "\" is larger than the setup file");
    // With packed sizes 10 and 20 the offsets are 0 and 10 and the total is 30; if the index ends
    // at 120 they become 120 and 130, and the archive must be 150 bytes long.
    entry.offset = packed_total;  // within the streams, made absolute below
    packed_total += entry.packed_size;
    read.push_back(std::move(entry));
  }
  // An exact match also proves that each stream lies inside the archive, which Unpack relies on
  // when it forms its pointers.
  if (archive.size() - in.pos() != packed_total)
    return Damaged("its archive is not as long as its index says");
  for (Entry& entry : read) entry.offset += in.pos();
  entries = std::move(read);
  return {};
}

UnpackResult Unpack(std::string_view archive, UnpackTarget& target) {
  std::vector<Entry> entries;
  UnpackResult result = ReadIndex(archive, entries);
  if (!result.ok()) return result;
  std::string bytes;
  for (const Entry& entry : entries) {
    bytes.assign(static_cast<size_t>(entry.size), '\0');
    // Both sizes go in as limits and come back as the bytes produced and consumed.
    uLongf size = static_cast<uLongf>(entry.size);
    uLong packed_size = static_cast<uLong>(entry.packed_size);
    const int status =
        uncompress2(reinterpret_cast<Bytef*>(bytes.data()), &size,
                    reinterpret_cast<const Bytef*>(archive.data() + entry.offset), &packed_size);
    // The stream must fill the file exactly and end where the next begins.
    if (status != Z_OK || size != entry.size || packed_size != entry.packed_size)
      return Damaged("\"" + entry.name + "\" cannot be unpacked");
    if (Sha256Of(bytes) != entry.digest)
      return Damaged("\"" + entry.name + "\" does not match its SHA-256");
    std::string why;
    // The target sees a file only after its digest matched, and its own reason is passed on
    // unchanged.
    if (!target.WriteFile(entry.name, bytes, why)) return {UnpackResult::Failure::WriteFailed, why};
  }
  return {};
}

}  // namespace vx::package
