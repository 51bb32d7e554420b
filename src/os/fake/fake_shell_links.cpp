/*
 * Turns a link's data into a flat byte record and back, with files on the fake disk as the store.
 * A save walks the fault plan's COM steps, encodes the link and stores it under the ANSI path; a
 * lookup goes from Target through Read to the decoder. Encode and Read have to list the fields in
 * the same order, since the record carries no field names. `object_` is the one state kept between
 * saves.
 */
#include "os/fake/fake_shell_links.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os/fake/fake_os.h"

namespace vx::os {
namespace {

// The file starts with this tag; the fields follow in the order of ShellLinkData, a string as
// its length (32-bit, little-endian) and its bytes, a number as 32 bits.
constexpr std::string_view kMagic = "VXLNK1";

// An error with its top bit set passes unchanged; otherwise the low 16 bits go below 0x8007, so 5
// becomes 0x80070005.
HResult ToHResult(ErrorCode error) {
  if (error & 0x80000000u) return static_cast<HResult>(error);
  return static_cast<HResult>(0x80070000u | (error & 0xFFFFu));  // HRESULT_FROM_WIN32
}

// Lowest byte first: 0x1234 goes out as 34 12 00 00.
void PutNumber(Bytes& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutText(Bytes& out, const Ansi& text) {
  PutNumber(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Reads a record front to back. `pos_` never passes the end, so `size() - pos_` cannot wrap
// around. The bytes are held by reference and must outlive the decoder. A failed Text may already
// have consumed its length, so a caller has to give up after the first failure.
class Decoder {
 public:
  explicit Decoder(const Bytes& data) : data_(data) {}
  bool Number(uint32_t& value) {
    if (data_.size() - pos_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(data_[pos_++]) << (8 * i);
    return true;
  }
  bool Text(Ansi& text) {
    uint32_t size = 0;
    // A length larger than what is left is refused before the iterators below could run past the
    // end.
    if (!Number(size) || data_.size() - pos_ < size) return false;
    text.assign(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                data_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
    pos_ += size;
    return true;
  }
  bool Magic() {
    if (data_.size() < kMagic.size() || !std::equal(kMagic.begin(), kMagic.end(), data_.begin()))
      return false;
    pos_ = kMagic.size();
    return true;
  }
  bool AtEnd() const { return pos_ == data_.size(); }

 private:
  const Bytes& data_;
  size_t pos_ = 0;
};

Bytes Encode(const ShellLinkData& link) {
  Bytes out(kMagic.begin(), kMagic.end());
  PutText(out, link.path);
  PutText(out, link.working_directory);
  PutText(out, link.arguments);
  PutText(out, link.description);
  PutNumber(out, static_cast<uint32_t>(link.show_command));
  PutNumber(out, link.hot_key);
  PutText(out, link.icon_location);
  // A negative index survives the trip: -1 is stored as 0xFFFFFFFF and cast back in Read.
  PutNumber(out, static_cast<uint32_t>(link.icon_index));
  return out;
}

}  // namespace

ShellLinkResult FakeShellLinks::Save(const ShellLinkData& link, const Utf16& file) {
  using Stage = ShellLinkResult::Stage;
  // The disk keeps ANSI names: the wide name as the system's code page spells it.
  const Ansi path = FakeLocale().ToAnsi(file);
  if (!object_) {
    if (ErrorCode e = faults_.Check("CoCreateInstance", path))
      return {Stage::CreateFailed, ToHResult(e)};
    if (ErrorCode e = faults_.Check("QueryInterface(IShellLinkA)", path))
      return {Stage::InterfaceMissing, ToHResult(e)};
    if (ErrorCode e = faults_.Check("QueryInterface(IPersistFile)", path))
      return {Stage::InterfaceMissing, ToHResult(e)};
    object_ = true;
  }
  ErrorCode e = faults_.Check("IPersistFile::Save", path);
  if (!e) e = files_.StoreFile(path, Encode(link));
  if (e) {
    object_ = false;
    return {Stage::SaveFailed, ToHResult(e)};
  }
  return {};
}

std::optional<Ansi> FakeShellLinks::Target(const Utf16& file) {
  const Ansi path = FakeLocale().ToAnsi(file);
  if (faults_.Check("IPersistFile::Load", path)) return std::nullopt;
  std::optional<ShellLinkData> link = Read(path);
  if (!link || link->path.empty()) return std::nullopt;
  return link->path;
}

std::optional<ShellLinkData> FakeShellLinks::Read(const Ansi& path) const {
  std::optional<Bytes> data = files_.Contents(path);
  if (!data) return std::nullopt;
  Decoder in(*data);
  ShellLinkData link;
  uint32_t show = 0, hot_key = 0, icon_index = 0;
  // The reads run left to right and stop at the first failure; bytes left over after the last
  // field reject the file too.
  if (!in.Magic() || !in.Text(link.path) || !in.Text(link.working_directory) ||
      !in.Text(link.arguments) || !in.Text(link.description) || !in.Number(show) ||
      !in.Number(hot_key) || !in.Text(link.icon_location) || !in.Number(icon_index) || !in.AtEnd())
    return std::nullopt;
  link.show_command = static_cast<int>(show);
  link.hot_key = static_cast<uint16_t>(hot_key);
  link.icon_index = static_cast<int>(icon_index);
  return link;
}

}  // namespace vx::os
