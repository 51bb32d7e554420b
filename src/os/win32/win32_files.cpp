// The Win32 file, registry, profile, clock and process families, through the A
// functions. Every failure reports the call's own code: the registry's return value, or
// GetLastError where the function documents it.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "os/win32/wide_text.h"
#include "os/win32/win32_os.h"

namespace vx::os {
namespace {

// A kernel object handle of CreateFileA; closed once, when the owner goes.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(FileHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// An open registry key; closed with RegCloseKey when the owner goes.
class KeyHandle {
 public:
  explicit KeyHandle(HKEY key) : key_(key) {}
  KeyHandle(KeyHandle&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
  KeyHandle& operator=(KeyHandle&& other) noexcept {
    std::swap(key_, other.key_);
    return *this;
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  ~KeyHandle() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_;
};

// A shell item list the shell allocated; freed with CoTaskMemFree when the owner goes.
class ItemList {
 public:
  ItemList() = default;
  ItemList(ItemList&& other) noexcept : list_(std::exchange(other.list_, nullptr)) {}
  ItemList& operator=(ItemList&& other) noexcept {
    std::swap(list_, other.list_);
    return *this;
  }
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { CoTaskMemFree(list_); }
  PIDLIST_ABSOLUTE get() const { return list_; }
  PIDLIST_ABSOLUTE* receive() { return &list_; }

 private:
  PIDLIST_ABSOLUTE list_ = nullptr;
};

ErrorCode LastError() {
  return GetLastError();
}

DWORD Chunk(size_t remaining) {
  return static_cast<DWORD>(std::min<size_t>(remaining, 1u << 20));
}

// Writes all of `data` at the file's current position.
ErrorCode WriteAll(HANDLE file, const Bytes& data) {
  size_t done = 0;
  while (done < data.size()) {
    DWORD written = 0;
    if (!::WriteFile(file, data.data() + done, Chunk(data.size() - done), &written, nullptr))
      return LastError();
    if (written == 0) return kErrorDiskFull;
    done += written;
  }
  return kErrorSuccess;
}

DWORD Attributes(const Ansi& path) {
  return GetFileAttributesA(path.c_str());
}

bool IsFolder(const Ansi& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(KeyHandle key) : key_(std::move(key)) {}

  ErrorCode ReadString(const Ansi& name, Ansi& value) const override {
    // The value may change between the size query and the read: ask again while it grows.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0;
      DWORD size = 0;
      LONG result = RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size);
      if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
      if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATATYPE;
      Ansi buffer(size + 1, '\0');
      DWORD filled = size;
      result = RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(buffer.data()), &filled);
      if (result == ERROR_MORE_DATA) continue;
      if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
      if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATATYPE;
      buffer.resize(std::min<size_t>(filled, buffer.size()));
      value.assign(buffer.c_str());  // the text ends at its first zero
      return kErrorSuccess;
    }
    return ERROR_MORE_DATA;
  }

  ErrorCode WriteString(const Ansi& name, const Ansi& value) override {
    if (value.size() >= std::numeric_limits<DWORD>::max()) return kErrorInvalidParameter;
    return static_cast<ErrorCode>(RegSetValueExA(key_.get(), name.c_str(), 0, REG_SZ,
                                                 reinterpret_cast<const BYTE*>(value.c_str()),
                                                 static_cast<DWORD>(value.size() + 1)));
  }

  ErrorCode DeleteValue(const Ansi& name) override {
    return static_cast<ErrorCode>(RegDeleteValueA(key_.get(), name.c_str()));
  }

  ErrorCode ReadValue(const Ansi& name, RegistryValue& value) const override {
    // The value may change between the size query and the read: ask again while it grows.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0;
      DWORD size = 0;
      LONG result = RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type, nullptr, &size);
      if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
      std::vector<uint8_t> data(size);
      DWORD filled = size;
      result = RegQueryValueExA(key_.get(), name.c_str(), nullptr, &type,
                                data.empty() ? nullptr : data.data(), &filled);
      if (result == ERROR_MORE_DATA) continue;
      if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
      data.resize(std::min<size_t>(filled, data.size()));
      value.type = type;
      value.data = std::move(data);
      return kErrorSuccess;
    }
    return ERROR_MORE_DATA;
  }

  ErrorCode WriteValue(const Ansi& name, const RegistryValue& value) override {
    if (value.data.size() >= std::numeric_limits<DWORD>::max()) return kErrorInvalidParameter;
    return static_cast<ErrorCode>(RegSetValueExA(key_.get(), name.c_str(), 0, value.type,
                                                 value.data.data(),
                                                 static_cast<DWORD>(value.data.size())));
  }

  ErrorCode ReadOwner(Ansi& sid) const override {
    DWORD size = 0;
    LONG result = RegGetKeySecurity(key_.get(), OWNER_SECURITY_INFORMATION, nullptr, &size);
    if (result != ERROR_INSUFFICIENT_BUFFER) return static_cast<ErrorCode>(result);
    std::vector<BYTE> descriptor(size);
    result = RegGetKeySecurity(key_.get(), OWNER_SECURITY_INFORMATION, descriptor.data(), &size);
    if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted)) return LastError();
    if (!owner) return kErrorInvalidOwner;
    char* text = nullptr;
    if (!ConvertSidToStringSidA(owner, &text)) return LastError();
    sid = text;
    LocalFree(text);
    return kErrorSuccess;
  }

 private:
  KeyHandle key_;
};

}  // namespace

Ansi Win32Shell::ShellFolderPath(int csidl) const {
  ItemList list;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, list.receive())) || !list.get()) return {};
  char buffer[MAX_PATH] = {};
  if (!SHGetPathFromIDListA(list.get(), buffer)) return {};
  return Ansi(buffer);
}

bool Win32FileSystem::FileExists(const Ansi& path) const {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Win32FileSystem::DirectoryExists(const Ansi& path) const {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

Ansi Win32FileSystem::FullPathName(const Ansi& path) const {
  if (path.empty()) return path;
  Ansi buffer(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD length =
        GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return path;
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.assign(length + 1, '\0');  // the size it needs, with its zero
  }
  return path;
}

namespace {

// A security descriptor made from SDDL text; freed with LocalFree when the owner goes.
class Descriptor {
 public:
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { LocalFree(descriptor_); }
  // kErrorSuccess, or why the text is no descriptor.
  ErrorCode Parse(const Ansi& sddl) {
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                             &descriptor_, nullptr))
      return kErrorSuccess;
    return LastError();
  }
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }
  PSECURITY_DESCRIPTOR* receive() { return &descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Each missing folder of `path` from the top down, made with `attributes` (null: inherited).
ErrorCode CreateFolders(const Ansi& path, SECURITY_ATTRIBUTES* attributes) {
  // Each folder from the top down; a backslash that is the second byte of a double-byte
  // character separates nothing.
  Ansi folder;
  auto create = [&]() -> ErrorCode {
    if (folder.empty() || folder.back() == ':' || IsFolder(folder)) return kErrorSuccess;
    if (folder == "\\" || (folder.size() <= 2 && folder.find_first_not_of('\\') == Ansi::npos))
      return kErrorSuccess;
    if (CreateDirectoryA(folder.c_str(), attributes)) return kErrorSuccess;
    const ErrorCode error = LastError();
    // Another program may have made it meanwhile.
    return error == ERROR_ALREADY_EXISTS && IsFolder(folder) ? kErrorSuccess : error;
  };
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if ((c == '\\' || c == '/') && i > 0) {
      // Network paths: the server and share names are no folders to make.
      const bool unc_head =
          path.rfind("\\\\", 0) == 0 &&
          std::count(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(i), '\\') < 4;
      if (!unc_head)
        if (ErrorCode error = create()) return error;
    }
    folder.push_back(c);
    if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) folder.push_back(path[++i]);
  }
  return create();
}

}  // namespace

ErrorCode Win32FileSystem::CreateDirectories(const Ansi& path) {
  return CreateFolders(path, nullptr);
}

ErrorCode Win32FileSystem::CreateDirectoriesWithSecurity(const Ansi& path, const Ansi& sddl) {
  Descriptor descriptor;
  if (ErrorCode error = descriptor.Parse(sddl)) return error;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  return CreateFolders(path, &attributes);
}

ErrorCode Win32FileSystem::ReadSecurity(const Ansi& path, Ansi& sddl) const {
  constexpr SECURITY_INFORMATION kWhat = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  Descriptor descriptor;
  const DWORD result = GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, kWhat, nullptr, nullptr,
                                             nullptr, nullptr, descriptor.receive());
  if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
  char* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.get(), SDDL_REVISION_1,
                                                            kWhat, &text, nullptr))
    return LastError();
  sddl = text;
  LocalFree(text);
  return kErrorSuccess;
}

// SeRestorePrivilege and SeTakeOwnershipPrivilege enabled in the process's token while the
// object lives (where the token has them), as they were again afterwards: setting an owner other
// than the caller's own needs the first.
class OwnerPrivileges {
 public:
  OwnerPrivileges() {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_))
      return;
    struct {
      DWORD count;
      LUID_AND_ATTRIBUTES privileges[2];
    } wanted{2, {}};
    if (!LookupPrivilegeValueA(nullptr, "SeRestorePrivilege", &wanted.privileges[0].Luid) ||
        !LookupPrivilegeValueA(nullptr, "SeTakeOwnershipPrivilege", &wanted.privileges[1].Luid))
      return;
    wanted.privileges[0].Attributes = wanted.privileges[1].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD size = sizeof previous_;
    adjusted_ = AdjustTokenPrivileges(token_, FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&wanted),
                                      sizeof previous_,
                                      reinterpret_cast<TOKEN_PRIVILEGES*>(&previous_), &size);
  }
  OwnerPrivileges(const OwnerPrivileges&) = delete;
  OwnerPrivileges& operator=(const OwnerPrivileges&) = delete;
  ~OwnerPrivileges() {
    if (adjusted_ && previous_.count)
      AdjustTokenPrivileges(token_, FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&previous_), 0,
                            nullptr, nullptr);
    if (token_) CloseHandle(token_);
  }

 private:
  HANDLE token_ = nullptr;
  BOOL adjusted_ = FALSE;
  struct {
    DWORD count;
    LUID_AND_ATTRIBUTES privileges[2];
  } previous_{};
};

namespace {

// The parts of a descriptor made from SDDL text that SetNamedSecurityInfoA takes.
struct DescriptorParts {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  bool is_protected = false;
};

ErrorCode Parts(const Descriptor& descriptor, DescriptorParts& parts) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!GetSecurityDescriptorOwner(descriptor.get(), &parts.owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor.get(), &present, &parts.dacl, &defaulted) ||
      !GetSecurityDescriptorControl(descriptor.get(), &control, &revision))
    return LastError();
  if (!present) return kErrorInvalidParameter;
  parts.is_protected = (control & SE_DACL_PROTECTED) != 0;
  return kErrorSuccess;
}

SECURITY_INFORMATION DaclInformation(const DescriptorParts& parts) {
  return DACL_SECURITY_INFORMATION | (parts.is_protected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                         : UNPROTECTED_DACL_SECURITY_INFORMATION);
}

ErrorCode SetNamed(const Ansi& path, SECURITY_INFORMATION what, PSID owner, PACL dacl) {
  return static_cast<ErrorCode>(SetNamedSecurityInfoA(
      const_cast<char*>(path.c_str()), SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr));
}

// Enables the privilege of taking ownership of any object in the process's token; whether it
// is enabled now (a token without it, not run as an administrator, cannot).
bool EnableTakeOwnership() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  const bool enabled =
      LookupPrivilegeValueA(nullptr, "SeTakeOwnershipPrivilege", &privileges.Privileges[0].Luid) &&
      AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
      GetLastError() == ERROR_SUCCESS;
  CloseHandle(token);
  return enabled;
}

// Opens the name itself, a link not followed, a folder as well as a file, for no more than
// looking at it.
FileHandle OpenItself(const Ansi& path) {
  return FileHandle(CreateFileA(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

class Win32HeldFolder : public HeldFolder {
 public:
  Win32HeldFolder(FileHandle handle, FileIdentity identity)
      : handle_(std::move(handle)), identity_(identity) {}
  const FileIdentity& Identity() const override { return identity_; }
  ErrorCode FinalPath(Ansi& path) const override {
    Ansi buffer(MAX_PATH, '\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
      const DWORD length =
          GetFinalPathNameByHandleA(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (length == 0) return LastError();
      if (length < buffer.size()) {
        buffer.resize(length);
        // "\\?\C:\..." and "\\?\UNC\server\share\...": the path without its prefix.
        if (buffer.rfind("\\\\?\\UNC\\", 0) == 0)
          buffer = "\\\\" + buffer.substr(8);
        else if (buffer.rfind("\\\\?\\", 0) == 0)
          buffer.erase(0, 4);
        path = buffer;
        return kErrorSuccess;
      }
      buffer.assign(length + 1, '\0');
    }
    return kErrorInsufficientBuffer;
  }

 private:
  FileHandle handle_;
  FileIdentity identity_;
};

}  // namespace

ErrorCode Win32FileSystem::WriteSecurity(const Ansi& path, const Ansi& sddl) {
  Descriptor descriptor;
  if (ErrorCode error = descriptor.Parse(sddl)) return error;
  DescriptorParts parts;
  if (ErrorCode error = Parts(descriptor, parts)) return error;
  SECURITY_INFORMATION what = DaclInformation(parts);
  if (parts.owner) what |= OWNER_SECURITY_INFORMATION;
  // For this step only.
  std::optional<OwnerPrivileges> privileges;
  if (parts.owner) privileges.emplace();
  return SetNamed(path, what, parts.owner, parts.dacl);
}

ErrorCode Win32FileSystem::TakeOverSecurity(const Ansi& path, const Ansi& sddl) {
  Descriptor descriptor;
  if (ErrorCode error = descriptor.Parse(sddl)) return error;
  DescriptorParts parts;
  if (ErrorCode error = Parts(descriptor, parts)) return error;
  PathFacts facts;
  if (ErrorCode error = Inspect(path, facts)) return error;
  if (facts.link) return kErrorReparsePoint;
  if (parts.owner) {
    // The owner first: as the owner, administrators may then always change the DACL.
    ErrorCode error = SetNamed(path, OWNER_SECURITY_INFORMATION, parts.owner, nullptr);
    if (error == ERROR_ACCESS_DENIED && EnableTakeOwnership())
      error = SetNamed(path, OWNER_SECURITY_INFORMATION, parts.owner, nullptr);
    if (error) return error;
  }
  return SetNamed(path, DaclInformation(parts), nullptr, parts.dacl);
}

ErrorCode Win32FileSystem::Inspect(const Ansi& path, PathFacts& facts) const {
  const FileHandle handle = OpenItself(path);
  if (!handle.valid()) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return LastError();
  facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.identity = IdentityOf(info);
  return kErrorSuccess;
}

ErrorCode Win32FileSystem::ListFolder(const Ansi& folder, std::vector<FolderEntry>& entries) const {
  Ansi pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  std::vector<FolderEntry> names;
  if (search == INVALID_HANDLE_VALUE) {
    const ErrorCode error = LastError();
    // A drive's root has no "." and "..": empty, it has no names at all.
    if (error == ERROR_FILE_NOT_FOUND && IsFolder(folder)) {
      entries.clear();
      return kErrorSuccess;
    }
    // A file's name with "\\*": Windows says ERROR_DIRECTORY, Wine ERROR_INVALID_NAME.
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
        error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME) {
      const DWORD attributes = Attributes(folder);
      if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return kErrorDirectory;
      return kErrorPathNotFound;
    }
    return error;
  }
  do {
    const Ansi name = found.cFileName;
    if (name == "." || name == "..") continue;
    names.push_back({name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                     (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
  } while (FindNextFileA(search, &found));
  const ErrorCode error = LastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return error;
  entries = std::move(names);
  return kErrorSuccess;
}

ErrorCode Win32FileSystem::HoldFolder(const Ansi& path, std::unique_ptr<HeldFolder>& folder) {
  folder.reset();
  // Without delete sharing: nobody renames or deletes it while it is held.
  FileHandle handle(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return LastError();
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return kErrorDirectory;
  folder = std::make_unique<Win32HeldFolder>(std::move(handle), IdentityOf(info));
  return kErrorSuccess;
}

ErrorCode Win32FileSystem::CopyFile(const Ansi& source, const Ansi& destination,
                                    bool fail_if_exists) {
  if (CopyFileA(source.c_str(), destination.c_str(), fail_if_exists ? TRUE : FALSE))
    return kErrorSuccess;
  return LastError();
}

ErrorCode Win32FileSystem::DeleteFile(const Ansi& path) {
  if (DeleteFileA(path.c_str())) return kErrorSuccess;
  return LastError();
}

ErrorCode Win32FileSystem::ReadFile(const Ansi& path, Bytes& data) const {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return LastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return LastError();
  if (static_cast<unsigned long long>(size.QuadPart) > std::numeric_limits<size_t>::max() / 2)
    return kErrorNotEnoughMemory;
  Bytes buffer(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < buffer.size()) {
    DWORD read = 0;
    if (!::ReadFile(file.get(), buffer.data() + done, Chunk(buffer.size() - done), &read, nullptr))
      return LastError();
    if (read == 0) break;  // the file became shorter meanwhile
    done += read;
  }
  buffer.erase(buffer.begin() + static_cast<std::ptrdiff_t>(done), buffer.end());
  data = std::move(buffer);
  return kErrorSuccess;
}

bool Win32FileSystem::SameFile(const Ansi& a, const Ansi& b) const {
  // Opened for no access at all, so that a running program's file or one that another program
  // holds without sharing can still be looked at.
  auto identity = [](const Ansi& path, BY_HANDLE_FILE_INFORMATION& info) {
    FileHandle file(CreateFileA(path.c_str(), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && GetFileInformationByHandle(file.get(), &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  };
  BY_HANDLE_FILE_INFORMATION first{};
  BY_HANDLE_FILE_INFORMATION second{};
  // The second first: where the setup compares a file with its installed copy, that is the
  // copy, which a new installation does not have yet. Some network redirectors give every file
  // the index 0: that tells nothing.
  return identity(b, second) && identity(a, first) &&
         (first.nFileIndexHigh != 0 || first.nFileIndexLow != 0) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

ErrorCode Win32FileSystem::WriteFile(const Ansi& path, const Bytes& data) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return LastError();
  if (ErrorCode error = WriteAll(file.get(), data)) return error;
  // On the disk before the file takes another's place: after a power cut the other file is
  // then either the old one or the complete new one.
  if (!FlushFileBuffers(file.get())) return LastError();
  return kErrorSuccess;
}

ErrorCode Win32FileSystem::CreateTemporaryFile(const Ansi& folder, const Ansi& prefix, Ansi& path) {
  char buffer[MAX_PATH + 1] = {};
  if (!GetTempFileNameA(folder.c_str(), prefix.c_str(), 0, buffer)) return LastError();
  path = buffer;
  return kErrorSuccess;
}

ErrorCode Win32FileSystem::ReplaceFile(const Ansi& source, const Ansi& target) {
  const DWORD kept = Attributes(target);
  if (kept != INVALID_FILE_ATTRIBUTES && !(kept & FILE_ATTRIBUTE_DIRECTORY)) {
    // Without REPLACEFILE_IGNORE_MERGE_ERRORS: where the file's security cannot be carried over
    // (an account file whose rights were narrowed), it is not replaced with a wider one.
    if (::ReplaceFileA(target.c_str(), source.c_str(), nullptr, 0, nullptr, nullptr)) {
      // Windows keeps them itself; Wine's replacement does not. The archive bit is the new
      // file's own: it has changed.
      constexpr DWORD kOwn = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
      if ((Attributes(target) & ~kOwn) != (kept & ~kOwn))
        SetFileAttributesA(target.c_str(), (kept & ~kOwn) | FILE_ATTRIBUTE_ARCHIVE);
      return kErrorSuccess;
    }
    const ErrorCode error = LastError();
    // Gone meanwhile, there is nothing to keep and a rename does. ERROR_UNABLE_TO_MOVE_REPLACEMENT
    // without a backup name: the old file is gone already and the new one still has its own
    // name, so the rename completes the replacement.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) return error;
  }
  if (MoveFileExA(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return kErrorSuccess;
  return LastError();
}

ErrorCode Win32FileSystem::FileSize(const Ansi& path, uint64_t& size) const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return LastError();
  size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return kErrorSuccess;
}

ErrorCode Win32FileSystem::ReadAttributes(const Ansi& path, uint32_t& attributes) const {
  const DWORD found = GetFileAttributesA(path.c_str());
  if (found == INVALID_FILE_ATTRIBUTES) return LastError();
  attributes = found;
  return kErrorSuccess;
}

ErrorCode Win32FileSystem::WriteAttributes(const Ansi& path, uint32_t attributes) {
  // Windows takes 0 for "none"; FILE_ATTRIBUTE_NORMAL is what it means.
  if (SetFileAttributesA(path.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL))
    return kErrorSuccess;
  return LastError();
}

ErrorCode Win32FileSystem::MoveFile(const Ansi& source, const Ansi& target) {
  if (MoveFileExA(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return kErrorSuccess;
  return LastError();
}

ErrorCode Win32FileSystem::RemoveDirectory(const Ansi& path) {
  if (RemoveDirectoryA(path.c_str())) return kErrorSuccess;
  return LastError();
}

ErrorCode Win32FileSystem::RewriteFile(const Ansi& path, const Bytes& data) {
  FileHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return LastError();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) return LastError();
  LARGE_INTEGER wanted{};
  wanted.QuadPart = static_cast<LONGLONG>(data.size());
  // Room first: a disk too full for the new text then fails before the old one is touched.
  if (wanted.QuadPart > size.QuadPart &&
      (!SetFilePointerEx(file.get(), wanted, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())))
    return LastError();
  ErrorCode error = kErrorSuccess;
  if (!SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) error = LastError();
  if (!error) error = WriteAll(file.get(), data);
  if (!error && (!SetEndOfFile(file.get()) || !FlushFileBuffers(file.get()))) error = LastError();
  // A write refused after the room was taken (a range another program locked) gives the room
  // back, so that no zeros are left behind the text.
  if (error && wanted.QuadPart > size.QuadPart &&
      SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN))
    SetEndOfFile(file.get());
  return error;
}

namespace {

class Win32AppendedFile : public AppendedFile {
 public:
  explicit Win32AppendedFile(FileHandle file) : file_(std::move(file)) {}
  ErrorCode Append(const Bytes& lead, const Bytes& data) override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.get(), &size)) return LastError();
    if (size.QuadPart == 0 && !lead.empty())
      if (ErrorCode error = WriteAll(file_.get(), lead)) return error;
    return WriteAll(file_.get(), data);
  }

 private:
  FileHandle file_;
};

// The path of the file or folder a handle has open (GetFinalPathNameByHandleW, links on the way
// resolved), as a DOS path without the "\\\\?\\" prefix; empty with the error set on failure.
Utf16 FinalPath(HANDLE handle, ErrorCode& error) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(handle, &buffer[0], static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
      error = LastError();
      return {};
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n);
  }
  Utf16 path = FromWide(buffer.c_str());
  if (path.rfind(u"\\\\?\\UNC\\", 0) == 0)
    path.replace(0, 8, u"\\\\");
  else if (path.rfind(u"\\\\?\\", 0) == 0)
    path.erase(0, 4);
  return path;
}

// The full path a path names (GetFullPathNameW; its short names made long where they exist).
// Links are not followed.
Utf16 FullLongPath(const Utf16& path) {
  DWORD n = GetFullPathNameW(W(path), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(W(path), n, &full[0], nullptr);
  full.resize(n);
  if (const DWORD m = GetLongPathNameW(full.c_str(), nullptr, 0)) {
    std::wstring long_path(m, L'\0');
    const DWORD written = GetLongPathNameW(full.c_str(), &long_path[0], m);
    if (written > 0 && written < m) {
      long_path.resize(written);
      full = long_path;
    }
  }
  return FromWide(full.c_str());
}

bool SamePathText(Utf16 a, Utf16 b) {
  for (Utf16* text : {&a, &b})
    if (text->size() > 3 && text->back() == u'\\') text->pop_back();
  return CompareStringOrdinal(W(a), ClampedLength(a.size()), W(b), ClampedLength(b.size()), TRUE) ==
         CSTR_EQUAL;
}

// Whether the handle has open what `wanted` (a full path) names: kErrorNotTheFileNamed where a
// link on the way (a junction, a symbolic link, a mount point, a drive letter given to a folder)
// leads elsewhere.
ErrorCode CheckFinalPath(HANDLE handle, const Utf16& wanted) {
  ErrorCode error = kErrorSuccess;
  const Utf16 final_path = FinalPath(handle, error);
  if (error) return error;
  return SamePathText(final_path, wanted) ? kErrorSuccess : kErrorNotTheFileNamed;
}

}  // namespace

ErrorCode Win32FileSystem::OpenForAppending(const Ansi& path, std::unique_ptr<AppendedFile>& file) {
  file.reset();
  // The elevated run appends only to the file it was given: one that a link in a folder above
  // puts elsewhere is refused. The folder is checked first, so that no file is made through a
  // link; the file opened is checked again, which also catches a link swapped in meanwhile.
  const Utf16 full = FullLongPath(AnsiToUtf16(path));
  const size_t last_separator = full.find_last_of(u"\\/");
  if (last_separator != Utf16::npos) {
    const Utf16 folder_path = full.substr(0, last_separator + 1);
    // A folder that cannot be opened fails the file's own opening below, with its error.
    FileHandle folder(CreateFileW(W(folder_path), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder.valid())
      if (ErrorCode error = CheckFinalPath(folder.get(), folder_path)) return error;
  }
  // Append access alone: every write goes to the end, also where another program appends to
  // the same file at the same time. The last name is opened as it is, a link not followed, and
  // every write goes through to the disk.
  FileHandle handle(CreateFileA(
      path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!handle.valid()) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle.get(), &info)) return LastError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return kErrorReparsePoint;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kErrorAccessDenied;
  if (info.nNumberOfLinks > 1) return kErrorTooManyLinks;
  if (ErrorCode error = CheckFinalPath(handle.get(), full)) return error;
  file = std::make_unique<Win32AppendedFile>(std::move(handle));
  return kErrorSuccess;
}

ErrorCode Win32Registry::CreateKey(const Ansi& subkey, uint32_t access,
                                   std::unique_ptr<RegistryKey>& key) {
  key.reset();
  HKEY opened = nullptr;
  const LONG result =
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      static_cast<REGSAM>(access), nullptr, &opened, nullptr);
  if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
  key = std::make_unique<Win32RegistryKey>(KeyHandle(opened));
  return kErrorSuccess;
}

ErrorCode Win32Registry::OpenKey(const Ansi& subkey, uint32_t access,
                                 std::unique_ptr<RegistryKey>& key) {
  key.reset();
  HKEY opened = nullptr;
  const LONG result =
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, static_cast<REGSAM>(access), &opened);
  if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
  key = std::make_unique<Win32RegistryKey>(KeyHandle(opened));
  return kErrorSuccess;
}

ErrorCode Win32Registry::CreateKeyWithSecurity(const Ansi& subkey, uint32_t access,
                                               const char* sddl,
                                               std::unique_ptr<RegistryKey>& key) {
  key.reset();
  Descriptor descriptor;
  if (const ErrorCode error = descriptor.Parse(sddl)) return error;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  HKEY opened = nullptr;
  DWORD disposition = 0;
  LONG result = RegCreateKeyExA(
      HKEY_LOCAL_MACHINE, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
      static_cast<REGSAM>(access) | WRITE_DAC | WRITE_OWNER, &attributes, &opened, &disposition);
  if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
  KeyHandle made(opened);
  // Some systems (Wine) give a new key the DACL it would have inherited whatever the
  // descriptor says: a key made here gets owner and DACL once more, through its own handle.
  if (disposition == REG_CREATED_NEW_KEY) {
    result = RegSetKeySecurity(made.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                               descriptor.get());
    if (result != ERROR_SUCCESS) return static_cast<ErrorCode>(result);
  }
  key = std::make_unique<Win32RegistryKey>(std::move(made));
  return kErrorSuccess;
}

ErrorCode Win32Registry::RemoveKey(const Ansi& subkey, uint32_t view) {
  return static_cast<ErrorCode>(
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), static_cast<REGSAM>(view), 0));
}

ErrorCode Win32Profile::WriteString(const Ansi& section, const Ansi& key, const Ansi& value,
                                    const Ansi& file) {
  SetLastError(ERROR_SUCCESS);
  if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()))
    return kErrorSuccess;
  const ErrorCode error = LastError();
  return error != ERROR_SUCCESS ? error : static_cast<ErrorCode>(ERROR_GEN_FAILURE);
}

ErrorCode Win32Profile::Flush(const Ansi& file) {
  // The flush form reports FALSE on some systems although it did its work; only a failure
  // that names a cause counts.
  SetLastError(ERROR_SUCCESS);
  if (WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str())) return kErrorSuccess;
  return LastError();
}

uint32_t Win32Clock::TickCount() const {
  return GetTickCount();
}

void Win32Clock::Sleep(uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

LocalTime Win32Clock::Now() const {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

Ansi Win32System::ErrorMessage(ErrorCode code) const {
  char buffer[1024] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     buffer, static_cast<DWORD>(sizeof buffer), nullptr);
  Ansi text(buffer, std::min<size_t>(length, sizeof buffer));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

Ansi Win32System::ModulePath() const {
  Ansi buffer(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    if (buffer.size() >= 32768) return {};  // the longest path the system has
    buffer.resize(buffer.size() * 2);
  }
}

bool Win32System::IsNtPlatform() const {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return false;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

Ansi Win32System::ProgramVersion() const {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
  const auto* data = static_cast<const uint8_t*>(handle ? LockResource(handle) : nullptr);
  if (!data) return {};
  const DWORD size = SizeofResource(module, info);
  // The fixed part (VS_FIXEDFILEINFO) follows the block's key, 32-bit aligned; its signature
  // finds it without walking the block.
  for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
    VS_FIXEDFILEINFO fixed;
    memcpy(&fixed, data + at, sizeof fixed);
    if (fixed.dwSignature != 0xFEEF04BD) continue;
    char text[sizeof "65535.65535.65535.65535"];
    const int length =
        wsprintfA(text, "%u.%u.%u.%u", HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS),
                  HIWORD(fixed.dwFileVersionLS), LOWORD(fixed.dwFileVersionLS));
    return Ansi(text, length);
  }
  return {};
}

Ansi Win32System::VersionString(std::string_view name) const {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  HGLOBAL handle = info ? LoadResource(module, info) : nullptr;
  const auto* data = static_cast<const uint8_t*>(handle ? LockResource(handle) : nullptr);
  if (!data || name.empty()) return {};
  const size_t size = SizeofResource(module, info);
  // A String entry: its lengths and type (three WORDs), its key in UTF-16 with its zero, then
  // its value, 32-bit aligned from the block's start. The key is looked for as such, without
  // walking the block (a key of ASCII letters).
  std::vector<uint8_t> key;
  for (char c : name) {
    key.push_back(static_cast<uint8_t>(c));
    key.push_back(0);
  }
  key.insert(key.end(), {0, 0});
  for (size_t at = 6; at + key.size() <= size; at += 2) {
    if (memcmp(data + at, key.data(), key.size()) != 0) continue;
    size_t value = (at + key.size() + 3) & ~size_t{3};
    std::wstring text;
    for (; value + 1 < size; value += 2) {
      const wchar_t c = static_cast<wchar_t>(data[value] | (data[value + 1] << 8));
      if (c == 0) break;
      text += c;
    }
    char ansi[256] = {};
    const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                           ansi, sizeof ansi, nullptr, nullptr);
    return Ansi(ansi, static_cast<size_t>(std::max(length, 0)));
  }
  return {};
}

bool Win32System::WriteStandardError(std::string_view text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return ::WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

Ansi Win32System::UserSid() const {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size ? size : 1);
  Ansi sid;
  char* text = nullptr;
  if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    sid = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return sid;
}

void Win32System::ExitProcess(uint32_t exit_code) {
  ::ExitProcess(exit_code);
}

}  // namespace vx::os
