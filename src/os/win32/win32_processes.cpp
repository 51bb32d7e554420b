// Running processes through the Toolhelp snapshot, the process's own handle and the shell's
// notification area.
//
// Notification-area icons are known to the shell by (window, id) only; Windows offers no call
// that lists the icons of a process. RemoveTrayIcons therefore collects every window of the
// process (top-level ones, their descendants, and message-only ones, where tray-icon libraries
// often hide their callback window) and asks the shell to delete (window, id) pairs:
//  - the exact pairs, where they can be read: on Windows the notification area is a toolbar
//    in explorer whose buttons carry a pointer to the icon's (window, id) in their data; the
//    button and that record are read through a buffer placed inside explorer. This works only
//    when explorer has our pointer size (a 32-bit program on 64-bit Windows cannot follow its
//    pointers) and only where the toolbar exists (not in Wine's explorer, nor in Windows 11's
//    taskbar);
//  - in every case, the ids a program is likely to use: small numbers from 0 and the window's
//    own handle, which some libraries take as the id.
// Shell_NotifyIcon(NIM_DELETE) fails for a pair that has no icon, so the count of successes is
// the count of icons removed. Wine's explorer keeps its icons in a list of its own and answers
// NIM_DELETE the same way, so there the second way alone removes the icons.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <array>
#include <set>
#include <utility>
#include <vector>

#include "os/win32/wide_text.h"
#include "os/win32/win32_os.h"
#include "os/message_pump.h"

namespace vx::os {
namespace {

// Owns a kernel handle (process, snapshot); closes it once.
class Handle {
 public:
  Handle() = default;
  // Takes ownership; INVALID_HANDLE_VALUE (what CreateToolhelp32Snapshot returns on failure)
  // counts as none.
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  ~Handle() { Reset(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  void Reset() {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE handle_ = nullptr;
};

// Memory allocated inside another process; freed there once.
class RemoteBuffer {
 public:
  RemoteBuffer(HANDLE process, size_t size)
      : process_(process),
        address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  void* get() const { return address_; }

 private:
  HANDLE process_;
  void* address_;
};

// Ids tried on every window of the process: 0 to kGuessedIds - 1, and the window's handle.
constexpr UINT kGuessedIds = 64;

// How long a message to explorer's toolbar may take before it is given up.
constexpr UINT kToolbarTimeoutMs = 1000;

using IconKey = std::pair<HWND, UINT>;

DWORD ProcessOfWindow(HWND window) {
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  return process_id;
}

struct WindowSearch {
  DWORD process_id;
  std::vector<HWND>* windows;
};

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  reinterpret_cast<WindowSearch*>(param)->windows->push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  if (ProcessOfWindow(window) == search->process_id) search->windows->push_back(window);
  return TRUE;
}

// Every window of the process: top-level ones, message-only ones, and all their descendants.
std::vector<HWND> WindowsOf(DWORD process_id) {
  std::vector<HWND> windows;
  WindowSearch search{process_id, &windows};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
       window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) {
    if (ProcessOfWindow(window) == process_id) windows.push_back(window);
  }
  // The descendants follow the roots in the same list.
  const size_t roots = windows.size();
  for (size_t i = 0; i < roots; ++i)
    EnumChildWindows(windows[i], CollectChild, reinterpret_cast<LPARAM>(&search));
  return windows;
}

// The start of the record explorer keeps for each icon button (the button's dwData points at
// it): the icon's window and id.
struct TrayButtonData {
  HWND window;
  UINT id;
};

bool SameBitnessAs(HANDLE process) {
  BOOL ours = FALSE, theirs = FALSE;
  if (!IsWow64Process(GetCurrentProcess(), &ours) || !IsWow64Process(process, &theirs))
    return false;
  return ours == theirs;
}

// The (window, id) pairs of process `process_id` listed on one of explorer's notification
// toolbars; nothing when the toolbar cannot be read.
void ReadToolbarIcons(HWND toolbar, DWORD process_id, std::set<IconKey>& keys) {
  if (!toolbar) return;
  Handle explorer(OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_LIMITED_INFORMATION,
      FALSE, ProcessOfWindow(toolbar)));
  if (!explorer || !SameBitnessAs(explorer.get())) return;
  RemoteBuffer remote(explorer.get(), sizeof(TBBUTTON));
  if (!remote.get()) return;
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(toolbar, TB_BUTTONCOUNT, 0, 0, SMTO_ABORTIFHUNG, kToolbarTimeoutMs,
                           &count))
    return;
  for (DWORD_PTR i = 0; i < count; ++i) {
    DWORD_PTR ok = 0;
    if (!SendMessageTimeoutW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(remote.get()), SMTO_ABORTIFHUNG,
                             kToolbarTimeoutMs, &ok) ||
        !ok)
      continue;
    TBBUTTON button{};
    TrayButtonData data{};
    if (!ReadProcessMemory(explorer.get(), remote.get(), &button, sizeof(button), nullptr) ||
        !button.dwData ||
        !ReadProcessMemory(explorer.get(), reinterpret_cast<const void*>(button.dwData), &data,
                           sizeof(data), nullptr))
      continue;
    if (data.window && ProcessOfWindow(data.window) == process_id)
      keys.insert({data.window, data.id});
  }
}

// Explorer's notification toolbars: the taskbar's and the overflow window's.
std::array<HWND, 2> NotificationToolbars() {
  HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
  HWND notify = tray ? FindWindowExW(tray, nullptr, L"TrayNotifyWnd", nullptr) : nullptr;
  HWND pager = notify ? FindWindowExW(notify, nullptr, L"SysPager", nullptr) : nullptr;
  HWND taskbar = pager ? FindWindowExW(pager, nullptr, L"ToolbarWindow32", nullptr) : nullptr;
  HWND overflow = FindWindowW(L"NotifyIconOverflowWindow", nullptr);
  return {taskbar,
          overflow ? FindWindowExW(overflow, nullptr, L"ToolbarWindow32", nullptr) : nullptr};
}

bool DeleteIcon(const IconKey& key) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = key.first;
  data.uID = key.second;
  return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
}

class Win32RunningProcess : public RunningProcess {
 public:
  Win32RunningProcess(Handle process, DWORD id) : process_(std::move(process)), id_(id) {}

  int RemoveTrayIcons() override {
    std::set<IconKey> keys;
    for (HWND toolbar : NotificationToolbars()) ReadToolbarIcons(toolbar, id_, keys);
    for (HWND window : WindowsOf(id_)) {
      for (UINT id = 0; id < kGuessedIds; ++id) keys.insert({window, id});
      keys.insert({window, static_cast<UINT>(reinterpret_cast<UINT_PTR>(window))});
    }
    int removed = 0;
    for (const IconKey& key : keys)
      if (DeleteIcon(key)) ++removed;
    return removed;
  }

  bool Terminate(uint32_t exit_code) override {
    return TerminateProcess(process_.get(), exit_code) != FALSE;
  }

  bool WaitForEnd(MessagePump& app, uint32_t limit_ms) override {
    HANDLE process = process_.get();
    const DWORD start = GetTickCount();
    for (;;) {
      // Pumping first and then waiting without MWMO_INPUTAVAILABLE wakes only for messages
      // that arrive after the pump; one the pump leaves queued (a quit request it keeps for
      // the message loop) cannot make this loop spin.
      app.ProcessMessages();
      DWORD timeout = INFINITE;
      if (limit_ms != kNoLimit) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= limit_ms) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        timeout = limit_ms - elapsed;
      }
      const DWORD result = MsgWaitForMultipleObjects(1, &process, FALSE, timeout, QS_ALLINPUT);
      if (result == WAIT_OBJECT_0) return true;
      if (result != WAIT_OBJECT_0 + 1) return false;  // the limit passed, or the wait failed
    }
  }

 private:
  Handle process_;
  DWORD id_;
};

}  // namespace

// Paths are compared as the file system compares names: ordinal, ignoring case
// (CompareStringOrdinal), on UTF-16 text, so an image path with characters outside the ANSI
// code page cannot match by its '?' replacements.
std::unique_ptr<RunningProcess> Win32Processes::FindByProgramFile(const Ansi& program_path) {
  const Utf16 wanted = AnsiToUtf16(program_path);
  if (wanted.empty()) return nullptr;
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return nullptr;
  const DWORD self = GetCurrentProcessId();
  // The full path of each process's program file is read into one buffer of the longest
  // path the system has.
  std::vector<wchar_t> image(32768);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == 0 || entry.th32ProcessID == self) continue;
    // Processes this user may not control (the system's, other users') cannot be opened and
    // are passed over.
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                               FALSE, entry.th32ProcessID));
    if (!process) continue;
    DWORD size = static_cast<DWORD>(image.size());
    if (QueryFullProcessImageNameW(process.get(), 0, image.data(), &size) && size != 0 &&
        CompareStringOrdinal(image.data(), static_cast<int>(size), W(wanted),
                             static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL)
      return std::make_unique<Win32RunningProcess>(std::move(process), entry.th32ProcessID);
  }
  return nullptr;
}

}  // namespace vx::os
