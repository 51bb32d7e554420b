// Drives Install.exe from another process the way a user would: starts it, finds its windows by
// the component names they carry, reads their state and acts on them.
//
// Every window the program creates carries its component name ("Main", "cbInstallServer", ...)
// in the window property "VexoraComponent" as a global atom. Reading and acting go through
// window messages that Windows (and Wine) carry across processes; where a message takes a
// pointer that is not carried (tab items), the buffer is placed inside the program's process.
// The driver and the program must have the same bitness for that (both x86_64 here).
//
// Acts refuse what a user could not do: clicking or typing into a window that is hidden or
// disabled (itself or any window above it) fails with DriverError instead of sending anything.
// Every wait is limited; running out of time fails with DriverError too.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx::e2e {

using Millis = std::chrono::milliseconds;

// The limit of every wait unless a caller gives its own: generous, as Wine starts slowly on a
// loaded machine; a passing test never waits that long.
inline constexpr Millis kWaitLimit{20000};

// The program did not behave as the driver needs (a window never showed, a control is missing,
// a wait ran out, an act a user could not do). The message says what and where.
class DriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// UTF-8 for messages.
std::string Narrow(const std::wstring& text);
// UTF-16 from UTF-8 (a file's text, a manifest's switch).
std::wstring Widen(const std::string& utf8);

// The value of environment variable `name`; DriverError when it is unset or empty.
std::wstring RequiredEnv(const wchar_t* name);

// Polls `done` every few milliseconds until it returns true; false when `limit` ran out.
bool WaitUntil(const std::function<bool()>& done, Millis limit = kWaitLimit);

// A window of the driven program. Does not own the window; a handle whose window is gone
// makes reads fail with DriverError.
class Window {
 public:
  Window() = default;
  explicit Window(HWND handle) : handle_(handle) {}

  HWND handle() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // The component name the window carries; empty for windows without one.
  std::wstring Name() const;
  std::wstring ClassName() const;
  // The descendant (at any depth) carrying component name `name`; DriverError when none does.
  Window Child(const std::wstring& name) const;
  // The same, or an empty Window.
  Window FindChild(const std::wstring& name) const;

  // The window's text (caption, label text, edit contents) through WM_GETTEXT, which crosses
  // processes also for edits.
  std::wstring Text() const;
  // A check box's tick (BM_GETCHECK).
  bool Checked() const;
  // The window's own enabled flag.
  bool Enabled() const;
  // The window's own visible flag (WS_VISIBLE), whatever its parents show.
  bool VisibleFlag() const;
  // Whether the window is on screen: it and every window above it are visible.
  bool Shown() const;
  // Whether a user can act on it: shown, and it and every window above it enabled.
  bool Usable() const;
  // Whether it holds the keyboard focus of its thread.
  bool Focused() const;

  // The window's rectangle in the client coordinates of `other` (typically its form).
  RECT BoundsIn(const Window& other) const;
  // How far the middle of the window's frame lies from the middle of its screen's work area,
  // in x and in y (0, 0 for a centred window; halvings may leave one pixel).
  POINT OffCentre() const;
  // The size of the client area.
  SIZE ClientSize() const;
  // Has the window and everything in it painted anew before it returns (the program's thread
  // paints them while this waits).
  void PaintNow() const;

  // Combo box: the texts of the items and the selected index (-1 for none).
  std::vector<std::wstring> Items() const;
  int Selection() const;

  // Tab control: the captions of its tabs (only tabs that are shown are items) and the
  // selected tab's index (-1 for none).
  std::vector<std::wstring> TabCaptions() const;
  int SelectedTab() const;

  // Acts. Each returns once the program has handled it, unless stated otherwise.
  // A mouse click on a button or check box (BM_CLICK): the program's click handler runs.
  void Click() const;
  // Typing into an edit: replaces its text (WM_SETTEXT, which raises EN_CHANGE).
  void Type(const std::wstring& text) const;
  // Picking item `index` in a combo box: selects it and notifies the parent (CBN_SELCHANGE).
  void Pick(int index) const;
  // A mouse click on the tab with caption `caption` (posted: returns before it is handled).
  void ClickTab(const std::wstring& caption) const;
  // The same click, posted: returns before it is handled, for buttons whose handler runs long
  // or shows a modal window (the last Next, Finish, a "..." button).
  void PostClick() const;
  // A click of the left mouse button in the middle of the window (posted: returns before it is
  // handled), for controls that a user clicks with the mouse only, such as a link label.
  void PostMouseClick() const;
  // Sends `message` with `wparam` and, as lparam, the address of a zero-ended copy of `text`
  // placed inside the window's process (for messages that take a string, such as a folder
  // browser's BFFM_SETSELECTIONW); returns the window's answer.
  LRESULT SendWithText(UINT message, WPARAM wparam, const std::wstring& text) const;
  // Closing a top-level window: WM_CLOSE, as a program asks (posted).
  void PostClose() const;
  // A click on the title bar's close box: WM_SYSCOMMAND with SC_CLOSE (posted).
  void ClickCloseBox() const;

 private:
  HWND handle_ = nullptr;
};

// Install.exe, started by the test. The process is ended on destruction when it still runs, so
// no test leaves a program behind.
class Program {
 public:
  // Starts `exe` with `arguments` (the command line after the program's name) in the working
  // folder `folder`. DriverError when it cannot be started.
  Program(const std::wstring& exe, const std::wstring& arguments, const std::wstring& folder);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  DWORD id() const { return info_.dwProcessId; }

  // The process's top-level windows, shown or not, in z-order.
  std::vector<Window> TopWindows() const;
  // The shown top-level window carrying component name `name`, or an empty Window.
  Window FindShownWindow(const std::wstring& name) const;
  // Waits until a top-level window carrying component name `name` is shown, and the program
  // then first waits for input.
  Window WaitForWindow(const std::wstring& name, Millis limit = kWaitLimit) const;

  // The window that has the keyboard focus in the program's UI thread, or an empty Window.
  Window Focus() const;
  // A key pressed and released in the focused window (posted, as the keyboard would deliver it).
  void PressKey(WORD virtual_key) const;

  bool Running() const;
  // Waits for the end of the process; its full 32-bit exit code, or nothing when it still
  // runs after `limit`.
  std::optional<DWORD> WaitForExit(Millis limit = kWaitLimit) const;
  // Ends the process if it still runs and waits for its end.
  void Kill();

 private:
  PROCESS_INFORMATION info_{};
};

// The shell's Program Files folder of this machine (no trailing backslash).
std::wstring ProgramFilesFolder();
// Whether a folder or file of that path exists.
bool PathExists(const std::wstring& path);

}  // namespace vx::e2e
