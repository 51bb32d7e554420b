// Reads a shell link (.lnk) file by its published binary layout, independent of the shell's
// own link object, so that what the program saved can be checked from the outside.
//
// Layout: a 0x4C-byte header (header size, class id, link flags at 0x14, icon index at 0x38,
// show command at 0x3C, hot key at 0x40); the target's item list when flagged; the link info
// when flagged (its local base path, ANSI or, in a longer header, also Unicode); then the
// flagged strings in a fixed order (description, relative path, working directory, arguments,
// icon location), each a 16-bit count of characters followed by that many characters, UTF-16
// when the Unicode flag is set, else ANSI. Extra data blocks after them are not read.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx::e2e {

struct LnkFile {
  uint32_t flags = 0;
  int32_t icon_index = 0;
  uint32_t show_command = 0;
  uint16_t hot_key = 0;
  // The link info's local base path (with its common path suffix), empty when there is none.
  std::wstring local_base_path;
  // The string data; nothing for a string the flags say is absent.
  std::optional<std::wstring> description;
  std::optional<std::wstring> relative_path;
  std::optional<std::wstring> working_dir;
  std::optional<std::wstring> arguments;
  std::optional<std::wstring> icon_location;
};

class LnkFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace lnk_detail {

enum : uint32_t {
  kHasLinkTargetIdList = 0x01,
  kHasLinkInfo = 0x02,
  kHasName = 0x04,
  kHasRelativePath = 0x08,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
};

class Bytes {
 public:
  explicit Bytes(const std::vector<uint8_t>& data) : data_(data) {}
  size_t size() const { return data_.size(); }
  uint32_t U8(size_t at) const {
    Need(at, 1);
    return data_[at];
  }
  uint32_t U16(size_t at) const { return U8(at) | (U8(at + 1) << 8); }
  uint32_t U32(size_t at) const { return U16(at) | (U16(at + 2) << 16); }
  // A zero-terminated ANSI string starting at `at`, widened with the ANSI code page.
  std::wstring AnsiZ(size_t at) const {
    std::string text;
    for (size_t i = at; U8(i) != 0; ++i) text.push_back(static_cast<char>(data_[i]));
    return Widen(text);
  }
  std::wstring UnicodeZ(size_t at) const {
    std::wstring text;
    for (size_t i = at; U16(i) != 0; i += 2) text.push_back(static_cast<wchar_t>(U16(i)));
    return text;
  }
  std::wstring Ansi(size_t at, size_t count) const {
    Need(at, count);
    return Widen(std::string(data_.begin() + static_cast<ptrdiff_t>(at),
                             data_.begin() + static_cast<ptrdiff_t>(at + count)));
  }
  std::wstring Unicode(size_t at, size_t count) const {
    std::wstring text;
    for (size_t i = 0; i < count; ++i) text.push_back(static_cast<wchar_t>(U16(at + 2 * i)));
    return text;
  }

 private:
  void Need(size_t at, size_t count) const {
    if (at > data_.size() || data_.size() - at < count)
      throw LnkFormatError("the .lnk file ends early, at offset " + std::to_string(at));
  }
  static std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
  }
  const std::vector<uint8_t>& data_;
};

}  // namespace lnk_detail

// Parses the bytes of a .lnk file; LnkFormatError when they are not one.
inline LnkFile ParseLnk(const std::vector<uint8_t>& data) {
  using namespace lnk_detail;
  const Bytes in(data);
  // The header's size and the shell link class id {00021401-0000-0000-C000-000000000046}.
  static const uint8_t kClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
  if (in.U32(0) != 0x4C) throw LnkFormatError("header size is not 0x4C");
  for (size_t i = 0; i < 16; ++i)
    if (in.U8(4 + i) != kClsid[i]) throw LnkFormatError("not a shell link class id");

  LnkFile lnk;
  lnk.flags = in.U32(0x14);
  lnk.icon_index = static_cast<int32_t>(in.U32(0x38));
  lnk.show_command = in.U32(0x3C);
  lnk.hot_key = static_cast<uint16_t>(in.U16(0x40));

  size_t at = 0x4C;
  if (lnk.flags & kHasLinkTargetIdList) at += 2 + in.U16(at);
  if (lnk.flags & kHasLinkInfo) {
    const size_t info = at;
    const uint32_t info_size = in.U32(info);
    const uint32_t header_size = in.U32(info + 4);
    const uint32_t info_flags = in.U32(info + 8);
    if (info_flags & 0x1) {  // VolumeIDAndLocalBasePath
      if (header_size >= 0x24 && in.U32(info + 0x1C) != 0) {
        lnk.local_base_path = in.UnicodeZ(info + in.U32(info + 0x1C));
        if (in.U32(info + 0x20) != 0)
          lnk.local_base_path += in.UnicodeZ(info + in.U32(info + 0x20));
      } else {
        lnk.local_base_path = in.AnsiZ(info + in.U32(info + 0x10));
        lnk.local_base_path += in.AnsiZ(info + in.U32(info + 0x18));
      }
    }
    at += info_size;
  }

  const bool unicode = (lnk.flags & kIsUnicode) != 0;
  auto read_string = [&](uint32_t flag, std::optional<std::wstring>& out) {
    if (!(lnk.flags & flag)) return;
    const size_t count = in.U16(at);
    at += 2;
    out = unicode ? in.Unicode(at, count) : in.Ansi(at, count);
    // Some writers count a terminating zero in; readers of the file see the text up to it.
    out->resize(std::min(out->size(), out->find(L'\0')));
    at += unicode ? 2 * count : count;
  };
  read_string(kHasName, lnk.description);
  read_string(kHasRelativePath, lnk.relative_path);
  read_string(kHasWorkingDir, lnk.working_dir);
  read_string(kHasArguments, lnk.arguments);
  read_string(kHasIconLocation, lnk.icon_location);
  return lnk;
}

// Reads and parses the file at `path`; LnkFormatError when it cannot be read or parsed.
inline LnkFile ReadLnk(const std::wstring& path) {
  HANDLE handle =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw LnkFormatError("cannot open the .lnk file (error " + std::to_string(GetLastError()) +
                         ")");
  struct Closer {
    void operator()(HANDLE h) const { CloseHandle(h); }
  };
  const std::unique_ptr<void, Closer> file(handle);
  std::vector<uint8_t> data(GetFileSize(file.get(), nullptr));
  DWORD read = 0;
  if (!data.empty() &&
      (!::ReadFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &read, nullptr) ||
       read != data.size()))
    throw LnkFormatError("cannot read the .lnk file");
  return ParseLnk(data);
}

}  // namespace vx::e2e
