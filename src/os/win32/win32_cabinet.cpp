// The cabinet family: cabinet.dll's FDI functions over memory streams, and the private folder in
// the system's temporary folder.
#include <windows.h>
#include <fdi.h>
#include <fcntl.h>
#include <ntsecapi.h>
#include <sddl.h>

#include <cstring>
#include <memory>
#include <utility>

#include "os/win32/system_library.h"
#include "os/win32/win32_os.h"

namespace vx::os {
namespace {

// A stream FDI reads or writes through the callbacks below: the cabinet in memory, or one file
// it unpacks. FDI's handles are pointers to these.
struct Stream {
  const Bytes* input = nullptr;  // the cabinet; null for a file being written
  Bytes output;
  size_t at = 0;
  long expected = 0;  // a file's size as the cabinet gives it
};

// The cabinet of the Extract under way (the program has one thread; FDI's open callback has no
// context of its own).
const Bytes* g_cabinet = nullptr;

Stream* StreamOf(INT_PTR handle) {
  return reinterpret_cast<Stream*>(handle);
}

FNALLOC(Allocate) {
  return HeapAlloc(GetProcessHeap(), 0, cb);
}
FNFREE(Free) {
  HeapFree(GetProcessHeap(), 0, pv);
}
// The only file FDI opens by name is the cabinet.
FNOPEN(Open) {
  static_cast<void>(pszFile);
  static_cast<void>(pmode);
  if (!g_cabinet || (oflag & (_O_WRONLY | _O_RDWR | _O_CREAT))) return -1;
  auto* stream = new (std::nothrow) Stream;
  if (!stream) return -1;
  stream->input = g_cabinet;
  return reinterpret_cast<INT_PTR>(stream);
}
FNREAD(Read) {
  Stream* s = StreamOf(hf);
  if (!s->input) return static_cast<UINT>(-1);
  const size_t n = std::min<size_t>(cb, s->input->size() - std::min(s->at, s->input->size()));
  if (n) std::memcpy(pv, s->input->data() + s->at, n);
  s->at += n;
  return static_cast<UINT>(n);
}
FNWRITE(Write) {
  Stream* s = StreamOf(hf);
  if (s->input) return static_cast<UINT>(-1);
  try {
    const auto* bytes = static_cast<const uint8_t*>(pv);
    s->output.insert(s->output.end(), bytes, bytes + cb);
  } catch (const std::bad_alloc&) {
    return static_cast<UINT>(-1);
  }
  return cb;
}
FNCLOSE(Close) {
  delete StreamOf(hf);
  return 0;
}
FNSEEK(Seek) {
  Stream* s = StreamOf(hf);
  const long long size = s->input ? static_cast<long long>(s->input->size())
                                  : static_cast<long long>(s->output.size());
  long long base = 0;
  if (seektype == SEEK_CUR) base = static_cast<long long>(s->at);
  if (seektype == SEEK_END) base = size;
  const long long to = base + dist;
  if (to < 0 || to > size) return -1;
  s->at = static_cast<size_t>(to);
  return static_cast<__LONG32>(to);
}

struct Unpacking {
  std::vector<CabinetFile>* files;
  bool damaged = false;
};

FNFDINOTIFY(Notify) {
  auto* unpacking = static_cast<Unpacking*>(pfdin->pv);
  switch (fdint) {
    case fdintCOPY_FILE: {
      auto* stream = new (std::nothrow) Stream;
      if (!stream) return -1;
      stream->expected = pfdin->cb;
      return reinterpret_cast<INT_PTR>(stream);
    }
    case fdintCLOSE_FILE_INFO: {
      std::unique_ptr<Stream> stream(StreamOf(pfdin->hf));
      if (static_cast<long long>(stream->output.size()) != stream->expected) {
        unpacking->damaged = true;
        return FALSE;
      }
      try {
        unpacking->files->push_back({pfdin->psz1, std::move(stream->output)});
      } catch (const std::bad_alloc&) {
        return FALSE;
      }
      return TRUE;
    }
    case fdintPARTIAL_FILE:
    case fdintNEXT_CABINET:
      // Continued from or into another cabinet: this one is not whole.
      unpacking->damaged = true;
      return -1;
    default:
      return 0;
  }
}

using FdiCreateFn = decltype(&FDICreate);
using FdiCopyFn = decltype(&FDICopy);
using FdiDestroyFn = decltype(&FDIDestroy);

}  // namespace

ErrorCode Win32Cabinet::Extract(const Bytes& data, std::vector<CabinetFile>& files) {
  files.clear();
  // Not a known DLL: loaded from the system folder only, and only by a setup that carries a
  // cabinet.
  HMODULE cabinet = LoadSystemLibrary(L"cabinet.dll");
  if (!cabinet) return GetLastError();
  FdiCreateFn create = nullptr;
  FdiCopyFn copy = nullptr;
  FdiDestroyFn destroy = nullptr;
  BindExport(cabinet, "FDICreate", create);
  BindExport(cabinet, "FDICopy", copy);
  BindExport(cabinet, "FDIDestroy", destroy);
  if (!create || !copy || !destroy) return kErrorProcNotFound;

  ERF error{};
  HFDI fdi = create(Allocate, Free, Open, Read, Write, Close, Seek, cpuUNKNOWN, &error);
  if (!fdi) return kErrorNotEnoughMemory;
  g_cabinet = &data;
  Unpacking unpacking{&files};
  char name[] = "payload.cab";
  char path[] = "";
  const BOOL copied = copy(fdi, name, path, 0, Notify, nullptr, &unpacking);
  g_cabinet = nullptr;
  destroy(fdi);
  if (copied && !unpacking.damaged) return kErrorSuccess;
  files.clear();
  if (!unpacking.damaged && error.erfOper == FDIERROR_ALLOC_FAIL) return kErrorNotEnoughMemory;
  return kErrorInvalidData;
}

Ansi Win32Cabinet::SystemTemporaryFolder() const {
  char windows[MAX_PATH];
  const UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  Ansi folder(windows, length);
  if (folder.back() != '\\') folder += '\\';
  return folder + "Temp";
}

Ansi Win32Cabinet::RandomHex(int bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Ansi text;
  for (int i = 0; i < bytes; ++i) {
    unsigned char byte = 0;
    if (!RtlGenRandom(&byte, 1)) {
      // Without the system's generator the name is still new (CreateNewFolder refuses one that
      // exists); only easier to guess beforehand, which its rights make harmless.
      LARGE_INTEGER counter;
      QueryPerformanceCounter(&counter);
      byte = static_cast<unsigned char>(counter.QuadPart ^ (counter.QuadPart >> 8) ^
                                        GetCurrentProcessId());
    }
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

ErrorCode Win32Cabinet::CreateNewFolder(const Ansi& path, const Ansi& sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return GetLastError();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  ErrorCode result = kErrorSuccess;
  if (!CreateDirectoryA(path.c_str(), &attributes)) result = GetLastError();
  LocalFree(descriptor);
  return result;
}

ErrorCode Win32Cabinet::RemoveFolder(const Ansi& path) {
  ErrorCode first = kErrorSuccess;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const ErrorCode code = GetLastError();
    if (code == kErrorPathNotFound || code == kErrorFileNotFound) return kErrorSuccess;
    first = code;
  } else {
    do {
      const Ansi name = found.cFileName;
      if (name == "." || name == "..") continue;
      const Ansi entry = path + "\\" + name;
      const DWORD attributes = found.dwFileAttributes;
      BOOL removed = TRUE;
      if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(entry.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        removed = DeleteFileA(entry.c_str());
      else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        removed = RemoveDirectoryA(entry.c_str());  // the link, never what it names
      if (!removed && !first) first = GetLastError();
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  if (!RemoveDirectoryA(path.c_str())) {
    const ErrorCode code = GetLastError();
    if (code != kErrorFileNotFound && !first) first = code;
  }
  return first;
}

}  // namespace vx::os
