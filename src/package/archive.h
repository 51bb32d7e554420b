// The setup file's archive: the files it carries (Install.exe and the payload), each compressed
// with zlib and kept with its SHA-256, in one block of bytes that the setup file holds as a
// resource. tools/pack_setup.py writes it at build time; Pack() below writes the same format
// (the tests' archives).
//
// The format, every number little-endian:
//   "VXSF"  the mark;  u32 format version (1);  u32 number of entries;
//   per entry, the index:  u16 name length, the name (UTF-8), u64 size, u64 packed size,
//                          32 bytes SHA-256 of the file's bytes;
//   then each entry's zlib stream (RFC 1950), in the index's order, back to back, up to the end.
// A name is a bare file name of the folder the archive is unpacked into: no folder part, no
// drive, nothing Windows would read as another file (see IsSafeFileName).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "package/sha256.h"

namespace vx::package {

// A file to pack.
struct PackFile {
  std::string name;
  std::string bytes;

  bool operator==(const PackFile&) const = default;
};

// The archive of `files`, in that order.
std::string Pack(const std::vector<PackFile>& files);

// Whether `name` (UTF-8) names a file directly inside the folder the archive is unpacked into:
// not empty, no '\' or '/', no ':' (a drive, a stream), no '.' or '..', no character Windows
// refuses in a file name (control characters, < > " | ? *), no trailing dot or blank (which
// Windows drops, so the name would be another's), no device name (CON, NUL, COM1, ...).
bool IsSafeFileName(std::string_view name);

// One file of the archive, as the index describes it.
struct Entry {
  std::string name;
  uint64_t size = 0;
  uint64_t packed_size = 0;
  Digest digest{};
  uint64_t offset = 0;  // of its zlib stream in the archive
};

// Where unpacked files go: the real folder, or the tests' record.
class UnpackTarget {
 public:
  virtual ~UnpackTarget() = default;
  // Writes the file `name` (checked by IsSafeFileName) with `bytes` into the folder, as a new
  // file. False, with `why` (UTF-8) set, when that fails.
  virtual bool WriteFile(const std::string& name, std::string_view bytes, std::string& why) = 0;
};

// How an unpacking ended.
struct UnpackResult {
  enum class Failure {
    None,
    Damaged,      // the index or an entry is not what it says: nothing of it may be used
    WriteFailed,  // the target could not write a file
  };
  Failure failure = Failure::None;
  std::string why;  // English, UTF-8, for the message and the log; empty when it worked
  bool ok() const { return failure == Failure::None; }
};

// The archive's index, checked whole: the mark and version, every name safe and no name twice
// (letter case aside), every entry's stream inside the archive, nothing after the last.
// Damaged (and an empty list) when any of it does not hold.
UnpackResult ReadIndex(std::string_view archive, std::vector<Entry>& entries);

// Unpacks every file into `target`. The whole index is read and checked first, so that an
// archive with an unsafe name or a broken index writes nothing. Then each file in turn is
// inflated and its size and digest checked before it is written; the first failure ends the
// unpacking (the files written before it stay: the caller removes the folder).
UnpackResult Unpack(std::string_view archive, UnpackTarget& target);

}  // namespace vx::package
