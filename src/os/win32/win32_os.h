// The real Win32 implementations of the OS services.
#pragma once

#include "os/os.h"
#include "os/win32/win32_folder_browser.h"

namespace vx::os {

// Conversions between ANSI and UTF-16 use the system's ANSI code page unless FromCodePage is given
// another, while the comparisons follow the user's locale. The two settings are independent, so a
// text can convert by one language's rules and sort by another's.
class Win32Locale : public Locale {
 public:
  Ansi ToAnsi(std::u16string_view text) const override;
  Utf16 FromAnsi(std::string_view text) const override;
  Utf16 FromCodePage(unsigned code_page, std::string_view text) const override;
  // Can also return kCompareFailed, so a caller that sorts must not take every result other than
  // kLessThan and kEqual for "greater".
  CompareResult CompareUserDefault(std::string_view a, std::string_view b) const override;
  CompareResult CompareUserDefaultIgnoreCase(std::string_view a, std::string_view b) const override;
  uint16_t UserDefaultLangId() const override;
  Utf16 LanguageName(uint16_t langid) const override;
  unsigned DefaultAnsiCodePage(uint16_t langid) const override;
  unsigned SystemAnsiCodePage() const override;
  // Tells whether `byte` starts a two-byte character in the system's ANSI code page. Code that
  // scans ANSI paths needs it: in code page 932 a second byte can be 0x5C, the same value as a
  // backslash.
  bool IsLeadByte(unsigned char byte) const override;
};

// Folders are named by CSIDL number. SpecialFolderPath returns an empty text on failure, so test
// for that before appending a file name.
class Win32Shell : public Shell {
 public:
  Ansi SpecialFolderPath(int csidl) const override;
  Ansi ShellFolderPath(int csidl) const override;
};

// RCDATA resources of the module the program was started from.
class Win32Resources : public Resources {
 public:
  std::optional<Bytes> FindRcData(std::u16string_view name) const override;
};

// Calls that only look are const; those that change, open or hold something are not. Most report
// through an ErrorCode and hand their result back by reference, but the two existence tests and
// SameFile have only a bool, which cannot tell why the answer is no.
class Win32FileSystem : public FileSystem {
 public:
  bool FileExists(const Ansi& path) const override;
  bool DirectoryExists(const Ansi& path) const override;
  // The size is 64 bits wide because a file may exceed 4,294,967,295 bytes, the most a uint32_t
  // holds.
  ErrorCode FileSize(const Ansi& path, uint64_t& size) const override;
  ErrorCode ReadAttributes(const Ansi& path, uint32_t& attributes) const override;
  ErrorCode WriteAttributes(const Ansi& path, uint32_t attributes) override;
  Ansi FullPathName(const Ansi& path) const override;
  ErrorCode CreateDirectories(const Ansi& path) override;
  ErrorCode CopyFile(const Ansi& source, const Ansi& destination, bool fail_if_exists) override;
  ErrorCode DeleteFile(const Ansi& path) override;
  bool SameFile(const Ansi& a, const Ansi& b) const override;
  ErrorCode ReadFile(const Ansi& path, Bytes& data) const override;
  ErrorCode WriteFile(const Ansi& path, const Bytes& data) override;
  ErrorCode CreateTemporaryFile(const Ansi& folder, const Ansi& prefix, Ansi& path) override;
  ErrorCode ReplaceFile(const Ansi& source, const Ansi& target) override;
  ErrorCode RewriteFile(const Ansi& path, const Bytes& data) override;
  ErrorCode OpenForAppending(const Ansi& path, std::unique_ptr<AppendedFile>& file) override;
  ErrorCode CreateDirectoriesWithSecurity(const Ansi& path, const Ansi& sddl) override;
  ErrorCode ReadSecurity(const Ansi& path, Ansi& sddl) const override;
  ErrorCode WriteSecurity(const Ansi& path, const Ansi& sddl) override;
  ErrorCode Inspect(const Ansi& path, PathFacts& facts) const override;
  ErrorCode ListFolder(const Ansi& folder, std::vector<FolderEntry>& entries) const override;
  ErrorCode HoldFolder(const Ansi& path, std::unique_ptr<HeldFolder>& folder) override;
  ErrorCode TakeOverSecurity(const Ansi& path, const Ansi& sddl) override;
  ErrorCode MoveFile(const Ansi& source, const Ansi& target) override;
  ErrorCode RemoveDirectory(const Ansi& path) override;
};

// No method takes a root key: callers give only the subkey. Opened and created keys come back as
// owned objects through `key`.
class Win32Registry : public Registry {
 public:
  ErrorCode CreateKey(const Ansi& subkey, uint32_t access,
                      std::unique_ptr<RegistryKey>& key) override;
  ErrorCode OpenKey(const Ansi& subkey, uint32_t access,
                    std::unique_ptr<RegistryKey>& key) override;
  ErrorCode CreateKeyWithSecurity(const Ansi& subkey, uint32_t access, const char* sddl,
                                  std::unique_ptr<RegistryKey>& key) override;
  ErrorCode RemoveKey(const Ansi& subkey, uint32_t view) override;
};

class Win32Profile : public Profile {
 public:
  ErrorCode WriteString(const Ansi& section, const Ansi& key, const Ansi& value,
                        const Ansi& file) override;
  ErrorCode Flush(const Ansi& file) override;
};

// LinkObject is only declared here, so the destructor has to be defined where the struct is
// complete, or unique_ptr could not delete it. The unique_ptr also makes the object the sole owner
// of its state.
class Win32ShellLinks : public ShellLinks {
 public:
  Win32ShellLinks();
  ~Win32ShellLinks() override;
  Win32ShellLinks(const Win32ShellLinks&) = delete;
  Win32ShellLinks& operator=(const Win32ShellLinks&) = delete;

  ShellLinkResult Save(const ShellLinkData& link, const Utf16& file) override;
  std::optional<Ansi> Target(const Utf16& file) override;

 private:
  struct LinkObject;
  std::unique_ptr<LinkObject> object_;
};

class Win32ServiceControl : public ServiceControl {
 public:
  std::unique_ptr<ServiceLibrary> LoadLibrary(const char* file) override;
};

class Win32Processes : public Processes {
 public:
  // Gives null for an empty path, a failed snapshot or no match, and skips the calling process.
  // Names are compared as text, ignoring case, so a short 8.3 form of the same path does not
  // match. The first match is returned with its handle open for querying, waiting and termination.
  std::unique_ptr<RunningProcess> FindByProgramFile(const Ansi& program_path) override;
};

class Win32Launcher : public Launcher {
 public:
  // Runs `file` through the Explorer process that shows the desktop, so COM must be initialised on
  // the calling thread. If that shell cannot be reached nothing is started, and the result names
  // the call that failed. A relative file is joined to `directory`: "a.exe" with "C:\App" becomes
  // "C:\App\a.exe".
  ShellRequest ShellExecuteAsUser(const Ansi& verb, const Ansi& file, const Ansi& parameters,
                                  const Ansi& directory, int show_command) override;
};

class Win32Clock : public Clock {
 public:
  // A 32-bit count wraps to 0, so measure intervals by unsigned subtraction: from 4294967290 to 4
  // is 10.
  uint32_t TickCount() const override;
  void Sleep(uint32_t milliseconds) override;
  LocalTime Now() const override;
};

class Win32System : public System {
 public:
  Ansi ErrorMessage(ErrorCode code) const override;
  Ansi ModulePath() const override;
  bool IsNtPlatform() const override;
  Ansi ProgramVersion() const override;
  Ansi VersionString(std::string_view name) const override;
  bool WriteStandardError(std::string_view text) override;
  Ansi UserSid() const override;
  // The compiler may drop whatever follows a call to this, so an implementation must not return.
  [[noreturn]] void ExitProcess(uint32_t exit_code) override;
};

class Win32Cabinet : public Cabinet {
 public:
  ErrorCode Extract(const Bytes& data, std::vector<CabinetFile>& files) override;
  Ansi SystemTemporaryFolder() const override;
  Ansi RandomHex(int bytes) override;
  ErrorCode CreateNewFolder(const Ansi& path, const Ansi& sddl) override;
  ErrorCode RemoveFolder(const Ansi& path) override;
};

class Win32Synchronization : public Synchronization {
 public:
  ErrorCode AcquireMutex(const Ansi& name, MessagePump& app,
                         std::unique_ptr<HeldMutex>& held) override;
};

// Holds one instance of each service and the Os that ties them together. Win32ShellLinks cannot be
// copied, so neither can this struct, and `os` stays paired with the services beside it.
struct Win32Os {
  Win32Locale locale;
  Win32Shell shell;
  Win32Resources resources;
  Win32FileSystem files;
  Win32Registry registry;
  Win32Profile profile;
  Win32ShellLinks links;
  Win32ServiceControl services;
  Win32Processes processes;
  Win32Launcher launcher;
  Win32Clock clock;
  Win32System system;
  Win32FolderBrowser folder_browser;
  Win32Synchronization sync;
  Win32Cabinet cabinet;
  // Members are initialised in the order of declaration, so `os` must stay below the services it
  // is built from. The list is positional and has to follow the order Os expects.
  Os os{locale,    shell,    resources, files,  registry,       profile, links,  services,
        processes, launcher, clock,     system, folder_browser, sync,    cabinet};
};

}  // namespace vx::os
