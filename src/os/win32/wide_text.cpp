/*
 * Converts text in two calls each way: the first measures, the second fills a string of exactly
 * that size. Both calls must get the same clamped length and flags.
 */
#include "os/win32/wide_text.h"

namespace vx::os {

Utf16 AnsiToUtf16(std::string_view text, UINT code_page) {
  // The system call treats a length of 0 as an error, so empty text never reaches it.
  if (text.empty()) return {};
  int n = MultiByteToWideChar(code_page, 0, text.data(), ClampedLength(text.size()), nullptr, 0);
  if (n <= 0) return {};
  Utf16 out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(code_page, 0, text.data(), ClampedLength(text.size()),
                      reinterpret_cast<wchar_t*>(out.data()), n);
  return out;
}

Ansi Utf16ToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, W(text), ClampedLength(text.size()), nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return {};
  Ansi out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, W(text), ClampedLength(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace vx::os
