// The capture path of the screenshot harness (hosts/screenshots.cpp, scripts/screenshots.sh):
// a picture of the real wizard window is the window's size, shows more than one colour, and is
// a PNG file whose checksums and image data a reader accepts; the language list, dropped down,
// paints its items.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "install_exe_test.h"
#include "screenshot.h"

namespace vx::e2e {
namespace {

namespace s = screenshot;

uint32_t Big32(const std::vector<uint8_t>& data, size_t at) {
  return (uint32_t{data.at(at)} << 24) | (uint32_t{data.at(at + 1)} << 16) |
         (uint32_t{data.at(at + 2)} << 8) | data.at(at + 3);
}

TEST(PngChecksums, MatchPublishedValues) {
  const std::string iend = "IEND";
  EXPECT_EQ(s::detail::Crc32(reinterpret_cast<const uint8_t*>(iend.data()), iend.size()),
            0xAE426082u);
  const std::string text = "Wikipedia";
  EXPECT_EQ(s::detail::Adler32(std::vector<uint8_t>(text.begin(), text.end())), 0x11E60398u);
}

size_t Colours(const s::Image& image) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
    seen.insert((uint32_t{image.rgb[i]} << 16) | (uint32_t{image.rgb[i + 1]} << 8) |
                image.rgb[i + 2]);
  return seen.size();
}

using Screenshot = InstallExeTest;

TEST_F(Screenshot, OfTheWizardIsAReadablePngOfTheWindow) {
  Window form = Start(L"").WaitForWindow(L"Main");
  RECT r{};
  GetWindowRect(form.handle(), &r);
  // A window just shown may not be painted yet: the screen is read until it shows more than a
  // few colours.
  s::Image image;
  size_t colours = 0;
  WaitUntil([&] {
    image = s::Capture(form.handle());
    colours = Colours(image);
    return colours > 16;
  });
  EXPECT_GT(colours, 16u) << "the picture is nearly one colour: the screen was not read";
  EXPECT_EQ(image.width, r.right - r.left);
  EXPECT_EQ(image.height, r.bottom - r.top);

  // Chunk by chunk: lengths, checksums, and the image data back out of the stored blocks.
  const std::vector<uint8_t> png = s::EncodePng(image);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
  std::vector<std::string> types;
  std::vector<uint8_t> zlib;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = Big32(png, at);
    ASSERT_LE(at + 12 + length, png.size());
    types.emplace_back(png.begin() + static_cast<ptrdiff_t>(at + 4),
                       png.begin() + static_cast<ptrdiff_t>(at + 8));
    EXPECT_EQ(Big32(png, at + 8 + length), s::detail::Crc32(&png[at + 4], 4 + length))
        << types.back();
    if (types.back() == "IHDR") {
      EXPECT_EQ(Big32(png, at + 8), static_cast<uint32_t>(image.width));
      EXPECT_EQ(Big32(png, at + 12), static_cast<uint32_t>(image.height));
    }
    if (types.back() == "IDAT")
      zlib.insert(zlib.end(), png.begin() + static_cast<ptrdiff_t>(at + 8),
                  png.begin() + static_cast<ptrdiff_t>(at + 8 + length));
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  ASSERT_GT(zlib.size(), 6u);
  EXPECT_EQ(((zlib[0] << 8) | zlib[1]) % 31, 0);  // the zlib header's check bits
  std::vector<uint8_t> raw;
  size_t at = 2;
  for (bool last = false; !last;) {
    ASSERT_LE(at + 5, zlib.size());
    last = zlib[at] & 1;
    const size_t n = zlib[at + 1] | (zlib[at + 2] << 8);
    EXPECT_EQ(n ^ (zlib[at + 3] | (zlib[at + 4] << 8)), 0xFFFFu);
    raw.insert(raw.end(), zlib.begin() + static_cast<ptrdiff_t>(at + 5),
               zlib.begin() + static_cast<ptrdiff_t>(at + 5 + n));
    at += 5 + n;
  }
  EXPECT_EQ(Big32(zlib, at), s::detail::Adler32(raw));
  const size_t row = static_cast<size_t>(image.width) * 3;
  ASSERT_EQ(raw.size(), (row + 1) * static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; y += image.height / 7 + 1) {
    const size_t from = static_cast<size_t>(y) * (row + 1);
    EXPECT_EQ(raw[from], 0);
    EXPECT_TRUE(
        std::equal(raw.begin() + static_cast<ptrdiff_t>(from + 1),
                   raw.begin() + static_cast<ptrdiff_t>(from + 1 + row),
                   image.rgb.begin() + static_cast<ptrdiff_t>(row * static_cast<size_t>(y))))
        << "row " << y;
  }
  form.PostClose();
  ExpectExitCode(0);
}

// The language list, dropped down, paints its items: it paints none while it is told not to
// redraw, as it is while its items are filled in.
TEST_F(Screenshot, TheLanguageListDroppedDownShowsItsItems) {
  Window form = Start(L"").WaitForWindow(L"Main");
  const HWND languages = form.Child(L"cbLanguage").handle();
  SendMessageW(languages, CB_SHOWDROPDOWN, TRUE, 0);
  DWORD pid = 0;
  GetWindowThreadProcessId(form.handle(), &pid);
  HWND list = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND w = FindWindowExW(nullptr, nullptr, L"ComboLBox", nullptr); w;
         w = FindWindowExW(nullptr, w, L"ComboLBox", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid && IsWindowVisible(w)) list = w;
    }
    return list != nullptr;
  })) << "the language list did not drop down";
  size_t list_colours = 0;
  WaitUntil([&] {
    list_colours = Colours(s::Capture(list));
    return list_colours > 8;
  });
  EXPECT_GT(list_colours, 8u) << "the dropped-down language list shows no items";
  SendMessageW(languages, CB_SHOWDROPDOWN, FALSE, 0);
  form.PostClose();
  ExpectExitCode(0);
}

}  // namespace
}  // namespace vx::e2e
