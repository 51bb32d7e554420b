// The OS seam's contract: one behavioural suite run against the fake machine and against the
// real Win32 functions (in a fresh temporary folder and a private key under HKLM). Where the
// two differ, the fake is wrong. Every result is read back by code other than the code under
// test: the fake's own inspection calls, or the C++ streams and the registry API directly.
#include <windows.h>
#include <objbase.h>
#include <winioctl.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "install/folder_rights.h"
#include "os/fake/fake_os.h"
#include "os/win32/win32_os.h"
#include "unit/cabinet_writer.h"

namespace vx::os {
namespace {

Bytes B(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::string Unique() {
  return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

// The fake machine, working in C:\Contract.
class FakeSide {
 public:
  FakeSide() {
    fake_.files.AddDirectory(root);
    fake_.files.current_directory = root;
  }
  FileSystem& files() { return fake_.files; }
  Registry& registry() { return fake_.registry; }
  Profile& profile() { return fake_.profile; }
  System& system() { return fake_.system; }
  Shell& shell() { return fake_.shell; }
  ServiceControl& services() { return fake_.services; }
  ShellLinks& links() { return fake_.links; }
  Cabinet& cabinet() { return fake_.cabinet; }

  // Another program opens the file without sharing.
  void Hold(const Ansi& path) { fake_.files.Hold(path, kErrorSharingViolation); }
  // Another program reads the file, sharing reading and writing but not deleting.
  void HoldSharingWrites(const Ansi& path) { fake_.files.HoldSharingWrites(path); }
  void SetAttributes(const Ansi& path, uint32_t attributes) {
    fake_.files.SetAttributes(path, attributes);
  }
  uint32_t Attributes(const Ansi& path) { return fake_.files.Attributes(path); }
  void Release(const Ansi& path) { fake_.files.Release(path); }
  std::optional<Bytes> Read(const Ansi& path) { return fake_.files.Contents(path); }
  void Put(const Ansi& path, std::string_view text) { fake_.files.AddFile(path, text); }
  bool IsFolder(const Ansi& path) {
    const auto list = fake_.files.List();
    const Ansi wanted = fake_.files.FullPath(path) + "\\";
    return std::any_of(list.begin(), list.end(),
                       [&](const Ansi& entry) { return SameTextAscii(entry, wanted); });
  }
  std::optional<Ansi> RegistryValue(const Ansi& subkey, const Ansi& name) {
    return fake_.registry.Value(subkey, name);
  }
  // `link` becomes another name of the file `target`.
  void HardLink(const Ansi& link, const Ansi& target) { fake_.files.AddHardLink(link, target); }
  // A folder `link` that leads to the folder `target`: both paths, or false where none can be
  // made.
  bool FolderLink(Ansi& link, Ansi& target) {
    link = root + "\\linked";
    target = root + "\\target";
    fake_.files.AddDirectory(target);
    fake_.files.AddLink(link, target);
    return true;
  }
  // The new folder `link` is a junction to the folder `target`.
  bool Junction(const Ansi& link, const Ansi& target) {
    fake_.files.AddLink(link, target);
    return true;
  }
  bool UnderWine() const { return false; }

  Synchronization& sync() { return fake_.sync; }
  FakeOs& fake() { return fake_; }
  // Another process owns the mutex `name` from now on, for `ms` milliseconds; then it releases
  // it, or ends without releasing it when `abandon`.
  // `owner`: the SID of the user whose process makes it ("BA": another run of the setup).
  void OwnElsewhere(const Ansi& name, uint32_t ms, bool abandon, const Ansi& owner = "BA") {
    let_go_at_ = fake_.clock.tick + ms;
    fake_.sync.OwnElsewhere(name, let_go_at_, abandon, owner);
  }
  // Whether that owner has let go of it by now.
  bool LetGoElsewhere() { return static_cast<int32_t>(fake_.clock.tick - let_go_at_) >= 0; }
  // Whether another process could own the mutex now.
  bool FreeForOthers(const Ansi& name) {
    const FakeSynchronization::Mutex* m = fake_.sync.Find(name);
    return !m || (m->program_count == 0 && !m->owned_elsewhere);
  }

  const Ansi root = "C:\\Contract";
  const Ansi key = "Software\\VexoraTest\\" + Unique();

 private:
  FakeOs fake_;
  uint32_t let_go_at_ = 0;
};

// The real system, in a new folder under the temporary folder and a new key under HKLM; both
// removed afterwards.
class RealSide {
 public:
  RealSide() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    root = Ansi(temp) + "vx-contract-" + Unique();
    CreateDirectoryA(root.c_str(), nullptr);
    SetCurrentDirectoryA(root.c_str());
  }
  ~RealSide() {
    JoinOwner();
    for (const Ansi& link : links_) RemoveDirectoryA(link.c_str());
    for (auto& [path, handle] : held_) CloseHandle(handle);
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    SetCurrentDirectoryA(temp);
    RemoveTree(root);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
  }
  RealSide(const RealSide&) = delete;
  RealSide& operator=(const RealSide&) = delete;

  FileSystem& files() { return real_.files; }
  Registry& registry() { return real_.registry; }
  Profile& profile() { return real_.profile; }
  System& system() { return real_.system; }
  Shell& shell() { return real_.shell; }
  ServiceControl& services() { return real_.services; }
  ShellLinks& links() { return real_.links; }
  Cabinet& cabinet() { return real_.cabinet; }

  void Hold(const Ansi& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    held_[path] = handle;
  }
  void HoldSharingWrites(const Ansi& path) {
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    held_[path] = handle;
  }
  void Release(const Ansi& path) {
    CloseHandle(held_[path]);
    held_.erase(path);
  }
  void SetAttributes(const Ansi& path, uint32_t attributes) {
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), attributes)) << path;
  }
  // The attributes a program can set (not archive, not "normal").
  uint32_t Attributes(const Ansi& path) {
    return GetFileAttributesA(path.c_str()) &
           (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
  }
  std::optional<Bytes> Read(const Ansi& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Put(const Ansi& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  bool IsFolder(const Ansi& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::optional<Ansi> RegistryValue(const Ansi& subkey, const Ansi& name) {
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, subkey.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                     buffer, &size) != ERROR_SUCCESS)
      return std::nullopt;
    return Ansi(buffer);
  }
  void HardLink(const Ansi& link, const Ansi& target) {
    ASSERT_TRUE(CreateHardLinkA(link.c_str(), target.c_str(), nullptr)) << GetLastError();
  }
  // A symbolic link to a folder, where the system makes one; else the one the build made
  // (VX_FOLDER_LINK leading to VX_FOLDER_LINK_TARGET: Wine's CreateSymbolicLink makes nothing,
  // so the build makes a Unix link, which Wine follows as Windows follows a link).
  bool FolderLink(Ansi& link, Ansi& target) {
    link = root + "\\linked";
    target = root + "\\target";
    if (CreateDirectoryA(target.c_str(), nullptr) &&
        CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
      const DWORD attributes = GetFileAttributesA(link.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    }
    char via[MAX_PATH] = {}, to[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("VX_FOLDER_LINK", via, MAX_PATH) ||
        !GetEnvironmentVariableA("VX_FOLDER_LINK_TARGET", to, MAX_PATH))
      return false;
    link = via;
    target = to;
    return true;
  }
  // Wine's ntdll has a function of its own.
  bool UnderWine() const {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
  }
  // A mount-point reparse point, as "mklink /J" makes it, or else a symbolic link of a folder;
  // whether a link was made that leads to `target`.
  bool Junction(const Ansi& link, const Ansi& target) {
    if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
    HANDLE handle = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::wstring substitute = L"\\??\\";
    for (char c : target) substitute += static_cast<wchar_t>(static_cast<unsigned char>(c));
    // REPARSE_DATA_BUFFER of a mount point: tag, lengths, then both names with their zeros
    // (an empty print name).
    const size_t names = (substitute.size() + 2) * sizeof(wchar_t);
    std::vector<uint8_t> buffer(16 + names);
    auto put16 = [&](size_t at, size_t value) {
      buffer[at] = static_cast<uint8_t>(value);
      buffer[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    memcpy(buffer.data(), &tag, 4);
    put16(4, 8 + names);                                   // ReparseDataLength
    put16(10, substitute.size() * sizeof(wchar_t));        // SubstituteNameLength
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // PrintNameOffset
    memcpy(buffer.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
    DWORD returned = 0;
    const BOOL made =
        DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                        static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    if (!made) {
      RemoveDirectoryA(link.c_str());
      if (!CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
        return false;
    }
    links_.push_back(link);
    return IsFolder(link);  // leads somewhere
  }

  Synchronization& sync() { return real_.sync; }
  // A thread of its own owns the mutex from now on, for `ms` milliseconds; then it releases
  // it, or ends without releasing it when `abandon` (a thread that ends owning a mutex leaves
  // it abandoned, as a process does).
  void OwnElsewhere(const Ansi& name, uint32_t ms, bool abandon, const Ansi& owner = "BA") {
    JoinOwner();
    owner_.name = name;
    owner_.sddl = "O:" + owner + "D:(A;;GA;;;WD)";
    owner_.ms = ms;
    owner_.abandon = abandon;
    owner_.owning = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    owner_.let_go = false;
    owner_thread_ = CreateThread(nullptr, 0, OwnerThread, &owner_, 0, nullptr);
    ASSERT_NE(owner_thread_, nullptr);
    ASSERT_EQ(WaitForSingleObject(owner_.owning, 10000), WAIT_OBJECT_0);
  }
  bool LetGoElsewhere() { return owner_.let_go.load(); }
  // Whether another thread can own the mutex now: one tries, without waiting, and gives it
  // back.
  bool FreeForOthers(const Ansi& name) {
    Probe probe{name, false};
    HANDLE thread = CreateThread(nullptr, 0, ProbeThread, &probe, 0, nullptr);
    if (!thread) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return probe.free;
  }

  Ansi root;
  const Ansi key = "Software\\VexoraTest\\" + Unique();

 private:
  static void RemoveTree(const Ansi& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const Ansi name = found.cFileName;
        if (name == "." || name == "..") continue;
        const Ansi path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(path);
        else
          DeleteFileA(path.c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
  }

  struct Owner {
    Ansi name;
    Ansi sddl;  // the mutex's owner and rights
    uint32_t ms = 0;
    bool abandon = false;
    HANDLE owning = nullptr;  // set once the thread owns the mutex
    std::atomic<bool> let_go{false};
  };
  static DWORD WINAPI OwnerThread(void* param) {
    auto* owner = static_cast<Owner*>(param);
    PSECURITY_DESCRIPTOR rights = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorA(owner->sddl.c_str(), SDDL_REVISION_1,
                                                         &rights, nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, rights, FALSE};
    HANDLE mutex = CreateMutexA(&attributes, FALSE, owner->name.c_str());
    LocalFree(rights);
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(owner->owning);
    Sleep(owner->ms);
    owner->let_go = true;
    if (!owner->abandon) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  }
  void JoinOwner() {
    if (!owner_thread_) return;
    WaitForSingleObject(owner_thread_, INFINITE);
    CloseHandle(owner_thread_);
    CloseHandle(owner_.owning);
    owner_thread_ = nullptr;
  }

  struct Probe {
    Ansi name;
    bool free;
  };
  static DWORD WINAPI ProbeThread(void* param) {
    auto* probe = static_cast<Probe*>(param);
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, probe->name.c_str());
    if (!mutex) {
      probe->free = GetLastError() == ERROR_FILE_NOT_FOUND;  // no such mutex
      return 0;
    }
    const DWORD result = WaitForSingleObject(mutex, 0);
    probe->free = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    if (probe->free) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  }

  // COM for the shell's link objects, from before the machine's first object to after its last.
  struct ComScope {
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
  } com_;
  Win32Os real_;
  std::map<Ansi, HANDLE> held_;
  std::vector<Ansi> links_;
  Owner owner_;
  HANDLE owner_thread_ = nullptr;
};

template <typename Side>
class OsContract : public testing::Test {
 protected:
  Ansi At(const Ansi& name) const { return side.root + "\\" + name; }
  std::optional<std::string> Text(const Ansi& path) {
    auto data = side.Read(path);
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
  }
  Side side;
};

using Sides = testing::Types<FakeSide, RealSide>;
class SideNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, FakeSide> ? "Fake" : "Win32";
  }
};
TYPED_TEST_SUITE(OsContract, Sides, SideNames);

TYPED_TEST(OsContract, CreatesAFolderTree) {
  auto& files = this->side.files();
  EXPECT_EQ(files.CreateDirectories(this->At("a\\b\\c\\")), kErrorSuccess);
  EXPECT_TRUE(this->side.IsFolder(this->At("a\\b\\c")));
  EXPECT_TRUE(files.DirectoryExists(this->At("A\\B")));
  EXPECT_FALSE(files.FileExists(this->At("a\\b")));
  EXPECT_EQ(files.CreateDirectories(this->At("a\\b\\c")), kErrorSuccess);  // existed already

  this->side.Put(this->At("file"), "x");
  EXPECT_EQ(files.CreateDirectories(this->At("file\\sub")), kErrorAlreadyExists);
  EXPECT_EQ(this->side.Read(this->At("file")), B("x"));
}

// Cabinets held in memory: read whole, in order, or refused whole when damaged. (The program's
// own MSZIP cabinet is read by the end-to-end tests; the fake reads stored ones only.)
TYPED_TEST(OsContract, ReadsACabinetInMemoryOrNothingOfIt) {
  Cabinet& cabinet = this->side.cabinet();
  std::string large(70000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 % 256);
  const std::vector<test::CabinetEntry> entries = {
      {"LICENSE.htm", "<html>licence</html>"}, {"empty.txt", ""}, {"Vexora.exe", large}};
  std::vector<CabinetFile> files;
  ASSERT_EQ(cabinet.Extract(test::WriteCabinet(entries), files), kErrorSuccess);
  ASSERT_EQ(files.size(), entries.size());
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].name, entries[i].name);
    EXPECT_EQ(std::string(files[i].bytes.begin(), files[i].bytes.end()), entries[i].bytes);
  }

  auto damaged = [&](size_t at, uint8_t value) {
    Bytes data = test::WriteCabinet(entries);
    data.at(at) = value;
    return data;
  };
  Bytes cut = test::WriteCabinet(entries);
  cut.resize(cut.size() - 1000);
  for (const Bytes& bad : {B("MZ not a cabinet"), damaged(0, 'X'), cut,
                           damaged(test::kCabinetFileEntries + 3, 0x7F)}) {
    files = {{"left", B("over")}};
    EXPECT_EQ(cabinet.Extract(bad, files), kErrorInvalidData);
    EXPECT_TRUE(files.empty());
  }
}

TYPED_TEST(OsContract, MakesANewFolderOnlyWhereNothingIs) {
  Cabinet& cabinet = this->side.cabinet();
  const Ansi folder = this->At("private");
  EXPECT_EQ(cabinet.CreateNewFolder(folder, install::kProgramFolderRights), kErrorSuccess);
  EXPECT_TRUE(this->side.IsFolder(folder));
  EXPECT_EQ(cabinet.CreateNewFolder(folder, install::kProgramFolderRights), kErrorAlreadyExists);
  this->side.Put(this->At("file"), "x");
  EXPECT_EQ(cabinet.CreateNewFolder(this->At("file"), install::kProgramFolderRights),
            kErrorAlreadyExists);
  EXPECT_EQ(cabinet.CreateNewFolder(this->At("missing\\sub"), install::kProgramFolderRights),
            kErrorPathNotFound);

  this->side.Put(folder + "\\a.txt", "a");
  this->side.Put(folder + "\\b.txt", "b");
  this->side.SetAttributes(folder + "\\b.txt", 1 /* read-only */);
  EXPECT_EQ(cabinet.RemoveFolder(folder), kErrorSuccess);
  EXPECT_FALSE(this->side.IsFolder(folder));
  EXPECT_EQ(cabinet.RemoveFolder(folder), kErrorSuccess);  // not there: nothing to do
  const Ansi hex = cabinet.RandomHex(8);
  EXPECT_EQ(hex.size(), 16u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), Ansi::npos);
}

TYPED_TEST(OsContract, CopiesOverwritesOrRefuses) {
  auto& files = this->side.files();
  this->side.Put(this->At("one"), "first");
  this->side.Put(this->At("two"), "second");
  EXPECT_EQ(files.CopyFile(this->At("one"), this->At("copy"), true), kErrorSuccess);
  EXPECT_EQ(this->side.Read(this->At("copy")), B("first"));
  EXPECT_EQ(files.CopyFile(this->At("two"), this->At("COPY"), true), kErrorFileExists);
  EXPECT_EQ(this->side.Read(this->At("copy")), B("first"));
  EXPECT_EQ(files.CopyFile(this->At("two"), this->At("copy"), false), kErrorSuccess);
  EXPECT_EQ(this->side.Read(this->At("copy")), B("second"));

  EXPECT_EQ(files.CopyFile(this->At("none"), this->At("x"), false), kErrorFileNotFound);
  EXPECT_EQ(files.CopyFile(this->At("one"), this->At("no\\x"), false), kErrorPathNotFound);
  this->side.Hold(this->At("copy"));
  EXPECT_EQ(files.CopyFile(this->At("one"), this->At("copy"), false), kErrorSharingViolation);
  this->side.Release(this->At("copy"));
  EXPECT_EQ(this->side.Read(this->At("copy")), B("second"));
}

TYPED_TEST(OsContract, DeletesOnlyWhatCanGo) {
  auto& files = this->side.files();
  EXPECT_EQ(files.DeleteFile(this->At("none")), kErrorFileNotFound);
  EXPECT_EQ(files.DeleteFile(this->At("no\\none")), kErrorPathNotFound);
  ASSERT_EQ(files.CreateDirectories(this->At("folder")), kErrorSuccess);
  EXPECT_EQ(files.DeleteFile(this->At("folder")), kErrorAccessDenied);
  this->side.Put(this->At("held"), "x");
  this->side.Hold(this->At("held"));
  EXPECT_EQ(files.DeleteFile(this->At("held")), kErrorSharingViolation);
  this->side.Release(this->At("held"));
  EXPECT_EQ(this->side.Read(this->At("held")), B("x"));
  EXPECT_EQ(files.DeleteFile(this->At("HELD")), kErrorSuccess);
  EXPECT_FALSE(this->side.Read(this->At("held")));
}

TYPED_TEST(OsContract, ReadsAndWritesWholeFiles) {
  auto& files = this->side.files();
  const Bytes data{0, 1, '\r', '\n', 0xFF, 'x', 0};
  EXPECT_EQ(files.WriteFile(this->At("data.bin"), data), kErrorSuccess);
  EXPECT_EQ(this->side.Read(this->At("data.bin")), data);
  EXPECT_EQ(files.WriteFile(this->At("data.bin"), B("ab")), kErrorSuccess);  // truncates
  EXPECT_EQ(this->side.Read(this->At("data.bin")), B("ab"));
  Bytes read = B("unchanged");
  EXPECT_EQ(files.ReadFile(this->At("DATA.BIN"), read), kErrorSuccess);
  EXPECT_EQ(read, B("ab"));

  // Relative to the working folder, with "/" as a separator.
  ASSERT_EQ(files.CreateDirectories(this->At("sub")), kErrorSuccess);
  EXPECT_EQ(files.WriteFile("sub/Rel.txt", B("rel")), kErrorSuccess);
  EXPECT_EQ(this->side.Read(this->At("sub\\rel.TXT")), B("rel"));
  EXPECT_TRUE(files.FileExists(this->At("SUB\\rel.txt")));

  read = B("unchanged");
  EXPECT_EQ(files.ReadFile(this->At("none"), read), kErrorFileNotFound);
  EXPECT_EQ(files.ReadFile(this->At("no\\none"), read), kErrorPathNotFound);
  EXPECT_EQ(files.ReadFile(this->At("sub"), read), kErrorAccessDenied);
  EXPECT_EQ(read, B("unchanged"));
  EXPECT_EQ(files.WriteFile(this->At("no\\none"), B("x")), kErrorPathNotFound);
  EXPECT_EQ(files.WriteFile(this->At("sub"), B("x")), kErrorAccessDenied);
  EXPECT_FALSE(this->side.Read(this->At("no\\none")));

  this->side.Hold(this->At("data.bin"));
  EXPECT_EQ(files.ReadFile(this->At("data.bin"), read), kErrorSharingViolation);
  EXPECT_EQ(files.WriteFile(this->At("data.bin"), B("x")), kErrorSharingViolation);
  this->side.Release(this->At("data.bin"));
  EXPECT_EQ(this->side.Read(this->At("data.bin")), B("ab"));
}

TYPED_TEST(OsContract, ReplacesInOneStepOrNotAtAll) {
  auto& files = this->side.files();
  this->side.Put(this->At("Settings.ini"), "old");
  this->side.Put(this->At("Settings.tmp"), "new");
  this->side.Hold(this->At("Settings.ini"));
  // Replacing a file that is open is refused, whatever sharing it was opened with.
  EXPECT_EQ(files.ReplaceFile(this->At("Settings.tmp"), this->At("Settings.ini")),
            kErrorSharingViolation);
  this->side.Release(this->At("Settings.ini"));
  this->side.Hold(this->At("Settings.tmp"));
  EXPECT_EQ(files.ReplaceFile(this->At("Settings.tmp"), this->At("Settings.ini")),
            kErrorSharingViolation);
  this->side.Release(this->At("Settings.tmp"));
  EXPECT_EQ(this->side.Read(this->At("Settings.ini")), B("old"));
  EXPECT_EQ(this->side.Read(this->At("Settings.tmp")), B("new"));

  EXPECT_EQ(files.ReplaceFile(this->At("Settings.tmp"), this->At("settings.INI")), kErrorSuccess);
  EXPECT_EQ(this->side.Read(this->At("Settings.ini")), B("new"));
  EXPECT_FALSE(this->side.Read(this->At("Settings.tmp")));
  EXPECT_EQ(files.ReplaceFile(this->At("Settings.tmp"), this->At("Settings.ini")),
            kErrorFileNotFound);
  EXPECT_EQ(files.ReplaceFile(this->At("Settings.ini"), this->At("no\\Settings.ini")),
            kErrorPathNotFound);
  EXPECT_EQ(this->side.Read(this->At("Settings.ini")), B("new"));
}

TYPED_TEST(OsContract, TellsOneFileByItsIdentity) {
  auto& files = this->side.files();
  this->side.Put(this->At("Vexora.exe"), "x");
  this->side.Put(this->At("Copy.exe"), "x");
  ASSERT_EQ(files.CreateDirectories(this->At("sub")), kErrorSuccess);
  EXPECT_TRUE(files.SameFile(this->At("Vexora.exe"), this->At("VEXORA.EXE")));
  EXPECT_TRUE(files.SameFile(this->At("Vexora.exe"), this->At("sub\\..\\Vexora.exe.")));
  EXPECT_TRUE(files.SameFile("Vexora.exe", this->At("vexora.exe")));  // from the working folder
  EXPECT_FALSE(files.SameFile(this->At("Vexora.exe"), this->At("Copy.exe")));  // same bytes
  EXPECT_FALSE(files.SameFile(this->At("Vexora.exe"), this->At("none.exe")));
  EXPECT_FALSE(files.SameFile(this->At("none.exe"), this->At("none.exe")));
  // The full path a relative one names, from the working folder; links are not followed.
  EXPECT_TRUE(SameTextAscii(files.FullPathName("."), this->side.root));
  EXPECT_TRUE(SameTextAscii(files.FullPathName("sub/../Vexora.exe."), this->At("Vexora.exe")));
  EXPECT_TRUE(SameTextAscii(files.FullPathName("sub\\"), this->At("sub\\")));
  // All trailing dots and blanks of the last name go, one trailing dot of a folder's name.
  for (const auto& [given, named] : std::map<Ansi, Ansi>{
           {"a.\\b. .", "a\\b"}, {"a..\\b", "a.\\b"}, {"a \\b", "a \\b"}, {"a \\", "a \\"}})
    EXPECT_TRUE(SameTextAscii(files.FullPathName(given), this->At(named))) << given;
  EXPECT_EQ(files.FullPathName("C:\\Apps\\Vexora"), "C:\\Apps\\Vexora");
  // A file held without sharing can still be told.
  this->side.Hold(this->At("Vexora.exe"));
  EXPECT_TRUE(files.SameFile(this->At("Vexora.exe"), this->At("VEXORA.exe")));
  this->side.Release(this->At("Vexora.exe"));
}

TYPED_TEST(OsContract, TemporaryFilesHaveNamesOfTheirOwn) {
  auto& files = this->side.files();
  Ansi first, second;
  ASSERT_EQ(files.CreateTemporaryFile(this->side.root, "vx", first), kErrorSuccess);
  ASSERT_EQ(files.CreateTemporaryFile(this->side.root + "\\", "vx", second), kErrorSuccess);
  EXPECT_NE(first, second);
  EXPECT_EQ(this->side.Read(first), Bytes());  // made, empty
  EXPECT_EQ(this->side.Read(second), Bytes());
  EXPECT_TRUE(SameTextAscii(first.substr(0, this->side.root.size() + 3), this->side.root + "\\vx"));
  EXPECT_TRUE(first.ends_with(".tmp"));
  Ansi none = "unchanged";
  EXPECT_NE(files.CreateTemporaryFile(this->At("no"), "vx", none), kErrorSuccess);
  EXPECT_EQ(none, "unchanged");
}

TYPED_TEST(OsContract, ReplacingKeepsWhatWasSetOnTheFile) {
  auto& files = this->side.files();
  this->side.Put(this->At("Admin.uac"), "old");
  this->side.SetAttributes(this->At("Admin.uac"), 0x2);  // hidden
  this->side.Put(this->At("new.tmp"), "new");
  EXPECT_EQ(files.ReplaceFile(this->At("new.tmp"), this->At("Admin.uac")), kErrorSuccess);
  EXPECT_EQ(this->Text(this->At("Admin.uac")), "new");
  EXPECT_EQ(this->side.Attributes(this->At("Admin.uac")), 0x2u);
  EXPECT_FALSE(this->side.Read(this->At("new.tmp")));
}

// A file another program reads while sharing writing can be rewritten in place, though not
// replaced or deleted; one held without sharing cannot be written at all.
TYPED_TEST(OsContract, RewritesInPlaceWhatOthersShareForWriting) {
  auto& files = this->side.files();
  this->side.Put(this->At("Settings.ini"), "old text, longer than the new");
  this->side.Put(this->At("new.tmp"), "new");
  this->side.HoldSharingWrites(this->At("Settings.ini"));
  EXPECT_EQ(files.ReplaceFile(this->At("new.tmp"), this->At("Settings.ini")),
            kErrorSharingViolation);
  EXPECT_EQ(files.DeleteFile(this->At("Settings.ini")), kErrorSharingViolation);
  Bytes read;
  EXPECT_EQ(files.ReadFile(this->At("Settings.ini"), read), kErrorSuccess);
  EXPECT_EQ(files.RewriteFile(this->At("Settings.ini"), B("new")), kErrorSuccess);
  EXPECT_EQ(files.RewriteFile(this->At("Settings.ini"), B("newer and longer")), kErrorSuccess);
  this->side.Release(this->At("Settings.ini"));
  EXPECT_EQ(this->Text(this->At("Settings.ini")), "newer and longer");

  this->side.Hold(this->At("Settings.ini"));
  EXPECT_EQ(files.RewriteFile(this->At("Settings.ini"), B("x")), kErrorSharingViolation);
  this->side.Release(this->At("Settings.ini"));
  EXPECT_EQ(this->Text(this->At("Settings.ini")), "newer and longer");
  EXPECT_EQ(files.RewriteFile(this->At("none.ini"), B("x")), kErrorFileNotFound);
  EXPECT_FALSE(this->side.Read(this->At("none.ini")));
}

// A log file: opened once and kept, created with its lead, appended to (never truncated), also
// while another program reads it sharing writing; not where its folder is missing or it is held
// without sharing.
TYPED_TEST(OsContract, AppendsToAFileItKeepsOpenWithALeadOnlyWhenItIsEmpty) {
  auto& files = this->side.files();
  const Ansi log = this->At("setup.log");
  std::unique_ptr<AppendedFile> file;
  ASSERT_EQ(files.OpenForAppending(log, file), kErrorSuccess);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Append(B("BOM"), B("one\r\n")), kErrorSuccess);
  EXPECT_EQ(file->Append(B("BOM"), B("two\r\n")), kErrorSuccess);
  // Written through: another reader sees each line while the file is still open.
  EXPECT_EQ(this->Text(log), "BOMone\r\ntwo\r\n");
  this->side.HoldSharingWrites(log);
  EXPECT_EQ(file->Append(B("BOM"), B("three\r\n")), kErrorSuccess);
  this->side.Release(log);
  file.reset();
  EXPECT_EQ(this->Text(log), "BOMone\r\ntwo\r\nthree\r\n");

  this->side.Put(this->At("earlier.log"), "");
  ASSERT_EQ(files.OpenForAppending(this->At("earlier.log"), file), kErrorSuccess);
  EXPECT_EQ(file->Append(B("BOM"), B("x")), kErrorSuccess);
  file.reset();
  EXPECT_EQ(this->Text(this->At("earlier.log")), "BOMx");

  this->side.Hold(log);
  EXPECT_EQ(files.OpenForAppending(log, file), kErrorSharingViolation);
  EXPECT_FALSE(file);
  this->side.Release(log);
  EXPECT_EQ(this->Text(log), "BOMone\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(files.OpenForAppending(this->At("missing\\setup.log"), file), kErrorPathNotFound);
}

// A file with a second name (a hard link, which any user may make to a file they can read) is
// not appended to by either name: an elevated program would write into the other file.
TYPED_TEST(OsContract, DoesNotAppendToAFileWithAnotherName) {
  auto& files = this->side.files();
  const Ansi target = this->At("system.ini");
  this->side.Put(target, "[boot]\r\n");
  this->side.HardLink(this->At("setup.log"), target);
  for (const Ansi& name : {this->At("setup.log"), target}) {
    std::unique_ptr<AppendedFile> file;
    EXPECT_EQ(files.OpenForAppending(name, file), kErrorTooManyLinks) << name;
    EXPECT_FALSE(file);
  }
  EXPECT_EQ(this->Text(target), "[boot]\r\n");
}

// A folder on the way that is a link (which a user who owns a folder above may put there) would
// have the elevated program append to a file elsewhere: neither a new nor an existing file is
// opened through it, and nothing is made where it leads. By its own path the file is opened.
TYPED_TEST(OsContract, DoesNotAppendThroughAFolderThatIsALink) {
  auto& files = this->side.files();
  Ansi link, target;
  if (!this->side.FolderLink(link, target)) GTEST_SKIP() << "no folder link can be made here";
  const Ansi name = "setup-" + Unique() + ".log";
  std::unique_ptr<AppendedFile> file;
  EXPECT_EQ(files.OpenForAppending(link + "\\" + name, file), kErrorNotTheFileNamed);
  EXPECT_FALSE(file);
  EXPECT_FALSE(this->side.Read(target + "\\" + name)) << "made through the link";

  this->side.Put(target + "\\" + name, "kept");
  EXPECT_EQ(files.OpenForAppending(link + "\\" + name, file), kErrorNotTheFileNamed);
  EXPECT_FALSE(file);
  EXPECT_EQ(this->Text(target + "\\" + name), "kept");

  ASSERT_EQ(files.OpenForAppending(target + "\\" + name, file), kErrorSuccess);
  EXPECT_EQ(file->Append(B("BOM"), B(" and more")), kErrorSuccess);
  file.reset();
  EXPECT_EQ(this->Text(target + "\\" + name), "kept and more");
  EXPECT_EQ(files.DeleteFile(target + "\\" + name), kErrorSuccess);
}

// Whether the rights give Everyone, Users or Authenticated Users anything.
bool OpenToEveryone(const Ansi& sddl) {
  for (const char* sid : {";WD)", ";BU)", ";AU)", ";S-1-1-0)", ";S-1-5-32-545)", ";S-1-5-11)"})
    if (sddl.find(sid) != Ansi::npos) return true;
  return false;
}

// Folders made with rights have them from the start; a plain one has what it inherits, which
// lets everyone at least read it. Rights are set on a folder that exists.
TYPED_TEST(OsContract, MakesFoldersWithTheRightsGivenAndReadsThemBack) {
  auto& files = this->side.files();
  const Ansi plain = this->At("plain");
  ASSERT_EQ(files.CreateDirectories(plain), kErrorSuccess);
  Ansi rights;
  ASSERT_EQ(files.ReadSecurity(plain, rights), kErrorSuccess);
  EXPECT_TRUE(OpenToEveryone(rights)) << rights;

  const Ansi secured = this->At("secured\\accounts");
  ASSERT_EQ(files.CreateDirectoriesWithSecurity(secured, install::kAccountFolderRights),
            kErrorSuccess);
  EXPECT_TRUE(this->side.IsFolder(this->At("secured")));
  EXPECT_TRUE(this->side.IsFolder(secured));
  for (const Ansi& folder : {this->At("secured"), secured}) {
    rights.clear();
    ASSERT_EQ(files.ReadSecurity(folder, rights), kErrorSuccess);
    EXPECT_FALSE(OpenToEveryone(rights)) << folder << ": " << rights;
    EXPECT_NE(rights.find("(A;OICI;FA;;;SY)"), Ansi::npos) << folder << ": " << rights;
  }
  // An existing folder keeps its rights.
  ASSERT_EQ(files.CreateDirectoriesWithSecurity(plain, install::kAccountFolderRights),
            kErrorSuccess);
  ASSERT_EQ(files.ReadSecurity(plain, rights), kErrorSuccess);
  EXPECT_TRUE(OpenToEveryone(rights)) << rights;

  EXPECT_EQ(files.CreateDirectoriesWithSecurity(this->At("bad"), "no rights"),
            kErrorInvalidParameter);
  EXPECT_FALSE(this->side.IsFolder(this->At("bad")));
  EXPECT_EQ(files.WriteSecurity(plain, install::kProgramFolderRights), kErrorSuccess);
  EXPECT_EQ(files.WriteSecurity(this->At("none"), install::kProgramFolderRights),
            kErrorFileNotFound);
  EXPECT_EQ(files.ReadSecurity(this->At("none"), rights), kErrorFileNotFound);
}

// A name is looked at as it is, and known by its identity whatever text names it; a folder's
// names come with what each is.
TYPED_TEST(OsContract, TellsFoldersAndFilesByTheirIdentity) {
  auto& files = this->side.files();
  const Ansi real = this->At("real");
  ASSERT_EQ(files.CreateDirectories(real + "\\inner"), kErrorSuccess);
  this->side.Put(real + "\\a.txt", "a");

  PathFacts folder, file, again;
  ASSERT_EQ(files.Inspect(real, folder), kErrorSuccess);
  EXPECT_TRUE(folder.directory);
  EXPECT_FALSE(folder.link);
  ASSERT_EQ(files.Inspect(real + "\\a.txt", file), kErrorSuccess);
  EXPECT_FALSE(file.directory || file.link);
  EXPECT_NE(file.identity, folder.identity);
  ASSERT_EQ(files.Inspect(this->At("REAL\\inner\\..\\"), again), kErrorSuccess);
  EXPECT_EQ(again.identity, folder.identity);
  EXPECT_EQ(files.Inspect(this->At("none"), again), kErrorFileNotFound);
  EXPECT_EQ(files.Inspect(this->At("none\\a.txt"), again), kErrorPathNotFound);

  std::vector<FolderEntry> names;
  ASSERT_EQ(files.ListFolder(real, names), kErrorSuccess);
  std::map<Ansi, std::pair<bool, bool>> seen;
  for (const FolderEntry& e : names) seen[e.name] = {e.directory, e.link};
  EXPECT_EQ(seen, (std::map<Ansi, std::pair<bool, bool>>{{"a.txt", {false, false}},
                                                         {"inner", {true, false}}}));
  ASSERT_EQ(files.ListFolder(real + "\\inner", names), kErrorSuccess);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(files.ListFolder(this->At("none"), names), kErrorPathNotFound);
  EXPECT_EQ(files.ListFolder(real + "\\a.txt", names), kErrorDirectory);
}

// A folder held is the one it was opened as and stays where it is until it is let go.
TYPED_TEST(OsContract, HoldsAFolderInPlaceAndTellsItsFinalPath) {
  auto& files = this->side.files();
  const Ansi inner = this->At("real\\inner");
  ASSERT_EQ(files.CreateDirectories(inner), kErrorSuccess);
  PathFacts facts;
  ASSERT_EQ(files.Inspect(inner, facts), kErrorSuccess);

  std::unique_ptr<HeldFolder> held;
  ASSERT_EQ(files.HoldFolder(this->At("REAL\\.\\inner\\"), held), kErrorSuccess);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Identity(), facts.identity);
  Ansi final_path;
  ASSERT_EQ(held->FinalPath(final_path), kErrorSuccess);
  EXPECT_TRUE(SameTextAscii(final_path, files.FullPathName(inner))) << final_path;
  // Wine lets a folder go that is open without delete sharing; Windows does not.
  if (!this->side.UnderWine()) {
    EXPECT_NE(files.RemoveDirectory(inner), kErrorSuccess);
    EXPECT_TRUE(this->side.IsFolder(inner));
  }
  held.reset();
  EXPECT_EQ(files.RemoveDirectory(inner), kErrorSuccess);

  this->side.Put(this->At("file.txt"), "x");
  EXPECT_EQ(files.HoldFolder(this->At("file.txt"), held), kErrorDirectory);
  EXPECT_FALSE(held);
  EXPECT_EQ(files.HoldFolder(this->At("none"), held), kErrorFileNotFound);
}

// Taking a folder over sets its owner and rights.
TYPED_TEST(OsContract, TakesOverAFolder) {
  auto& files = this->side.files();
  const Ansi real = this->At("real");
  ASSERT_EQ(files.CreateDirectories(real), kErrorSuccess);
  Ansi after;
  ASSERT_EQ(files.TakeOverSecurity(real, install::kAccountFolderRights), kErrorSuccess);
  ASSERT_EQ(files.ReadSecurity(real, after), kErrorSuccess);
  // Wine keeps no rights set on a folder that exists (it reads back its Unix mode's).
  if (!this->side.UnderWine()) {
    EXPECT_FALSE(OpenToEveryone(after)) << after;
    EXPECT_NE(after.find("(A;OICI;FA;;;SY)"), Ansi::npos) << after;
  }
  EXPECT_EQ(files.TakeOverSecurity(this->At("none"), install::kAccountFolderRights),
            kErrorFileNotFound);
}

// A link is reported as one and never followed where the name itself is asked for; a folder
// reached through it is the folder it points to.
TYPED_TEST(OsContract, ReportsLinksWithoutFollowingThem) {
  auto& files = this->side.files();
  const Ansi real = this->At("real");
  const Ansi junction = this->At("junction");
  ASSERT_EQ(files.CreateDirectories(real + "\\inner"), kErrorSuccess);
  if (!this->side.Junction(junction, real)) GTEST_SKIP() << "no links on this file system";

  PathFacts folder, link, through;
  ASSERT_EQ(files.Inspect(real + "\\inner", folder), kErrorSuccess);
  ASSERT_EQ(files.Inspect(junction, link), kErrorSuccess);
  EXPECT_TRUE(link.link);
  EXPECT_TRUE(link.directory);
  ASSERT_EQ(files.Inspect(junction + "\\inner", through), kErrorSuccess);
  EXPECT_EQ(through.identity, folder.identity);
  std::vector<FolderEntry> names;
  ASSERT_EQ(files.ListFolder(this->side.root, names), kErrorSuccess);
  std::map<Ansi, std::pair<bool, bool>> seen;
  for (const FolderEntry& e : names) seen[e.name] = {e.directory, e.link};
  EXPECT_EQ(seen, (std::map<Ansi, std::pair<bool, bool>>{{"junction", {true, true}},
                                                         {"real", {true, false}}}));

  std::unique_ptr<HeldFolder> held;
  ASSERT_EQ(files.HoldFolder(junction + "\\inner", held), kErrorSuccess);
  EXPECT_EQ(held->Identity(), folder.identity);
  Ansi final_path;
  ASSERT_EQ(held->FinalPath(final_path), kErrorSuccess);
  EXPECT_TRUE(SameTextAscii(final_path, files.FullPathName(real + "\\inner"))) << final_path;
  held.reset();

  Ansi before, after;
  ASSERT_EQ(files.ReadSecurity(real, before), kErrorSuccess);
  EXPECT_EQ(files.TakeOverSecurity(junction, install::kAccountFolderRights), kErrorReparsePoint);
  ASSERT_EQ(files.ReadSecurity(real, after), kErrorSuccess);
  EXPECT_EQ(after, before);
}

TYPED_TEST(OsContract, ProfileWritesKeepOtherEntries) {
  auto& profile = this->side.profile();
  const Ansi url = this->At("Vexora Suite Online.url");
  EXPECT_EQ(profile.WriteString("InternetShortcut", "URL", "http://one", url), kErrorSuccess);
  EXPECT_EQ(profile.Flush(url), kErrorSuccess);
  EXPECT_EQ(this->Text(url), "[InternetShortcut]\r\nURL=http://one\r\n");

  const Ansi ini = this->At("Existing.url");
  this->side.Put(ini, "[Other]\r\nURL=keep\r\n[InternetShortcut]\r\nIconIndex=1\r\nURL=old\r\n");
  EXPECT_EQ(profile.WriteString("internetshortcut", "url", "http://two", ini), kErrorSuccess);
  EXPECT_EQ(profile.WriteString("InternetShortcut", "Added", "3", ini), kErrorSuccess);
  EXPECT_EQ(profile.WriteString("New", "Key", "4", ini), kErrorSuccess);
  EXPECT_EQ(profile.Flush(ini), kErrorSuccess);
  EXPECT_EQ(this->Text(ini),
            "[Other]\r\nURL=keep\r\n[InternetShortcut]\r\nIconIndex=1\r\nURL=http://two\r\n"
            "Added=3\r\n[New]\r\nKey=4\r\n");

  // Comments and lines of no form stay; LF line ends become CR LF. (Blank lines are left out:
  // Windows keeps them, as the fake does, while Wine's writer drops them.)
  const Ansi odd = this->At("odd.ini");
  this->side.Put(odd, "; comment\n[S]\nA=1\n[T]\nno equals sign\n B = 2 \n");
  EXPECT_EQ(profile.WriteString("S", "New", "x", odd), kErrorSuccess);
  EXPECT_EQ(profile.WriteString("T", "b", "3", odd), kErrorSuccess);
  EXPECT_EQ(this->Text(odd),
            "; comment\r\n[S]\r\nA=1\r\nNew=x\r\n[T]\r\nno equals sign\r\nB=3\r\n");

  EXPECT_EQ(profile.WriteString("A", "B", "C", this->At("no\\x.url")), kErrorPathNotFound);
  EXPECT_FALSE(this->Text(this->At("no\\x.url")));
  ASSERT_EQ(this->side.files().CreateDirectories(this->At("folder.url")), kErrorSuccess);
  EXPECT_EQ(profile.WriteString("A", "B", "C", this->At("folder.url")), kErrorAccessDenied);
  this->side.Hold(url);
  EXPECT_EQ(profile.WriteString("InternetShortcut", "URL", "http://held", url),
            kErrorSharingViolation);
  this->side.Release(url);
  EXPECT_EQ(this->Text(url), "[InternetShortcut]\r\nURL=http://one\r\n");
}

TYPED_TEST(OsContract, RegistryKeysAndValues) {
  auto& registry = this->side.registry();
  const Ansi subkey = this->side.key + "\\Services\\VexoraSvc";
  std::unique_ptr<RegistryKey> key;
  ASSERT_EQ(registry.CreateKey(subkey, kKeyRead | kKeyWrite, key), kErrorSuccess);
  ASSERT_TRUE(key);
  Ansi value = "unchanged";
  EXPECT_EQ(key->ReadString("ImagePath", value), kErrorFileNotFound);
  EXPECT_EQ(value, "unchanged");
  EXPECT_EQ(key->WriteString("ImagePath", "C:\\Vexora\\Vexora.exe"), kErrorSuccess);
  EXPECT_EQ(this->side.RegistryValue(subkey, "ImagePath"), "C:\\Vexora\\Vexora.exe");
  EXPECT_EQ(key->ReadString("IMAGEPATH", value), kErrorSuccess);
  EXPECT_EQ(value, "C:\\Vexora\\Vexora.exe");
  EXPECT_EQ(key->WriteString("imagepath", ""), kErrorSuccess);
  EXPECT_EQ(key->ReadString("ImagePath", value), kErrorSuccess);
  EXPECT_EQ(value, "");
  EXPECT_EQ(key->DeleteValue("ImagePath"), kErrorSuccess);
  EXPECT_EQ(this->side.RegistryValue(subkey, "ImagePath"), std::nullopt);
  EXPECT_EQ(key->DeleteValue("ImagePath"), kErrorFileNotFound);

  // Opened again (it exists now) for reading only: writing is refused.
  std::unique_ptr<RegistryKey> reader;
  ASSERT_EQ(registry.CreateKey(this->side.key + "\\SERVICES\\vexorasvc", kKeyRead, reader),
            kErrorSuccess);
  EXPECT_EQ(reader->WriteString("Description", "x"), kErrorAccessDenied);
  EXPECT_EQ(this->side.RegistryValue(subkey, "Description"), std::nullopt);
}

// A key made with a descriptor has it (owner Administrators), one that exists keeps its own, and
// kKey64BitView puts it in the 64-bit view for a 32-bit program too (read back with the
// registry API in both views).
TYPED_TEST(OsContract, RegistryKeysWithRightsOfTheirOwnInThe64BitView) {
  auto& registry = this->side.registry();
  const Ansi subkey = this->side.key + "\\Setup journal";
  constexpr char kRights[] = "O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)";
  std::unique_ptr<RegistryKey> key;
  ASSERT_EQ(
      registry.CreateKeyWithSecurity(subkey, kKeyRead | kKeyWrite | kKey64BitView, kRights, key),
      kErrorSuccess);
  ASSERT_EQ(key->WriteString("1", "item"), kErrorSuccess);
  Ansi owner;
  ASSERT_EQ(key->ReadOwner(owner), kErrorSuccess);
  EXPECT_TRUE(owner == "BA" || owner == "S-1-5-32-544") << owner;
  key.reset();
  // Made again with other rights: it keeps its own.
  ASSERT_EQ(
      registry.CreateKeyWithSecurity(subkey, kKeyRead | kKey64BitView, "O:SYD:P(A;;KA;;;WD)", key),
      kErrorSuccess);
  owner.clear();
  ASSERT_EQ(key->ReadOwner(owner), kErrorSuccess);
  EXPECT_TRUE(owner == "BA" || owner == "S-1-5-32-544") << owner;
  key.reset();
  // Without READ_CONTROL the owner cannot be read.
  ASSERT_EQ(registry.OpenKey(subkey, 0x0001 | kKey64BitView, key), kErrorSuccess);
  EXPECT_EQ(key->ReadOwner(owner), kErrorAccessDenied);
  key.reset();

  if constexpr (std::is_same_v<TypeParam, RealSide>) {
    HKEY opened = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened),
        ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegGetKeySecurity(opened, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                nullptr, &size),
              ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> descriptor(size);
    ASSERT_EQ(RegGetKeySecurity(opened, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                descriptor.data(), &size),
              ERROR_SUCCESS);
    char* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
        descriptor.data(), SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &text, nullptr));
    EXPECT_EQ(Ansi(text), "O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)");
    LocalFree(text);
    RegCloseKey(opened);
    // Not in the 32-bit view (a 32-bit program's own, WOW6432Node).
    opened = nullptr;
    EXPECT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened),
        ERROR_FILE_NOT_FOUND);
    if (opened) RegCloseKey(opened);
  } else {
    EXPECT_EQ(this->side.fake().registry.Security(subkey), kRights);
  }

  EXPECT_EQ(registry.RemoveKey(subkey, kKey64BitView), kErrorSuccess);
  EXPECT_EQ(registry.OpenKey(subkey, kKeyRead | kKey64BitView, key), kErrorFileNotFound);
  if constexpr (std::is_same_v<TypeParam, RealSide>)
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, this->side.key.c_str(), KEY_WOW64_64KEY, 0);
}

// A shortcut's target is read back as saved; a file that is no shortcut, or none, gives nothing.
TYPED_TEST(OsContract, ShortcutsGiveBackWhatTheyStart) {
  auto& links = this->side.links();
  this->side.Put(this->At("Program.exe"), "x");
  ShellLinkData link;
  link.path = this->At("Program.exe");
  link.working_directory = this->side.root;
  const Utf16 file = AsciiToUtf16(this->At("Program.lnk"));
  ASSERT_EQ(links.Save(link, file).stage, ShellLinkResult::Stage::Saved);
  EXPECT_EQ(links.Target(file), this->At("Program.exe"));

  this->side.Put(this->At("text.lnk"), "no shortcut");
  EXPECT_EQ(links.Target(AsciiToUtf16(this->At("text.lnk"))), std::nullopt);
  EXPECT_EQ(links.Target(AsciiToUtf16(this->At("none.lnk"))), std::nullopt);
}

TYPED_TEST(OsContract, SystemAndShell) {
  const Ansi text = this->side.system().ErrorMessage(kErrorAccessDenied);
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  EXPECT_NE(text.back(), '\r');
  EXPECT_NE(this->side.system().ModulePath(), "");
  EXPECT_TRUE(this->side.system().IsNtPlatform());
  const Ansi desktop = this->side.shell().ShellFolderPath(kCsidlDesktopDirectory);
  EXPECT_FALSE(desktop.empty());
  EXPECT_EQ(desktop, this->side.shell().SpecialFolderPath(kCsidlDesktopDirectory));
}

TYPED_TEST(OsContract, ServiceEntryPointsByNameAndTheCodeOfTheLastFailure) {
  std::unique_ptr<ServiceLibrary> library = this->side.services().LoadLibrary("advapi32.dll");
  ASSERT_TRUE(library);
  for (const char* name : kServiceEntryPoints) EXPECT_TRUE(library->Resolve(name)) << name;
  EXPECT_FALSE(library->Resolve("OpenSCManagerX"));
  const ScHandle manager = library->OpenSCManagerA(nullptr, nullptr, kScManagerAllAccess);
  ASSERT_NE(manager, 0u);
  ServiceStatus status;
  EXPECT_FALSE(library->QueryServiceStatus(manager, &status));  // not a service's handle
  EXPECT_EQ(library->LastError(), kErrorInvalidHandle);
  const Ansi missing = "VxNoSuchSvc-" + Unique();
  EXPECT_EQ(library->OpenServiceA(manager, missing.c_str(), kServiceAllAccess), 0u);
  EXPECT_EQ(library->LastError(), kErrorServiceDoesNotExist);
  // The code stays through what the program does next: another family's failed call, an entry
  // point that works.
  Bytes data;
  EXPECT_EQ(this->side.files().ReadFile(this->At("missing"), data), kErrorFileNotFound);
  EXPECT_EQ(library->LastError(), kErrorServiceDoesNotExist);
  EXPECT_TRUE(library->CloseServiceHandle(manager));
  EXPECT_EQ(library->LastError(), kErrorServiceDoesNotExist);
}

// Counts the calls of the program's message pump during a wait.
class CountingPump : public MessagePump {
 public:
  void ProcessMessages() override { ++calls; }
  int calls = 0;
};

TYPED_TEST(OsContract, MutexWaitsForItsOwnerAndTakesOverAnAbandonedOne) {
  Synchronization& sync = this->side.sync();
  const Ansi name = "Global\\VexoraContract-" + Unique();
  CountingPump pump;
  std::unique_ptr<HeldMutex> held;
  ASSERT_EQ(sync.AcquireMutex(name, pump, held), kErrorSuccess);
  ASSERT_TRUE(held);
  EXPECT_FALSE(held->TakenOver());
  EXPECT_FALSE(this->side.FreeForOthers(name));
  // Recursive for its owner: a second acquisition returns at once, and the mutex stays owned
  // until both are given back.
  std::unique_ptr<HeldMutex> again;
  ASSERT_EQ(sync.AcquireMutex(name, pump, again), kErrorSuccess);
  again.reset();
  EXPECT_FALSE(this->side.FreeForOthers(name));
  held.reset();
  EXPECT_TRUE(this->side.FreeForOthers(name));

  for (const bool abandon : {false, true}) {
    SCOPED_TRACE(abandon ? "abandoned" : "released");
    this->side.OwnElsewhere(name, 300, abandon);
    EXPECT_FALSE(this->side.FreeForOthers(name));
    ASSERT_EQ(sync.AcquireMutex(name, pump, held), kErrorSuccess);
    ASSERT_TRUE(held);
    EXPECT_TRUE(this->side.LetGoElsewhere()) << "acquired while the other still owned it";
    EXPECT_EQ(held->TakenOver(), abandon);
    EXPECT_FALSE(this->side.FreeForOthers(name));
    held.reset();
    EXPECT_TRUE(this->side.FreeForOthers(name));
  }
  EXPECT_GE(pump.calls, 2);
}

// A mutex of the name that a user who is not an administrator made is not waited for.
TYPED_TEST(OsContract, MutexOfAnotherOwnerIsNotWaitedFor) {
  Synchronization& sync = this->side.sync();
  const Ansi name = "Global\\VexoraContract-" + Unique() + "-foreign";
  CountingPump pump;
  this->side.OwnElsewhere(name, 2000, false, "S-1-5-21-1-2-3-1001");
  std::unique_ptr<HeldMutex> held;
  EXPECT_EQ(sync.AcquireMutex(name, pump, held), kErrorInvalidOwner);
  EXPECT_FALSE(held);
  EXPECT_FALSE(this->side.LetGoElsewhere()) << "waited for the other owner";
}

}  // namespace
}  // namespace vx::os
