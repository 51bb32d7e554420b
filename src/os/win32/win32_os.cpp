/*
 * Answers locale, special-folder and resource queries by thin calls into Windows, turning its
 * buffers and return codes into the program's own types. Failures come back as values: an empty
 * text, 0, nullopt or kCompareFailed. Text conversion in both directions is left to the helpers of
 * wide_text.h.
 */
#include "os/win32/win32_os.h"

#include <windows.h>
#include <shlobj.h>

#include "os/win32/wide_text.h"

namespace vx::os {

Ansi Win32Locale::ToAnsi(std::u16string_view text) const {
  return Utf16ToAnsi(text);
}

Utf16 Win32Locale::FromAnsi(std::string_view text) const {
  return FromCodePage(CP_ACP, text);
}

Utf16 Win32Locale::FromCodePage(unsigned code_page, std::string_view text) const {
  return AnsiToUtf16(text, code_page);
}

namespace {

// CompareStringA for the user's locale over the full length of both texts.
CompareResult CompareForUser(DWORD flags, std::string_view a, std::string_view b) {
  // Explicit lengths let the views go without a terminator. CompareStringA returns 0 on failure,
  // which falls to the default branch and so cannot pass for an order.
  switch (CompareStringA(LOCALE_USER_DEFAULT, flags, a.data(), ClampedLength(a.size()), b.data(),
                         ClampedLength(b.size()))) {
    case CSTR_LESS_THAN:
      return kLessThan;
    case CSTR_EQUAL:
      return kEqual;
    case CSTR_GREATER_THAN:
      return kGreaterThan;
    default:
      return kCompareFailed;
  }
}

}  // namespace

CompareResult Win32Locale::CompareUserDefault(std::string_view a, std::string_view b) const {
  return CompareForUser(0, a, b);
}

CompareResult Win32Locale::CompareUserDefaultIgnoreCase(std::string_view a,
                                                        std::string_view b) const {
  return CompareForUser(NORM_IGNORECASE, a, b);
}

uint16_t Win32Locale::UserDefaultLangId() const {
  return GetUserDefaultLangID();
}

Utf16 Win32Locale::LanguageName(uint16_t langid) const {
  wchar_t buffer[255];
  int n = GetLocaleInfoW(MAKELCID(langid, SORT_DEFAULT), LOCALE_SLANGUAGE, buffer, 255);
  // The count includes the terminator: a name of seven letters gives 8 and keeps 7. Failure gives
  // 0 and an empty name 1, so both end here.
  if (n <= 1) return {};
  return Utf16(reinterpret_cast<const char16_t*>(buffer), static_cast<size_t>(n - 1));
}

unsigned Win32Locale::DefaultAnsiCodePage(uint16_t langid) const {
  wchar_t buffer[16];
  // The code page arrives as decimal digits, "1252" becoming 1252. A language without an ANSI code
  // page reads as 0, the same as a failure.
  if (GetLocaleInfoW(MAKELCID(langid, SORT_DEFAULT), LOCALE_IDEFAULTANSICODEPAGE, buffer, 16) <= 0)
    return 0;
  return static_cast<unsigned>(wcstoul(buffer, nullptr, 10));
}

unsigned Win32Locale::SystemAnsiCodePage() const {
  return GetACP();
}

bool Win32Locale::IsLeadByte(unsigned char byte) const {
  return IsDBCSLeadByte(byte) != FALSE;
}

Ansi Win32Shell::SpecialFolderPath(int csidl) const {
  char buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return Ansi(buffer);
}

std::optional<Bytes> Win32Resources::FindRcData(std::u16string_view name) const {
  // FindResourceW needs a terminated name, which a view does not promise.
  Utf16 z(name);
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, W(z), RT_RCDATA);
  if (!info) return std::nullopt;
  HGLOBAL handle = LoadResource(module, info);
  DWORD size = SizeofResource(module, info);
  const void* data = handle ? LockResource(handle) : nullptr;
  if (!data) return std::nullopt;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Copied out, so the caller's bytes do not depend on the module's mapped resource.
  return Bytes(bytes, bytes + size);
}

}  // namespace vx::os
