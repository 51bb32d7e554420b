/*
 * Starts a program, finds its windows by a name stored on each of them, and reads or works them
 * through window messages from the test's own process. Reads and most acts go through Send, which
 * waits for the answer up to a limit; acts whose handler may block go through Post and return at
 * once. Acts on controls first pass RequireUsable, and failures surface as DriverError. Messages
 * whose pointer must be valid in the target process borrow a RemoteBuffer there. Program owns the
 * process handles, while Window is a bare handle that may go stale, so its methods check it again
 * on each use.
 */
#include "driver.h"

#include <commctrl.h>
#include <shlobj.h>

#include <thread>

namespace vx::e2e {
namespace {

// Must be spelled exactly as the driven program sets it; otherwise Name() returns empty text for
// its windows and no lookup by name succeeds.
constexpr wchar_t kComponentProperty[] = L"VexoraComponent";
// Limit of one synchronous message to the program: it answers at once unless it hangs.
constexpr UINT kSendLimitMs = 10000;

// Built from the handle and the window property only, without sending a message: Send calls this
// for its own error text, possibly about a window that has stopped answering.
std::string Describe(HWND window) {
  std::string text = "window " + std::to_string(reinterpret_cast<uintptr_t>(window));
  std::wstring name = Window(window).Name();
  if (!name.empty()) text += " \"" + Narrow(name) + "\"";
  return text;
}

// SendMessage with a limit, so that a hung program fails the test instead of hanging it.
LRESULT Send(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  DWORD_PTR result = 0;
  // A zero return covers both a timeout and a window destroyed during the call, so IsWindow tells
  // them apart. The second case gives 0, which callers see as an ordinary answer.
  if (!SendMessageTimeoutW(window, message, wparam, lparam, SMTO_NORMAL, kSendLimitMs, &result)) {
    // The program may close the window, or end, in answer to the message.
    if (!IsWindow(window)) return 0;
    throw DriverError("message " + std::to_string(message) + " to " + Describe(window) +
                      " was not answered (error " + std::to_string(GetLastError()) + ")");
  }
  return static_cast<LRESULT>(result);
}

// Returns before the window has handled the message, so a test has to wait for the effect. Only
// plain numbers may travel this way, since nothing keeps a pointed-to buffer alive until the
// message is read.
void Post(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!PostMessageW(window, message, wparam, lparam))
    throw DriverError("cannot post message " + std::to_string(message) + " to " + Describe(window));
}

void RequireLive(HWND window) {
  if (!window || !IsWindow(window)) throw DriverError("no such window");
}

// Shown() is asked again only to word the error: a window that is shown yet not usable must be
// disabled itself or have a disabled window above it.
void RequireUsable(const Window& window, const char* act) {
  RequireLive(window.handle());
  if (!window.Usable())
    throw DriverError(std::string("cannot ") + act + ": " + Describe(window.handle()) +
                      (window.Shown() ? " is disabled" : " is not shown"));
}

// Memory inside another process, for messages whose pointers Windows does not carry across.
class RemoteBuffer {
 public:
  // Needs a live window, as its process is looked up from the handle. The block is allocated once
  // at a fixed size, and Write and Read refuse to go past it.
  RemoteBuffer(HWND window, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process_) throw DriverError("cannot open the process of " + Describe(window));
    address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!address_) {
      // The destructor does not run when a constructor throws, so the process handle has to be
      // closed here.
      CloseHandle(process_);
      throw DriverError("cannot allocate memory in the process of " + Describe(window));
    }
  }
  ~RemoteBuffer() {
    // The memory is released first because that call still needs the process handle. MEM_RELEASE
    // requires a size of 0 and frees the whole block.
    VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  // The remote address of byte `offset`.
  void* at(size_t offset) const { return static_cast<char*>(address_) + offset; }
  // Throws unless every byte was carried over, so a caller never goes on with a half-written
  // structure.
  void Write(size_t offset, const void* data, size_t size) const {
    SIZE_T done = 0;
    if (offset + size > size_ || !WriteProcessMemory(process_, at(offset), data, size, &done) ||
        done != size)
      throw DriverError("cannot write into the driven process");
  }
  void Read(size_t offset, void* data, size_t size) const {
    SIZE_T done = 0;
    if (offset + size > size_ || !ReadProcessMemory(process_, at(offset), data, size, &done) ||
        done != size)
      throw DriverError("cannot read from the driven process");
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
};

// The control writes the rectangle into its own address space, and Read then copies it back. The
// result is in the tab control's client coordinates, which is what mouse messages to it expect.
RECT TabItemRect(HWND tabs, int index) {
  RemoteBuffer buffer(tabs, sizeof(RECT));
  if (!Send(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(index),
            reinterpret_cast<LPARAM>(buffer.at(0))))
    throw DriverError("no rectangle for tab " + std::to_string(index));
  RECT rect{};
  buffer.Read(0, &rect, sizeof(rect));
  return rect;
}

// Packs x into the low word and y into the high word, as mouse messages expect: x 40, y 12 gives
// 0x000C0028. The casts to WORD keep a negative x from spilling into the half that holds y.
LPARAM PointParam(int x, int y) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// Component names compare without regard to case, as global atoms (which carry them) do: a
// name's atom keeps the spelling of whichever program added it first ("OK" and "Ok").
bool SameName(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

struct ChildSearch {
  const std::wstring* name;
  HWND found;
};

// Returning FALSE ends the enumeration, so when several descendants carry the same name the first
// one enumerated wins.
BOOL CALLBACK MatchChild(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<ChildSearch*>(param);
  if (SameName(Window(window).Name(), *search->name)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

struct TopSearch {
  DWORD pid;
  std::vector<Window> found;
};

BOOL CALLBACK CollectTop(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TopSearch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->pid) search->found.emplace_back(window);
  return TRUE;
}

}  // namespace

std::string Narrow(const std::wstring& text) {
  // A length of 0 is an error to WideCharToMultiByte, so empty text is answered before the call.
  // The same holds for Widen.
  if (text.empty()) return {};
  // The first call only measures. As the length is passed explicitly, neither the measured size
  // nor the output counts a terminating zero.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
  return out;
}

std::wstring RequiredEnv(const wchar_t* name) {
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  // The measuring call counts the terminating zero: an unset variable gives 0 and an empty one
  // gives 1, so both are refused here.
  if (size <= 1) throw DriverError("environment variable " + Narrow(name) + " is not set");
  std::wstring value(size, L'\0');
  // With a large enough buffer the second call returns the length without the zero, so the resize
  // drops it. For "abc" the first call gives 4 and the second 3.
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

bool WaitUntil(const std::function<bool()>& done, Millis limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // The condition is tested before the clock, so even a limit of 0 tests it once, and a
    // condition that became true during the last sleep still counts.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(Millis(20));
  }
}

// --- Window ------------------------------------------------------------------------------

std::wstring Window::Name() const {
  // The property value is the atom's number itself, not a pointer, which is why it can be read
  // across processes. A missing property, or a window that is gone, gives 0 and so an empty name.
  auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(GetPropW(handle_, kComponentProperty)));
  if (!atom) return {};
  wchar_t name[256];
  UINT length = GlobalGetAtomNameW(atom, name, 256);
  return std::wstring(name, length);
}

std::wstring Window::ClassName() const {
  wchar_t name[256];
  int length = GetClassNameW(handle_, name, 256);
  return std::wstring(name, static_cast<size_t>(length > 0 ? length : 0));
}

Window Window::FindChild(const std::wstring& name) const {
  RequireLive(handle_);
  ChildSearch search{&name, nullptr};
  // EnumChildWindows also visits children of children, so no recursion is needed. With no match,
  // found stays null and the result is an empty Window.
  EnumChildWindows(handle_, MatchChild, reinterpret_cast<LPARAM>(&search));
  return Window(search.found);
}

Window Window::Child(const std::wstring& name) const {
  Window child = FindChild(name);
  if (!child) throw DriverError("no control \"" + Narrow(name) + "\" in " + Describe(handle_));
  return child;
}

std::wstring Window::Text() const {
  RequireLive(handle_);
  auto length = static_cast<size_t>(Send(handle_, WM_GETTEXTLENGTH, 0, 0));
  std::wstring text(length + 1, L'\0');
  auto copied = static_cast<size_t>(
      Send(handle_, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data())));
  // WM_GETTEXTLENGTH may report more than the text needs, so the copied count, which leaves out
  // the zero, decides the final length. If it reports 8 and 5 characters are copied, the result
  // has 5.
  text.resize(copied < text.size() ? copied : length);
  return text;
}

bool Window::Checked() const {
  RequireLive(handle_);
  // A three-state box in its undetermined state is reported as not checked.
  return Send(handle_, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Window::Enabled() const {
  RequireLive(handle_);
  return IsWindowEnabled(handle_) != FALSE;
}

bool Window::VisibleFlag() const {
  RequireLive(handle_);
  return (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Window::Shown() const {
  RequireLive(handle_);
  return IsWindowVisible(handle_) != FALSE;
}

bool Window::Usable() const {
  if (!Shown()) return false;
  // IsWindowEnabled looks at one window's own flag, so the chain of parents is walked up to the
  // desktop. This is how a button counts as unusable while a modal window keeps its form disabled,
  // although the button itself is still enabled.
  for (HWND w = handle_; w; w = GetAncestor(w, GA_PARENT)) {
    if (w == GetDesktopWindow()) break;
    if (!IsWindowEnabled(w)) return false;
  }
  return true;
}

bool Window::Focused() const {
  RequireLive(handle_);
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  // GetFocus would only tell about the calling thread's windows, so the thread that owns this
  // window is asked instead.
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(handle_, nullptr), &info))
    throw DriverError("no thread information for " + Describe(handle_));
  return info.hwndFocus == handle_;
}

RECT Window::BoundsIn(const Window& other) const {
  RequireLive(handle_);
  RECT rect{};
  GetWindowRect(handle_, &rect);
  // A RECT is laid out as two points, so a count of 2 converts both corners from screen
  // coordinates (the null window) to those of the other window's client area.
  MapWindowPoints(nullptr, other.handle(), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

POINT Window::OffCentre() const {
  RequireLive(handle_);
  RECT frame{};
  GetWindowRect(handle_, &frame);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(handle_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  // Subtracts the work area's middle from the frame's middle, dividing once at the end. A frame
  // from 100 to 500 on a work area from 0 to 800 gives (600 - 800) / 2 = -100, that is, 100 pixels
  // too far left.
  return POINT{(frame.left + frame.right - work.left - work.right) / 2,
               (frame.top + frame.bottom - work.top - work.bottom) / 2};
}

void Window::PaintNow() const {
  RequireLive(handle_);
  RedrawWindow(handle_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

SIZE Window::ClientSize() const {
  RequireLive(handle_);
  RECT rect{};
  GetClientRect(handle_, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

std::vector<std::wstring> Window::Items() const {
  RequireLive(handle_);
  auto count = Send(handle_, CB_GETCOUNT, 0, 0);
  if (count < 0) throw DriverError(Describe(handle_) + " is no combo box");
  std::vector<std::wstring> items;
  for (LRESULT i = 0; i < count; ++i) {
    auto length = Send(handle_, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) throw DriverError("no item " + std::to_string(i) + " in " + Describe(handle_));
    // CB_GETLBTEXT also writes a terminating zero, which the reported length does not count. The
    // resize below removes it again.
    std::wstring item(static_cast<size_t>(length) + 1, L'\0');
    auto copied =
        Send(handle_, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(static_cast<size_t>(copied < 0 ? 0 : copied));
    items.push_back(std::move(item));
  }
  return items;
}

int Window::Selection() const {
  RequireLive(handle_);
  return static_cast<int>(Send(handle_, CB_GETCURSEL, 0, 0));
}

std::vector<std::wstring> Window::TabCaptions() const {
  RequireLive(handle_);
  auto count = Send(handle_, TCM_GETITEMCOUNT, 0, 0);
  constexpr size_t kChars = 256;
  // One buffer in the program: the item structure, then the text it points to.
  RemoteBuffer buffer(handle_, sizeof(TCITEMW) + kChars * sizeof(wchar_t));
  std::vector<std::wstring> captions;
  for (LRESULT i = 0; i < count; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = static_cast<wchar_t*>(buffer.at(sizeof(TCITEMW)));
    item.cchTextMax = static_cast<int>(kChars);
    // Written anew for each tab, because the control may have changed pszText in the structure on
    // the round before.
    buffer.Write(0, &item, sizeof(item));
    const wchar_t empty = 0;
    // Empties the text left from the previous tab, so that it cannot be read as this tab's
    // caption.
    buffer.Write(sizeof(TCITEMW), &empty, sizeof(empty));
    if (!Send(handle_, TCM_GETITEMW, static_cast<WPARAM>(i),
              reinterpret_cast<LPARAM>(buffer.at(0))))
      throw DriverError("no tab " + std::to_string(i) + " in " + Describe(handle_));
    // The control may point pszText at its own copy instead of filling the buffer.
    buffer.Read(0, &item, sizeof(item));
    wchar_t text[kChars] = {};
    // Both sides are addresses in the program's process, so they may be compared here but never
    // dereferenced.
    if (item.pszText == buffer.at(sizeof(TCITEMW))) {
      buffer.Read(sizeof(TCITEMW), text, sizeof(text));
    } else {
      SIZE_T done = 0;
      DWORD pid = 0;
      GetWindowThreadProcessId(handle_, &pid);
      HANDLE process = OpenProcess(PROCESS_VM_READ, FALSE, pid);
      if (!process) throw DriverError("cannot open the process of " + Describe(handle_));
      ReadProcessMemory(process, item.pszText, text, sizeof(text) - sizeof(wchar_t), &done);
      CloseHandle(process);
    }
    // A caption that fills the buffer may come without a zero; this ends it at 255 characters.
    text[kChars - 1] = 0;
    captions.emplace_back(text);
  }
  return captions;
}

int Window::SelectedTab() const {
  RequireLive(handle_);
  return static_cast<int>(Send(handle_, TCM_GETCURSEL, 0, 0));
}

void Window::Click() const {
  RequireUsable(*this, "click");
  // Sent, so the click handler has finished on return. A handler that opens a modal window would
  // hold the answer back past the send limit; PostClick is for those.
  Send(handle_, BM_CLICK, 0, 0);
}

void Window::Type(const std::wstring& text) const {
  RequireUsable(*this, "type into");
  Send(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Window::Pick(int index) const {
  RequireUsable(*this, "pick from");
  if (Send(handle_, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != index)
    throw DriverError("no item " + std::to_string(index) + " in " + Describe(handle_));
  // CB_SETCURSEL does not raise CBN_SELCHANGE by itself, so the notification that a user's pick
  // would cause is sent to the parent by hand. Without it the program's change handler would not
  // run.
  auto id = static_cast<WORD>(GetDlgCtrlID(handle_));
  Send(GetParent(handle_), WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
       reinterpret_cast<LPARAM>(handle_));
}

LRESULT Window::SendWithText(UINT message, WPARAM wparam, const std::wstring& text) const {
  RequireLive(handle_);
  // Counts bytes and includes the terminating zero: "abc" takes (3 + 1) * 2 = 8.
  const size_t size = (text.size() + 1) * sizeof(wchar_t);
  RemoteBuffer buffer(handle_, size);
  buffer.Write(0, text.c_str(), size);
  // The remote copy is freed when this returns, so it suits only messages whose receiver does not
  // keep the pointer.
  return Send(handle_, message, wparam, reinterpret_cast<LPARAM>(buffer.at(0)));
}

void Window::ClickTab(const std::wstring& caption) const {
  RequireUsable(*this, "click a tab of");
  std::vector<std::wstring> captions = TabCaptions();
  for (size_t i = 0; i < captions.size(); ++i) {
    // Captions must match exactly, including case, unlike component names. The first matching tab
    // is clicked.
    if (captions[i] != caption) continue;
    RECT r = TabItemRect(handle_, static_cast<int>(i));
    LPARAM at = PointParam((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Post(handle_, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Post(handle_, WM_LBUTTONUP, 0, at);
    return;
  }
  throw DriverError("no tab \"" + Narrow(caption) + "\" in " + Describe(handle_));
}

void Window::PostClick() const {
  RequireUsable(*this, "click");
  Post(handle_, BM_CLICK, 0, 0);
}

void Window::PostMouseClick() const {
  RequireUsable(*this, "click");
  RECT r{};
  GetClientRect(handle_, &r);
  LPARAM at = PointParam((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Post(handle_, WM_LBUTTONDOWN, MK_LBUTTON, at);
  Post(handle_, WM_LBUTTONUP, 0, at);
}

void Window::PostClose() const {
  // Only asks for a live window, not a usable one: a program can post WM_CLOSE to a hidden or
  // disabled window, while ClickCloseBox stands for a user and checks both.
  RequireLive(handle_);
  Post(handle_, WM_CLOSE, 0, 0);
}

void Window::ClickCloseBox() const {
  RequireUsable(*this, "close");
  RECT r{};
  GetWindowRect(handle_, &r);
  // The position goes along in screen coordinates, 8 pixels in from the frame's top right corner:
  // right 500 and top 100 give 492, 108.
  Post(handle_, WM_SYSCOMMAND, SC_CLOSE, PointParam(r.right - 8, r.top + 8));
}

// --- Program -----------------------------------------------------------------------------

Program::Program(const std::wstring& exe, const std::wstring& arguments,
                 const std::wstring& folder) {
  // The quotes keep a path with spaces together as the program's first argument. CreateProcessW
  // may modify the command line, so it has to be a writable string.
  std::wstring command_line = L"\"" + exe + L"\"";
  if (!arguments.empty()) command_line += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // Wine now and then refuses a start with ERROR_INTERNAL_ERROR while programs a test ended a
  // moment before are still going away (seen once in many runs, with two test programs under
  // Wine at once); a start that fails so is tried again, a few times.
  DWORD error = ERROR_SUCCESS;
  // At most five starts with four pauses of 200 ms between them. Any error other than
  // ERROR_INTERNAL_ERROR ends the loop at once, as waiting is not expected to cure it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt) Sleep(200);
    if (CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.c_str(), &startup, &info_))
      return;
    error = GetLastError();
    if (error != ERROR_INTERNAL_ERROR) break;
  }
  throw DriverError("cannot start " + Narrow(command_line) + " in " + Narrow(folder) + " (error " +
                    std::to_string(error) + ")");
}

Program::~Program() {
  // Has to come before the handles are closed, as it ends the process and waits for it through
  // hProcess.
  Kill();
  CloseHandle(info_.hThread);
  CloseHandle(info_.hProcess);
}

std::vector<Window> Program::TopWindows() const {
  TopSearch search{info_.dwProcessId, {}};
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Calls IsWindowVisible directly because Shown() throws for a window that is gone, and one may
// vanish between being listed and being looked at. Such a window is simply passed over.
Window Program::FindShownWindow(const std::wstring& name) const {
  for (const Window& w : TopWindows())
    if (IsWindowVisible(w.handle()) && SameName(w.Name(), name)) return w;
  return Window();
}

Window Program::WaitForWindow(const std::wstring& name, Millis limit) const {
  Window found;
  bool ended = false;
  WaitUntil(
      [&] {
        found = FindShownWindow(name);
        ended = !Running();
        // Stops as soon as the process has ended, so that a crash at start fails at once with its
        // exit code instead of using up the whole limit.
        return found || ended;
      },
      limit);
  if (found) {
    // The program may make windows of hidden controls until it first waits for the user.
    WaitForInputIdle(info_.hProcess, static_cast<DWORD>(limit.count()));
    return found;
  }
  if (ended) {
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    throw DriverError("the program ended (exit code " + std::to_string(code) +
                      ") without showing window \"" + Narrow(name) + "\"");
  }
  throw DriverError("window \"" + Narrow(name) + "\" was not shown within " +
                    std::to_string(limit.count()) + " ms");
}

Window Program::Focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  // Asks the process's first thread only, so focus held by a window of another thread is not seen.
  if (!GetGUIThreadInfo(info_.dwThreadId, &info)) return Window();
  return Window(info.hwndFocus);
}

void Program::PressKey(WORD virtual_key) const {
  Window target = Focus();
  if (!target) {
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    // With no focused control the active window receives the key instead.
    if (GetGUIThreadInfo(info_.dwThreadId, &info)) target = Window(info.hwndActive);
  }
  if (!target) throw DriverError("no window of the program has the keyboard focus");
  // Bits 16 to 23 carry the scan code and the low word the repeat count of 1. The release below
  // also sets bit 30 (the key was down) and bit 31 (it is going up). For Tab, scan code 15, the
  // press is 0x000F0001 and the release 0xC00F0001.
  const auto scan = static_cast<LPARAM>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC)) << 16;
  Post(target.handle(), WM_KEYDOWN, virtual_key, 1 | scan);
  Post(target.handle(), WM_KEYUP, virtual_key,
       static_cast<LPARAM>(1 | scan | (LPARAM{1} << 30) | (LPARAM{1} << 31)));
}

bool Program::Running() const {
  // A wait of 0 ms only looks at the process's state. The exit code would be ambiguous, as 259
  // stands for a running process but can also be a real code.
  return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Program::WaitForExit(Millis limit) const {
  if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(info_.hProcess, &code)) throw DriverError("no exit code");
  return code;
}

void Program::Kill() {
  // A process that has already ended is left alone and keeps its own exit code.
  if (!info_.hProcess || !Running()) return;
  TerminateProcess(info_.hProcess, 0xDEAD);
  // TerminateProcess only starts the ending, so this wait lets the process go away before the next
  // test starts.
  WaitForSingleObject(info_.hProcess, 10000);
}

// --- Machine -----------------------------------------------------------------------------

std::wstring ProgramFilesFolder() {
  wchar_t path[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path)))
    throw DriverError("no Program Files folder");
  // Trailing backslashes are removed so that callers can append one and a name without doubling
  // it.
  std::wstring folder = path;
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

bool PathExists(const std::wstring& path) {
  // True for files and folders alike. A path whose attributes cannot be read for whatever reason
  // counts as not existing.
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace vx::e2e
