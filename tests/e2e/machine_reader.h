// Reads back what an installation left on this machine, through the system's own interfaces
// (files, the registry, the service control manager) and the published .lnk layout, never
// through the program's code. The test process shares the Wine prefix with the program it
// checks, so it sees the same drive C:, registry and services.
//
// Header-only and free of the test framework, so that the Windows-side inspector can use it
// as well as the tests. Reads report absence as an empty optional or a `false` flag; only a
// failure that makes the answer unknowable throws MachineError.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lnk_reader.h"

namespace vx::e2e::machine {

class MachineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {

// Owns a kernel handle (files); closes it once.
class FileHandle {
 public:
  explicit FileHandle(HANDLE h) : h_(h) {}
  ~FileHandle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (h_) RegCloseKey(h_);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE h) : h_(h) {}
  ~ScHandle() {
    if (h_) CloseServiceHandle(h_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return h_; }

 private:
  SC_HANDLE h_;
};

inline std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace detail

// ---- Files -------------------------------------------------------------------------------

// The bytes of the file at `path`; nothing when there is no such file. MachineError when it
// exists but cannot be read.
inline std::optional<std::string> FileBytes(const std::wstring& path) {
  detail::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    throw MachineError("cannot open " + detail::Utf8(path) + " (error " + std::to_string(error) +
                       ")");
  }
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
    bytes.append(buffer, read);
  return bytes;
}

// The size of the file at `path`; nothing when there is no such file.
inline std::optional<uint64_t> FileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::nullopt;
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The last-write time of the file at `path` (100 ns units); nothing when there is no such file.
inline std::optional<uint64_t> FileWriteTime(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

struct FolderEntry {
  std::wstring name;  // relative to the folder listed, with backslashes
  bool folder = false;
  uint64_t size = 0;
};

// Everything under `folder`, depth first, names sorted within each folder; nothing when the
// folder does not exist.
inline std::vector<FolderEntry> ListFolder(const std::wstring& folder,
                                           const std::wstring& prefix = L"") {
  std::vector<FolderEntry> found;
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return found;
  std::vector<FolderEntry> here;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    FolderEntry entry;
    entry.name = prefix + name;
    entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    here.push_back(entry);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  std::sort(here.begin(), here.end(), [](const FolderEntry& a, const FolderEntry& b) {
    return _wcsicmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  for (const FolderEntry& entry : here) {
    found.push_back(entry);
    if (entry.folder) {
      const std::wstring inner = entry.name.substr(prefix.size());
      for (FolderEntry& below : ListFolder(folder + L"\\" + inner, entry.name + L"\\"))
        found.push_back(below);
    }
  }
  return found;
}

// The names of the files (not folders) directly in `folder`, sorted.
inline std::vector<std::wstring> FileNames(const std::wstring& folder) {
  std::vector<std::wstring> names;
  for (const FolderEntry& entry : ListFolder(folder))
    if (!entry.folder && entry.name.find(L'\\') == std::wstring::npos) names.push_back(entry.name);
  return names;
}

// ---- Shell folders and shortcuts -----------------------------------------------------------

// The shell's folder `csidl` (CSIDL_PROGRAMS, CSIDL_STARTUP, CSIDL_DESKTOPDIRECTORY, ...),
// without a trailing backslash.
inline std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
    throw MachineError("the shell has no folder " + std::to_string(csidl));
  return path;
}

// The user's program group of the suite in the start menu.
inline std::wstring ProgramGroup() {
  return ShellFolder(CSIDL_PROGRAMS) + L"\\Vexora Suite";
}

// A shortcut as its file says, with the strings that are absent read as empty. A string ends
// at its count or at a zero character, whichever comes first: Wine's link object counts the
// terminating zero in, which Windows does not.
struct Shortcut {
  std::wstring target;
  std::wstring working_dir;
  std::wstring description;
  std::wstring arguments;
  std::wstring icon_location;
  int icon_index = 0;
  uint32_t show_command = 0;
  uint16_t hot_key = 0;
};

// The shortcut file at `path`, read by its published layout; nothing when there is no such
// file. LnkFormatError when it is not a shortcut.
inline std::optional<Shortcut> ReadShortcut(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  const LnkFile lnk = ReadLnk(path);
  auto text = [](const std::optional<std::wstring>& value) {
    const std::wstring all = value.value_or(L"");
    return all.substr(0, all.find(L'\0'));
  };
  Shortcut s;
  s.target = text(lnk.local_base_path);
  s.working_dir = text(lnk.working_dir);
  s.description = text(lnk.description);
  s.arguments = text(lnk.arguments);
  s.icon_location = text(lnk.icon_location);
  s.icon_index = lnk.icon_index;
  s.show_command = lnk.show_command;
  s.hot_key = lnk.hot_key;
  return s;
}

// ---- Registry ------------------------------------------------------------------------------

struct RegistryValue {
  DWORD type = REG_NONE;
  std::wstring text;  // the string data without its terminating zero
};

// The string value `name` of HKEY_LOCAL_MACHINE\`key`; nothing when the key or the value does
// not exist. MachineError for a value that is not a string.
inline std::optional<RegistryValue> MachineString(const std::wstring& key,
                                                  const std::wstring& name) {
  detail::KeyHandle handle;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, handle.out()) !=
      ERROR_SUCCESS)
    return std::nullopt;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(handle.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw MachineError("the registry value " + detail::Utf8(name) + " is no string");
  std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(handle.get(), name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
    throw MachineError("cannot read the registry value " + detail::Utf8(name));
  RegistryValue value;
  value.type = type;
  value.text.assign(data.data(), wcsnlen(data.data(), data.size()));
  return value;
}

inline constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kServiceKey[] = L"SYSTEM\\CurrentControlSet\\Services\\VexoraSvc";
inline constexpr wchar_t kServiceName[] = L"VexoraSvc";

// ---- Services ------------------------------------------------------------------------------

struct Service {
  bool exists = false;
  DWORD state = 0;  // SERVICE_STOPPED, SERVICE_RUNNING, ...
  DWORD service_type = 0;
  DWORD start_type = 0;
  DWORD error_control = 0;
  std::wstring binary_path;
  std::wstring display_name;
  std::wstring account;
};

// The service `name` as the service control manager records it; `exists` false when it has
// none of that name.
inline Service ReadService(const wchar_t* name) {
  Service seen;
  detail::ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager.get()) throw MachineError("OpenSCManagerW failed");
  detail::ScHandle service(
      OpenServiceW(manager.get(), name, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG));
  if (!service.get()) {
    if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return seen;
    throw MachineError("OpenServiceW failed (error " + std::to_string(GetLastError()) + ")");
  }
  seen.exists = true;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service.get(), &status)) throw MachineError("QueryServiceStatus failed");
  seen.state = status.dwCurrentState;
  DWORD needed = 0;
  QueryServiceConfigW(service.get(), nullptr, 0, &needed);
  std::vector<BYTE> block(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(block.data());
  if (!needed || !QueryServiceConfigW(service.get(), config, needed, &needed))
    throw MachineError("QueryServiceConfigW failed");
  seen.service_type = config->dwServiceType;
  seen.start_type = config->dwStartType;
  seen.error_control = config->dwErrorControl;
  seen.binary_path = config->lpBinaryPathName ? config->lpBinaryPathName : L"";
  seen.display_name = config->lpDisplayName ? config->lpDisplayName : L"";
  seen.account = config->lpServiceStartName ? config->lpServiceStartName : L"";
  return seen;
}

inline const char* ServiceStateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
      return "stopped";
    case SERVICE_START_PENDING:
      return "start pending";
    case SERVICE_STOP_PENDING:
      return "stop pending";
    case SERVICE_RUNNING:
      return "running";
    case SERVICE_CONTINUE_PENDING:
      return "continue pending";
    case SERVICE_PAUSE_PENDING:
      return "pause pending";
    case SERVICE_PAUSED:
      return "paused";
    default:
      return "unknown";
  }
}

inline const char* StartTypeName(DWORD start_type) {
  switch (start_type) {
    case SERVICE_BOOT_START:
      return "boot";
    case SERVICE_SYSTEM_START:
      return "system";
    case SERVICE_AUTO_START:
      return "automatic";
    case SERVICE_DEMAND_START:
      return "manual";
    case SERVICE_DISABLED:
      return "disabled";
    default:
      return "unknown";
  }
}

// ---- Clean-up, for tests that need a machine without an installation ------------------------

// Deletes the value `name` of HKEY_LOCAL_MACHINE\`key` when it exists.
inline void DeleteMachineValue(const std::wstring& key, const std::wstring& name) {
  detail::KeyHandle handle;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, handle.out()) ==
      ERROR_SUCCESS)
    RegDeleteValueW(handle.get(), name.c_str());
}

// Stops the service `name` if it runs and removes it, waiting (bounded) until the manager no
// longer knows it.
inline void RemoveService(const wchar_t* name) {
  {
    detail::ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager.get()) return;
    detail::ScHandle service(OpenServiceW(manager.get(), name, SERVICE_ALL_ACCESS));
    if (!service.get()) return;
    SERVICE_STATUS status{};
    ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    for (int i = 0; i < 200; ++i) {
      if (!QueryServiceStatus(service.get(), &status) || status.dwCurrentState == SERVICE_STOPPED)
        break;
      Sleep(50);
    }
    DeleteService(service.get());
  }
  for (int i = 0; i < 200 && ReadService(name).exists; ++i) Sleep(50);
}

}  // namespace vx::e2e::machine
