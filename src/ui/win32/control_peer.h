// The base of the peers: one window per control, kept in step with the control's state, and
// the user's input turned into calls of the control's setters. What every control shares is
// here (the window and its name, bounds, font, visible, enabled, focus, hint); what one kind
// of control does on its own is in its peer (peers.h).
#pragma once

#include <windows.h>

#include "ui/win32/backend.h"

namespace vx::ui::win32 {

class ButtonPeer;
class ContainerPeer;
class EditPeer;
class FormPeer;
class PageControlPeer;
class TabSheetPeer;

// The window's text, read with GetWindowText.
Utf16 WindowText(HWND hwnd);

class ControlPeer : public Peer {
 public:
  // form is the peer of the control's form; none for the form's own peer.
  ControlPeer(Backend& backend, FormPeer* form, Control& control);
  ~ControlPeer() override;
  ControlPeer(const ControlPeer&) = delete;
  ControlPeer& operator=(const ControlPeer&) = delete;

  void Update(Prop what) override;
  uintptr_t WindowHandle() const override { return reinterpret_cast<uintptr_t>(hwnd_); }
  bool IsWindowPeer() const override { return true; }

  Backend& backend() const { return backend_; }
  Control& control() const { return control_; }
  HWND hwnd() const { return hwnd_; }
  int id() const { return id_; }
  FormPeer& form_peer() const { return *form_; }

  // Creates the child window inside parent.
  virtual void Create(HWND parent);
  // Applies font, bounds and pictures again (after a change of DPI).
  virtual void ApplyLayout();
  virtual void ApplyBounds();

  // Whether the window can take the focus now, and whether Tab stops at it.
  virtual bool CanTakeFocus() const;
  bool IsTabStop() const;
  bool ContainsFocus() const;

  // Messages to the window itself; true when handled (result in result).
  virtual bool OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
  // Notifications the window sends to its parent.
  virtual void OnCommand(UINT code) { (void)code; }
  virtual bool OnNotify(NMHDR* header, LRESULT& result);
  virtual HBRUSH OnCtlColor(HDC dc) {
    (void)dc;
    return nullptr;
  }
  // WM_NCDESTROY: the window is gone.
  void WindowDestroyed();
  // The page the control lies on (not itself, for a page), or none.
  TabSheetPeer* Page() const;
  // A caption that changed while the control's page or the control itself was hidden is given
  // to the window when it shows, or when anything asks the window for its text: until then
  // nobody can see it, and a themed button's caption takes its time to change even unseen.
  void ApplyPendingCaption();
  // Likewise a place or size that changed while the control's page was hidden, when the page
  // shows; or while the form held its painting, when it paints again (a label that grows with
  // its caption and is then centred moves once).
  void ApplyPendingBounds();
  bool bounds_pending() const { return bounds_pending_; }
  // Whether the control lies on a page that is hidden now.
  bool OnHiddenPage() const;
  // Stands in for a system control's window procedure (see AttachWindow).
  static LRESULT CALLBACK SystemControlProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

 protected:
  // What the window is made of. It shows as its control says, unless hidden.
  struct WindowSpec {
    const wchar_t* window_class = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    Utf16 text = {};
    bool own_class = false;  // one of the backend's classes (else a subclassed system one)
    bool hidden = false;
  };
  virtual WindowSpec Spec() const { return {}; }
  // After the window exists and has its font: the kind's own state.
  virtual void AfterCreate() {}
  // Whether the kind takes the focus at all (a tab stop when its control is one).
  virtual bool TakesFocus() const { return false; }
  virtual bool HasFont() const { return true; }
  virtual RECT BoundsRect() const;
  virtual void ApplyFont();
  virtual void ApplyCaption() {}
  // Whether the caption shows in the control's own window (a page's shows on its tab).
  virtual bool CaptionInOwnWindow() const { return true; }
  virtual void ApplyVisible();
  // The kind's own properties (checked, text, items, position, pages).
  virtual void ApplyState(Prop what) { (void)what; }
  virtual COLORREF DefaultTextColor() const { return GetSysColor(COLOR_BTNTEXT); }

  // Handles WM_COMMAND, WM_NOTIFY and WM_CTLCOLOR* for container windows.
  bool DispatchToChild(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result);
  void AttachWindow(HWND hwnd, bool subclass);
  void ApplyEnabled();
  COLORREF TextColor() const;
  // For a window that draws on its parent: text drawn without a background of its own, and
  // the brush of the background beneath (the tab body on a themed page, else the face colour),
  // aligned to this window.
  HBRUSH ParentBackground(HDC dc) const;
  // Fills the window's client area with ParentBackground.
  void FillParentBackground(HDC dc) const;
  // Answers WM_PAINT with paint(dc) between BeginPaint and EndPaint.
  template <typename F>
  void PaintWith(F&& paint) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    paint(dc);
    EndPaint(hwnd_, &ps);
  }

  // Whether nobody can see the caption now (see ApplyPendingCaption).
  bool CaptionHidden() const;

  Backend& backend_;
  FormPeer* form_;
  Control& control_;
  HWND hwnd_ = nullptr;
  // The system control's own window procedure, where the peer's replaces it.
  WNDPROC system_proc_ = nullptr;
  bool caption_pending_ = false;
  bool bounds_pending_ = false;
  int id_ = 0;
};

// A peer as the class the backend made for its control's kind (MakePeer; a form's is a
// FormPeer), or null when it is not of that class or none of the backend's.
ControlPeer* AsControlPeer(Peer* peer);
FormPeer* AsFormPeer(Peer* peer);
ContainerPeer* AsContainerPeer(Peer* peer);
TabSheetPeer* AsTabSheetPeer(Peer* peer);
PageControlPeer* AsPageControlPeer(Peer* peer);
ButtonPeer* AsButtonPeer(Peer* peer);
EditPeer* AsEditPeer(Peer* peer);

}  // namespace vx::ui::win32
