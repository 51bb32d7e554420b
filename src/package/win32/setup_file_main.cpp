// The Windows entry point of VexoraSuiteSetup.exe, the one file a package manager downloads:
// it unpacks Install.exe and the payload it carries into a private folder, runs Install.exe
// there with its own command line and ends with Install.exe's exit code.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/archive.h"
#include "package/setup_command_line.h"
#include "package/win32/private_folder.h"

namespace vx::package {
namespace {

constexpr wchar_t kTitle[] = L"Vexora Suite Setup";
constexpr char kProgramVersion[] = "VexoraSuiteSetup.exe 1.0.0.0";
constexpr DWORD kOwnFailure = 1;
constexpr DWORD kUnattendedFailure = 1603;  // as Install.exe ends an unattended run that failed

// From here on DLLs loaded by name come from the system folder only, never from the folder the
// setup file was downloaded into (see Install.exe's entry, which does the same).
void LoadDllsFromSystemFolderOnly() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto set_default_dll_directories =
      reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set_default_dll_directories) set_default_dll_directories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::wstring Widen(std::string_view utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    wide.data(), static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

// Windows' text for an error code, UTF-8, without the line break it ends with.
std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = text ? text : L"";
  LocalFree(text);
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  if (message.empty()) message = L"error " + std::to_wstring(error);
  return Utf8(message);
}

// Unpacks into the private folder: each file written new, whole, and closed.
class FolderTarget : public UnpackTarget {
 public:
  explicit FolderTarget(std::wstring folder) : folder_(std::move(folder)) {}

  bool WriteFile(const std::string& name, std::string_view bytes, std::string& why) override {
    const std::wstring path = folder_ + L"\\" + Widen(name);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = ERROR_SUCCESS;
    if (file == INVALID_HANDLE_VALUE) {
      error = GetLastError();
    } else {
      for (size_t done = 0; done < bytes.size() && error == ERROR_SUCCESS;) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr))
          error = GetLastError();
        done += written;
      }
      if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
    }
    if (error == ERROR_SUCCESS) return true;
    why = "Cannot unpack the setup into \"" + Utf8(path) + "\": " + ErrorText(error);
    return false;
  }

 private:
  std::wstring folder_;
};

// The archive this program carries (the resource "SETUP_ARCHIVE"); empty when it has none.
std::string_view OwnArchive() {
  HRSRC resource = FindResourceW(nullptr, L"SETUP_ARCHIVE", MAKEINTRESOURCEW(10) /* RCDATA */);
  if (!resource) return {};
  HGLOBAL loaded = LoadResource(nullptr, resource);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return {};
  return {static_cast<const char*>(data), SizeofResource(nullptr, resource)};
}

// Writes `text` to the standard error handle, where there is one.
void WriteStandardError(std::string_view text) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// Appends the lines to the installation log `path` (ANSI) in Install.exe's format: the local
// time with milliseconds, what, the text, tab-separated, CR LF, UTF-8 with a byte-order mark
// when the file is new. A log that cannot be written is said on the standard error.
void AppendToLog(const std::string& path,
                 const std::vector<std::pair<const char*, std::string>>& lines) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char time[32];
  std::snprintf(time, sizeof time, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  std::string text;
  for (const auto& [what, target] : lines) {
    std::string field = target;
    for (char& c : field)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    text += std::string(time) + '\t' + what + '\t' + field + "\r\n";
  }
  HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) && size.QuadPart == 0) text.insert(0, "\xEF\xBB\xBF");
    DWORD written = 0;
    ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
    CloseHandle(file);
  }
  if (!ok)
    WriteStandardError("VexoraSuiteSetup: the log file \"" + path +
                       "\" cannot be written: " + ErrorText(GetLastError()) + "\r\n");
}

// The error box. user32.dll is loaded for it alone, from the system folder: a process that
// imports it spends a good part of its start on it (under Wine about 35 ms of 90, measured), and
// the setup file has no other use for it.
void ShowErrorBox(const std::string& why) {
  wchar_t system[MAX_PATH];
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  HMODULE user32 = LoadLibraryW((std::wstring(system, length) + L"\\user32.dll").c_str());
  if (!user32) return;
  using MessageBoxWFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  const auto message_box = reinterpret_cast<MessageBoxWFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "MessageBoxW")));
  if (message_box)
    message_box(nullptr, Widen(why).c_str(), kTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

// The setup file's own failure: nothing of it is left on the machine by now. Said in a box, or
// in an unattended run on the standard error and in the log; the exit code.
DWORD Fail(const std::string& why, const UnattendedOptions& options) {
  if (!options.unattended()) {
    ShowErrorBox(why);
    return kOwnFailure;
  }
  WriteStandardError("VexoraSuiteSetup: " + why + "\r\n");
  if (options.log_file) {
    AppendToLog(*options.log_file,
                {{"Setup", kProgramVersion},
                 {"Error", why},
                 {"End", "exit code " + std::to_string(kUnattendedFailure) + ": " + why}});
  }
  return kUnattendedFailure;
}

// A copy of the standard handle `which` that a child inherits; null where there is none.
HANDLE InheritableStandardHandle(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS))
    return nullptr;
  return copy;
}

// Runs `folder`\Install.exe in `folder` with `arguments`, with this program's standard
// handles, and waits for its end: its exit code, or nothing with `error` set when it cannot
// be started.
std::optional<DWORD> RunInstaller(const std::wstring& folder, std::wstring_view arguments,
                                  DWORD& error) {
  const std::wstring exe = folder + L"\\Install.exe";
  std::wstring command_line = L"\"" + exe + L"\"";
  if (!arguments.empty()) command_line += L" " + std::wstring(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  HANDLE handles[] = {InheritableStandardHandle(STD_INPUT_HANDLE),
                      InheritableStandardHandle(STD_OUTPUT_HANDLE),
                      InheritableStandardHandle(STD_ERROR_HANDLE)};
  const bool inherit = handles[0] || handles[1] || handles[2];
  if (inherit) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = handles[0];
    startup.hStdOutput = handles[1];
    startup.hStdError = handles[2];
  }
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, inherit,
                                      0, nullptr, folder.c_str(), &startup, &process);
  error = started ? ERROR_SUCCESS : GetLastError();
  for (HANDLE handle : handles)
    if (handle) CloseHandle(handle);
  if (!started) return std::nullopt;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(process.hProcess, &exit_code)) exit_code = kOwnFailure;
  CloseHandle(process.hProcess);
  return exit_code;
}

DWORD RunSetupFile() {
  const UnattendedOptions options = ReadUnattendedOptions(GetCommandLineA());
  const std::wstring_view arguments =
      ArgumentsAfterProgramName(std::wstring_view(GetCommandLineW()));

  const std::string_view archive = OwnArchive();
  std::vector<Entry> entries;
  if (const UnpackResult index = ReadIndex(archive, entries); !index.ok())
    return Fail(index.why, options);

  DWORD error = ERROR_SUCCESS;
  const std::wstring folder = MakePrivateFolder(error);
  if (folder.empty())
    return Fail("Cannot make a folder to unpack the setup into: " + ErrorText(error), options);

  // Room for every file, checked before the first is written.
  unsigned long long needed = 0;
  for (const Entry& entry : entries) needed += entry.size;
  ULARGE_INTEGER free_bytes{};
  if (GetDiskFreeSpaceExW(folder.c_str(), &free_bytes, nullptr, nullptr) &&
      free_bytes.QuadPart < needed) {
    RemoveFolderTree(folder);
    return Fail("There is not enough room to unpack the setup into \"" + Utf8(folder) +
                    "\": " + std::to_string((needed + 1023) / 1024) + " KB are needed, " +
                    std::to_string(free_bytes.QuadPart / 1024) + " KB are free.",
                options);
  }

  FolderTarget target(folder);
  UnpackResult unpacked;
  try {
    unpacked = Unpack(archive, target);
  } catch (const std::bad_alloc&) {
    unpacked = {UnpackResult::Failure::WriteFailed,
                "There is not enough memory to unpack the setup."};
  }
  if (!unpacked.ok()) {
    RemoveFolderTree(folder);
    return Fail(unpacked.why, options);
  }
  const std::optional<DWORD> exit_code = RunInstaller(folder, arguments, error);
  RemoveFolderTree(folder);
  if (!exit_code) return Fail("Cannot start the setup program: " + ErrorText(error), options);
  return *exit_code;
}

}  // namespace
}  // namespace vx::package

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // First, before anything loads a DLL by name.
  vx::package::LoadDllsFromSystemFolderOnly();
  // The full 32-bit exit code, as Install.exe ended (ExitProcess: not the C runtime's int).
  ExitProcess(vx::package::RunSetupFile());
}
