/*
 * Plays Windows' cabinet reader for tests and makes the setup's private folders on the fake disk.
 * Extract asks the fault plan first; then Read goes through the bytes in two steps, joining the
 * data blocks of each folder into one stream and cutting the files out of these streams by offset
 * and length. Read may fail with some files already added, so Extract clears the list. The folder
 * methods go through FakeFileSystem's own calls, so faults planned for those take effect here too.
 */
#include "os/fake/fake_cabinet.h"

#include <cstddef>

namespace vx::os {
namespace {

// Little-endian fields of the cabinet. A read past the end fails the reader for good: every
// later read gives zero, and ok() is false.
class Reader {
 public:
  explicit Reader(const Bytes& data) : data_(data) {}

  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  void Seek(size_t at) {
    // The end itself is a valid position; a read of one byte or more from there then fails.
    if (at > data_.size()) ok_ = false;
    if (ok_) at_ = at;
  }
  void Skip(size_t size) { Seek(at_ + size); }
  uint32_t Number(int size) {
    // at_ never lies beyond the end, so the subtraction cannot wrap.
    if (!ok_ || data_.size() - at_ < static_cast<size_t>(size)) {
      ok_ = false;
      return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= static_cast<uint32_t>(data_[at_ + i]) << (8 * i);
    at_ += static_cast<size_t>(size);
    return value;
  }
  // A text ended by a zero byte.
  Ansi Text() {
    Ansi text;
    for (; ok_ && at_ < data_.size(); ++at_) {
      if (data_[at_] == 0) {
        ++at_;
        return text;
      }
      text += static_cast<char>(data_[at_]);
    }
    ok_ = false;
    return {};
  }
  void Append(size_t size, Bytes& out) {
    if (!ok_ || data_.size() - at_ < size) {
      ok_ = false;
      return;
    }
    out.insert(out.end(), data_.begin() + static_cast<std::ptrdiff_t>(at_),
               data_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
    at_ += size;
  }

 private:
  const Bytes& data_;
  size_t at_ = 0;
  bool ok_ = true;
};

constexpr uint32_t kPreviousCabinet = 1, kNextCabinet = 2, kReservePresent = 4;

ErrorCode Read(const Bytes& data, std::vector<CabinetFile>& files) {
  Reader r(data);
  // The bytes 4D 53 43 46 read with the low byte first give 0x4643534D.
  if (r.Number(4) != 0x4643534D /* "MSCF" */) return kErrorInvalidData;
  r.Skip(4);
  const uint32_t size = r.Number(4);
  r.Skip(4);
  const uint32_t files_at = r.Number(4);
  r.Skip(4);
  const uint32_t minor = r.Number(1), major = r.Number(1), folder_count = r.Number(2),
                 file_count = r.Number(2), flags = r.Number(2);
  r.Skip(4);
  // Checking ok() once covers the reads above, since a failed reader stays failed. Bytes after the
  // size the header gives are accepted.
  if (!r.ok() || size > data.size() || major != 1 || minor != 3) return kErrorInvalidData;
  if (flags & (kPreviousCabinet | kNextCabinet)) return kErrorInvalidData;
  uint32_t folder_reserve = 0, data_reserve = 0;
  if (flags & kReservePresent) {
    const uint32_t header_reserve = r.Number(2);
    folder_reserve = r.Number(1);
    data_reserve = r.Number(1);
    r.Skip(header_reserve);
  }
  // Each folder's bytes, its data blocks joined.
  std::vector<Bytes> folders;
  for (uint32_t i = 0; i < folder_count && r.ok(); ++i) {
    const uint32_t blocks_at = r.Number(4), blocks = r.Number(2), compression = r.Number(2);
    r.Skip(folder_reserve);
    if (!r.ok()) break;
    if ((compression & 0xF) != 0) return kErrorCallNotImplemented;
    // The folder entries follow one another while their blocks lie elsewhere, so the place of the
    // next entry is kept and returned to after the blocks.
    const size_t next = r.at();
    Bytes stream;
    r.Seek(blocks_at);
    for (uint32_t b = 0; b < blocks && r.ok(); ++b) {
      r.Skip(4);  // the checksum
      const uint32_t packed = r.Number(2), unpacked = r.Number(2);
      r.Skip(data_reserve);
      // A stored block holds its bytes as they are, so its two sizes must agree.
      if (packed != unpacked) return kErrorInvalidData;
      r.Append(packed, stream);
    }
    folders.push_back(std::move(stream));
    r.Seek(next);
  }
  r.Seek(files_at);
  for (uint32_t i = 0; i < file_count && r.ok(); ++i) {
    const uint32_t length = r.Number(4), offset = r.Number(4), folder = r.Number(2);
    r.Skip(6);
    const Ansi name = r.Text();
    // A folder index above the folders (or one of the values for a file continued from or into
    // another cabinet) is a damage here.
    if (!r.ok() || folder >= folders.size()) return kErrorInvalidData;
    const Bytes& stream = folders[folder];
    // Compared by subtraction because the sum could wrap at 2^32: offset 0xFFFFFFF0 and length
    // 0x20 would add up to 0x10.
    if (offset > stream.size() || length > stream.size() - offset) return kErrorInvalidData;
    files.push_back({name, Bytes(stream.begin() + offset, stream.begin() + offset + length)});
  }
  return r.ok() ? kErrorSuccess : kErrorInvalidData;
}

}  // namespace

ErrorCode FakeCabinet::Extract(const Bytes& data, std::vector<CabinetFile>& files) {
  files.clear();
  if (const ErrorCode code = faults_.Check("FDICopy")) return code;
  const ErrorCode code = Read(data, files);
  if (code) files.clear();
  return code;
}

Ansi FakeCabinet::RandomHex(int bytes) {
  if (!random_values.empty()) {
    Ansi value = random_values.front();
    random_values.pop_front();
    return value;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  Ansi text;
  const uint64_t value = ++counter_;
  // The counter makes names that differ from call to call and are the same in each run: the first
  // call for 4 bytes gives "00000001". Digits above the sixteenth are 0, as a shift by 64 bits or
  // more is undefined.
  for (int i = 2 * bytes - 1; i >= 0; --i) text += kDigits[i < 16 ? (value >> (4 * i)) & 15 : 0];
  return text;
}

ErrorCode FakeCabinet::CreateNewFolder(const Ansi& path, const Ansi& sddl) {
  const Ansi full = files_.FullPath(path);
  if (files_.FileExists(full) || files_.DirectoryExists(full)) return kErrorAlreadyExists;
  const size_t slash = full.rfind('\\');
  // The parent must be there already, because the call below would make missing parents itself.
  // For "C:\New" the backslash is at 2 and the parent is "C:\", three characters; deeper paths are
  // cut before the backslash.
  if (slash == Ansi::npos || !files_.DirectoryExists(full.substr(0, slash == 2 ? 3 : slash)))
    return kErrorPathNotFound;
  return files_.CreateDirectoriesWithSecurity(full, sddl);
}

ErrorCode FakeCabinet::RemoveFolder(const Ansi& path) {
  const Ansi full = files_.FullPath(path);
  if (!files_.DirectoryExists(full)) return kErrorSuccess;
  // The backslash at the end keeps "C:\Temp2\a" from counting as a file in "C:\Temp".
  Ansi prefix = full + "\\";
  for (char& ch : prefix)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  ErrorCode first = kErrorSuccess;
  // List gives a copy, so deleting entries does not disturb the loop.
  for (const Ansi& entry : files_.List()) {
    Ansi upper = entry;
    for (char& ch : upper)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    // The files directly inside; a folder inside stays and keeps the folder.
    if (!upper.starts_with(prefix) || upper.back() == '\\' ||
        upper.find('\\', prefix.size()) != Ansi::npos)
      continue;
    // DeleteFile refuses a read-only file, so the bit is cleared first.
    files_.SetAttributes(entry, files_.Attributes(entry) & ~uint32_t{1} /* read-only */);
    const ErrorCode code = files_.DeleteFile(entry);
    if (code && !first) first = code;
  }
  // Tried even after a failed deletion, whose code is then the one returned.
  const ErrorCode removed = files_.RemoveDirectory(full);
  return first ? first : removed;
}

}  // namespace vx::os
