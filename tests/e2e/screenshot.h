// Pictures of a window as the screen shows it, saved as PNG files, for people to look at.
//
// Capture copies the window's rectangle from the screen (BitBlt from the screen's device
// context), so it shows what a user sees: the window with its frame, and anything that lies
// over it. The caller keeps the window unobscured and painted.
//
// The PNG is the plainest the format allows: 8-bit RGB, no filter, the image data in stored
// (uncompressed) deflate blocks inside a zlib stream, with the CRC-32 of every chunk and the
// Adler-32 of the stream. Any viewer reads it; size is no concern here.
#pragma once

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx::e2e::screenshot {

// 24-bit pixels, rows from the top, each pixel red, green, blue.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// The screen's pixels under `window`'s rectangle (frame included). std::runtime_error when
// the screen cannot be read.
inline Image Capture(HWND window) {
  RECT r{};
  if (!GetWindowRect(window, &r)) throw std::runtime_error("no window to capture");
  Image image;
  image.width = r.right - r.left;
  image.height = r.bottom - r.top;
  if (image.width <= 0 || image.height <= 0) throw std::runtime_error("an empty window");

  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = -image.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const bool ok = bitmap && bits;
  HGDIOBJ old = ok ? SelectObject(memory, bitmap) : nullptr;
  const bool copied = ok && BitBlt(memory, 0, 0, image.width, image.height, screen, r.left, r.top,
                                   SRCCOPY | CAPTUREBLT);
  if (copied) {
    GdiFlush();
    const auto* bgra = static_cast<const uint8_t*>(bits);
    image.rgb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3);
    for (size_t i = 0, n = image.rgb.size() / 3; i < n; ++i) {
      image.rgb[3 * i] = bgra[4 * i + 2];
      image.rgb[3 * i + 1] = bgra[4 * i + 1];
      image.rgb[3 * i + 2] = bgra[4 * i];
    }
  }
  if (old) SelectObject(memory, old);
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!copied) throw std::runtime_error("cannot read the screen");
  return image;
}

namespace detail {

inline uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

inline uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

inline void PutBig32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBig32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace detail

// The PNG file of `image`.
inline std::vector<uint8_t> EncodePng(const Image& image) {
  using namespace detail;
  const size_t row = static_cast<size_t>(image.width) * 3;
  std::vector<uint8_t> raw;  // each row: filter type 0, then its pixels
  raw.reserve((row + 1) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    const auto begin = image.rgb.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y));
    raw.insert(raw.end(), begin, begin + static_cast<ptrdiff_t>(row));
  }
  std::vector<uint8_t> zlib = {0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<uint8_t>(n));
    zlib.push_back(static_cast<uint8_t>(n >> 8));
    zlib.push_back(static_cast<uint8_t>(~n));
    zlib.push_back(static_cast<uint8_t>(~n >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                raw.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
    if (last) break;
  }
  PutBig32(zlib, Adler32(raw));

  std::vector<uint8_t> header;
  PutBig32(header, static_cast<uint32_t>(image.width));
  PutBig32(header, static_cast<uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", {});
  return png;
}

// Writes `image` as a PNG file to `path`; std::runtime_error when it cannot be written.
inline void SavePng(const Image& image, const std::wstring& path) {
  const std::vector<uint8_t> png = EncodePng(image);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create the picture file");
  DWORD written = 0;
  const BOOL ok = WriteFile(file, png.data(), static_cast<DWORD>(png.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != png.size()) throw std::runtime_error("cannot write the picture file");
}

}  // namespace vx::e2e::screenshot
