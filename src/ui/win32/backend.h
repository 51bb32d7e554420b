// The state every window of the application shares: the window classes, the fonts, the map
// from windows to their peers, the message loop with the forms' keyboard handling, and the one
// way a window is shown modally.
#pragma once

#include <windows.h>

#include <forward_list>
#include <map>
#include <vector>

#include "os/win32/wide_text.h"
#include "ui/widgets.h"

namespace vx::ui::win32 {

using os::W;

class ControlPeer;
class FormPeer;

// The window classes of the backend's own windows, and their one window procedure.
inline constexpr wchar_t kFormClass[] = L"VexoraForm";
inline constexpr wchar_t kContainerClass[] = L"VexoraContainer";
inline constexpr wchar_t kPictureClass[] = L"VexoraPicture";
LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

class Backend {
 public:
  explicit Backend(HINSTANCE instance);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  HINSTANCE instance() const { return instance_; }
  const Utf16& title() const { return title_; }

  // Creates the windows of a form and its controls (once; later calls only change the owner).
  FormPeer& Realize(Form& form, HWND owner);
  // Creates the windows of parent's controls inside parent_window, and theirs; a container
  // hidden when it is made gets its controls' windows when it first shows.
  void CreateChildren(FormPeer& form, Control& parent, HWND parent_window);
  FormPeer* FormOf(HWND top_level) const;
  ControlPeer* PeerOf(HWND hwnd) const;
  void Register(HWND hwnd, ControlPeer* peer) {
    // A handle the system hands out again goes to the new peer.
    if (auto [it, added] = peers_.insert({hwnd, peer}); !added) it->second = peer;
  }
  void Unregister(HWND hwnd) { peers_.erase(hwnd); }
  void FormGone(FormPeer* form);

  // A font for the control font (already resolved against the form's font) at a DPI. The
  // backend keeps it until it ends.
  HFONT FontFor(const Font& font, int dpi);

  // Runs f; an exception that leaves it is shown in the error box and goes no further. Every
  // window procedure runs its work through here, so no exception crosses into the system.
  template <typename F>
  void Guard(F&& f) noexcept {
    try {
      f();
    } catch (...) {
      ReportCurrentException();
    }
  }
  void ShowErrorBox(const Utf16& text) noexcept;

  // Takes one message from the queue and handles it; false once WM_QUIT was seen. Keyboard
  // messages for `dialog` or its children go to the dialog manager of `dialog`.
  bool PumpMessage(HWND dialog = nullptr);
  // Handles every message waiting now, without blocking; a quit request ends the loops as
  // GetMessage's would.
  void PumpPending();
  bool quit() const { return quit_; }
  bool terminated() const { return terminated_; }
  void Terminate();

 private:
  void ReportCurrentException() noexcept;
  // The controls' windows that hidden containers left for later, made once the program has
  // nothing else to do.
  void CreateDeferredWhenIdle();
  void RegisterClasses();
  void Handle(MSG& msg, HWND dialog);

  HINSTANCE instance_;
  Utf16 title_;
  bool classes_registered_ = false;
  std::map<HWND, ControlPeer*> peers_;
  std::vector<FormPeer*> forms_;  // in the order they were realized
  // The fonts made so far, by what they were asked for: a form uses a handful.
  struct MadeFont {
    Utf16 name;
    int height;  // as CreateFont takes it
    bool bold;
    bool italic;
    bool underline;
    HFONT handle;
  };
  std::forward_list<MadeFont> fonts_;
  bool quit_ = false;
  bool terminated_ = false;
};

// One modal showing, with the program's one rule for it: the program's active enabled
// top-level window (when the program is not in the foreground, its topmost shown enabled one)
// owns the modal window and is disabled while it shows; it is enabled again before the modal
// window goes, so that it becomes the active window again.
class ModalShowing {
 public:
  // Picks the owner now; `self` (the modal window when it exists already) never owns itself.
  ModalShowing(Backend& backend, HWND self);
  ~ModalShowing() { End(); }
  ModalShowing(const ModalShowing&) = delete;
  ModalShowing& operator=(const ModalShowing&) = delete;

  // The owner for the modal window; none when the program shows no enabled window.
  HWND owner() const { return owner_; }
  // Disables the owner; call right before the modal window shows.
  void Begin();
  // Runs the message loop until `ended` is true (true returned) or the program is ending
  // (false; a WM_QUIT is posted again for the loops outside). Keyboard messages of `dialog`
  // go to its dialog manager.
  bool Loop(const Closure<bool()>& ended, HWND dialog = nullptr);
  // Enables the owner again; call before the modal window is hidden or destroyed.
  void End();

 private:
  Backend& backend_;
  HWND owner_ = nullptr;
  bool disabled_ = false;
};

}  // namespace vx::ui::win32
