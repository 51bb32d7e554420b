// Internals of the Win32 backend: the application-wide state (window classes, fonts, the map
// from windows to peers, the message loop) and the peers that back each control with a window.
//
// Every window the backend creates carries the component name of its control in the window
// property "VexoraComponent" (a global atom), so that another process can find it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ui/widgets.h"

namespace vx::ui::win32 {

inline const wchar_t* W(const Utf16& s) {
  return reinterpret_cast<const wchar_t*>(s.c_str());
}
Utf16 WindowText(HWND hwnd);

// The window classes of the backend's own windows, and their one window procedure.
inline constexpr wchar_t kFormClass[] = L"VexoraForm";
inline constexpr wchar_t kContainerClass[] = L"VexoraContainer";
inline constexpr wchar_t kPictureClass[] = L"VexoraPicture";
LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

class FormPeer;
class ControlPeer;

// The state every window of the application shares.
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
  FormPeer* FormOf(HWND top_level) const;
  ControlPeer* PeerOf(HWND hwnd) const;
  void Register(HWND hwnd, ControlPeer* peer) { peers_[hwnd] = peer; }
  void Unregister(HWND hwnd) { peers_.erase(hwnd); }
  void FormGone(FormPeer* form) { forms_.erase(form); }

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

  // Takes one message from the queue and handles it; false once WM_QUIT was seen.
  bool PumpMessage();
  // Handles every message waiting now, without blocking; a quit request ends the loops as
  // GetMessage's would.
  void PumpPending();
  bool quit() const { return quit_; }
  bool terminated() const { return terminated_; }
  void Terminate();

 private:
  void ReportCurrentException() noexcept;
  void RegisterClasses();
  // Keyboard handling of the forms: Tab order, Ctrl+Tab, then the dialog manager.
  bool PreTranslate(MSG& msg);

  HINSTANCE instance_;
  Utf16 title_;
  std::unordered_map<HWND, ControlPeer*> peers_;
  std::unordered_set<FormPeer*> forms_;
  std::map<std::tuple<Utf16, int, bool, bool, bool>, HFONT> fonts_;
  bool quit_ = false;
  bool terminated_ = false;
};

// Backs one control with a window and copies the control's state into it.
class ControlPeer : public Peer {
 public:
  // form is the peer of the control's form; none for the form's own peer.
  ControlPeer(Backend& backend, FormPeer* form, Control& control);
  ~ControlPeer() override;
  ControlPeer(const ControlPeer&) = delete;
  ControlPeer& operator=(const ControlPeer&) = delete;

  void Update(Prop what) override;
  uintptr_t WindowHandle() const override { return reinterpret_cast<uintptr_t>(hwnd_); }

  Backend& backend() const { return backend_; }
  Control& control() const { return control_; }
  Kind kind() const { return kind_; }
  HWND hwnd() const { return hwnd_; }
  int id() const { return id_; }
  FormPeer& form_peer() const { return *form_; }

  // Creates the child window inside parent.
  virtual void Create(HWND parent);
  // Applies font, bounds and pictures again (after a change of DPI).
  virtual void ApplyLayout();

  // Whether the window can take the focus now, and whether Tab stops at it.
  bool CanTakeFocus() const;
  bool IsTabStop() const;
  bool ContainsFocus() const;

  // Messages to the window itself; true when handled (result in result).
  virtual bool OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // Notifications the window sends to its parent.
  void OnCommand(UINT code);
  bool OnNotify(NMHDR* header, LRESULT& result);
  HBRUSH OnCtlColor(HDC dc);
  // WM_NCDESTROY: the window is gone.
  void WindowDestroyed();

  // Page control: rebuilds the tab items from the pages whose tab is visible.
  void RebuildTabs();
  // Page control: shows the active page and selects its tab.
  void SyncPages();
  // Page control: the tab items' page indices.
  const std::vector<int>& tab_pages() const { return tab_pages_; }

 protected:
  // Handles WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR* for container windows.
  bool DispatchToChild(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
  void AttachWindow(HWND hwnd, bool subclass);
  RECT BoundsRect() const;
  void ApplyBounds();
  void ApplyFont();
  void ApplyCaption();
  void ApplyVisible();
  void ApplyEnabled();
  void ApplyText();
  void ApplyItems();
  void ApplyPosition();
  void ApplyButtonImage();
  void PaintPicture(HDC dc);
  void PaintFrame(HDC dc);
  Font ResolvedFont() const;
  COLORREF TextColor() const;

  Backend& backend_;
  FormPeer* form_;
  Control& control_;
  Kind kind_;
  HWND hwnd_ = nullptr;
  int id_ = 0;

  HIMAGELIST images_ = nullptr;  // button picture
  HBITMAP picture_ = nullptr;    // rendered picture, for picture_size_
  SIZE picture_size_{0, 0};
  std::vector<int> tab_pages_;  // page control: tab item -> page index
  bool mouse_inside_ = false;   // label: between mouse enter and leave
};

// The top-level window of a form.
class FormPeer : public ControlPeer {
 public:
  FormPeer(Backend& backend, Form& form);
  ~FormPeer() override;

  Form& form() const { return model_; }
  void Create(HWND owner) override;
  void ApplyLayout() override {}
  // Called once all child windows exist.
  void FinishCreation();
  void SetOwner(HWND owner);

  int dpi() const { return dpi_; }
  int Scale(int v) const { return MulDiv(v, dpi_, 96); }
  // Whether events may reach the controls (false while the windows are torn down).
  bool live() const { return live_ && hwnd_ != nullptr; }
  // Destroys all windows of the form at once; events stop reaching the controls.
  void Teardown();

  void Add(ControlPeer* p) { peers_.push_back(p); }
  void Remove(ControlPeer* p);
  int NextId() { return next_id_++; }

  void Show();
  void Hide();
  bool close_requested() const { return close_requested_; }
  void ClearCloseRequest() { close_requested_ = false; }

  // Focus and the default button.
  std::vector<ControlPeer*> WalkOrder() const;
  void FocusChanged(ControlPeer* peer);
  void Focus(ControlPeer* peer, bool select_all);
  void MoveFocus(bool forward);
  void FocusNextAfter(ControlPeer* from);
  void FocusFirst();
  void RestoreFocus();
  void EnsureFocus();
  void RefreshButtonLook();
  ControlPeer* DefaultButton() const;
  // Ctrl+Tab inside a page control: the next (or previous) visible tab, as a user's pick.
  bool SwitchPage(bool forward);

  void UpdateTool(ControlPeer& peer);
  int Measure(const Font& font, const Utf16& text);
  Font Resolve(const Font& font) const;

  bool OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 private:
  void OnDpiChanged(int dpi, const RECT* suggested);
  SIZE WindowSizeForClient() const;

  Form& model_;
  int dpi_ = 96;
  bool live_ = true;
  bool close_requested_ = false;
  HWND tooltip_ = nullptr;
  HWND saved_focus_ = nullptr;
  int next_id_ = 100;
  std::vector<ControlPeer*> peers_;  // the form's control peers, in creation order
};

}  // namespace vx::ui::win32
