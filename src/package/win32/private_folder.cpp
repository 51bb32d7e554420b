#include "package/win32/private_folder.h"

#include <ntsecapi.h>
#include <sddl.h>

namespace vx::package {
namespace {

// Owner Administrators; a protected DACL (nothing inherited from the temporary folder) with
// full control for Administrators and SYSTEM, inherited by files and folders made inside.
constexpr wchar_t kFolderSecurity[] = L"O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";

std::wstring RandomHex() {
  unsigned char bytes[8] = {};
  if (!RtlGenRandom(bytes, sizeof bytes)) {
    // Without the system's generator the name is still new (CreateDirectory refuses one that
    // exists); only harder to guess beforehand, which the DACL makes harmless anyway.
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const unsigned long long mix = static_cast<unsigned long long>(counter.QuadPart) ^
                                   (0x9E3779B97F4A7C15ull * GetCurrentProcessId());
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(mix >> (8 * i));
  }
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (unsigned char b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

}  // namespace

std::wstring MakePrivateFolder(DWORD& error) {
  wchar_t windows[MAX_PATH];
  const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    error = length ? ERROR_BUFFER_OVERFLOW : GetLastError();
    return {};
  }
  std::wstring temp = windows;
  if (temp.back() != L'\\') temp += L'\\';
  temp += L"Temp\\";

  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kFolderSecurity, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    error = GetLastError();
    return {};
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  std::wstring folder;
  error = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < 16 && error == ERROR_ALREADY_EXISTS; ++attempt) {
    folder = temp + L"VexoraSetup-" + RandomHex();
    error = CreateDirectoryW(folder.c_str(), &attributes) ? ERROR_SUCCESS : GetLastError();
  }
  LocalFree(descriptor);
  if (error != ERROR_SUCCESS) folder.clear();
  return folder;
}

bool RemoveFolderTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      const DWORD attributes = found.dwFileAttributes;
      if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveFolderTree(path);
      else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(path.c_str());
      else
        // The program that ran from here has ended, but its file may be let go a moment later.
        // Tried again in short steps, for a second at the most.
        for (int attempt = 0; attempt < 100 && !DeleteFileW(path.c_str()); ++attempt) Sleep(10);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (RemoveDirectoryW(folder.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace vx::package
