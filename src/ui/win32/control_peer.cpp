#include "ui/win32/control_peer.h"

#include <commctrl.h>

#include <algorithm>

#include "base/error.h"
#include "base/trace.h"
#include "ui/win32/common_controls.h"
#include "ui/win32/component_name.h"
#include "ui/win32/form_peer.h"
#include "ui/win32/peers.h"

namespace vx::ui::win32 {
namespace {

// Lets the peer handle a message of its own window: false when the window's default processing
// is to handle it. No exception leaves: Guard reports it.
bool Dispatch(ControlPeer* peer, HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam,
              LRESULT& result) {
  bool handled = false;
  if (!peer->form_peer().live()) return false;
  if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)
    peer->form_peer().RelayToHints(hwnd, msg, wparam, lparam);
  peer->backend().Guard([&] {
    // A caption held while the window or its page was hidden, before anything reads the
    // window's text, and before the window shows.
    if (msg == WM_GETTEXT || msg == WM_GETTEXTLENGTH || (msg == WM_SHOWWINDOW && wparam))
      peer->ApplyPendingCaption();
    handled = peer->OnOwnMessage(msg, wparam, lparam, result);
  });
  return handled;
}

}  // namespace

// The window procedure that stands in for a system control's own (static, button, edit, combo
// box, progress bar, tab control): the peer, kept in the window's user data, sees each message
// first. Not the common controls' subclass functions, which look their chain up in a window
// property on every message: under Wine a round trip to the server each time, which tripled
// the cost of a caption change or a repaint.
LRESULT CALLBACK ControlPeer::SystemControlProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  auto* peer = reinterpret_cast<ControlPeer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!peer || !peer->system_proc_) return DefWindowProcW(hwnd, msg, wparam, lparam);
  const WNDPROC system = peer->system_proc_;
  if (msg == WM_NCDESTROY) {
    // A procedure another component put in front of this one since stays in the chain.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) == SystemControlProc)
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(system));
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    peer->system_proc_ = nullptr;
    peer->WindowDestroyed();
    return CallWindowProcW(system, hwnd, msg, wparam, lparam);
  }
  LRESULT result = 0;
  if (Dispatch(peer, hwnd, msg, wparam, lparam, result)) return result;
  return CallWindowProcW(system, hwnd, msg, wparam, lparam);
}

namespace {

// The page the control lies on (itself for a page), or none.
TabSheetPeer* PageOf(Control& control) {
  for (Control* c = &control; c && c->kind() != Kind::Form; c = c->parent())
    if (auto* page = AsTabSheetPeer(c->peer())) return page;
  return nullptr;
}

}  // namespace

Utf16 WindowText(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  Utf16 text(static_cast<size_t>(length) + 1, u'\0');
  int n = GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(text.data()), length + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return text;
}

LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* peer = reinterpret_cast<ControlPeer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!peer) return DefWindowProcW(hwnd, msg, wparam, lparam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    peer->WindowDestroyed();
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  LRESULT result = 0;
  if (Dispatch(peer, hwnd, msg, wparam, lparam, result)) return result;
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

ControlPeer::ControlPeer(Backend& backend, FormPeer* form, Control& control)
    : backend_(backend), form_(form), control_(control) {
  if (form_) form_->Add(this);
}

ControlPeer::~ControlPeer() {
  // The control is being destroyed: only the peer's own members may be used here.
  if (form_ && static_cast<ControlPeer*>(form_) != this) {
    // Controls go with their form, children first: the first one takes all windows along.
    if (hwnd_ && form_->live()) form_->Teardown();
    form_->Remove(this);
  }
  if (hwnd_) DestroyWindow(hwnd_);
}

void ControlPeer::AttachWindow(HWND hwnd, bool subclass) {
  hwnd_ = hwnd;
  backend_.Register(hwnd, this);
  NameWindow(hwnd, control_.name());
  if (subclass) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    system_proc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SystemControlProc)));
  }
}

void ControlPeer::WindowDestroyed() {
  if (!hwnd_) return;
  UnnameWindow(hwnd_);
  backend_.Unregister(hwnd_);
  hwnd_ = nullptr;
}

void ControlPeer::Create(HWND parent) {
  id_ = form_->NextId();
  WindowSpec spec = Spec();
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | spec.style;
  if (TakesFocus() && control_.tab_stop()) style |= WS_TABSTOP;
  if (control_.visible() && !spec.hidden) style |= WS_VISIBLE;
  if (!control_.enabled()) style |= WS_DISABLED;
  RECT r = BoundsRect();
  HWND hwnd = CreateWindowExW(spec.ex_style, spec.window_class, W(spec.text), style, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                              backend_.instance(), spec.own_class ? this : nullptr);
  if (!hwnd) throw Error(u"Cannot create the window of " + AsciiToUtf16(control_.name()));
  trace::Point("control window created");
  AttachWindow(hwnd, !spec.own_class);
  ApplyFont();
  AfterCreate();
}

void ControlPeer::ApplyLayout() {
  ApplyFont();
  ApplyBounds();
}

RECT ControlPeer::BoundsRect() const {
  const Rect& b = control_.bounds();
  return {form_->Scale(b.left), form_->Scale(b.top), form_->Scale(b.left + b.width),
          form_->Scale(b.top + b.height)};
}

void ControlPeer::ApplyBounds() {
  if (!hwnd_) return;
  RECT r = BoundsRect();
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlPeer::ApplyFont() {
  if (!hwnd_ || !HasFont()) return;
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(form_->FontFor(control_.font())), TRUE);
}

void ControlPeer::ApplyVisible() {
  bool had_focus = ContainsFocus();
  ShowWindow(hwnd_, control_.visible() ? SW_SHOWNA : SW_HIDE);
  if (had_focus && !control_.visible()) {
    ControlPeer* now = backend_.PeerOf(GetFocus());
    if (!now || !now->CanTakeFocus()) form_->FocusNextAfter(this);
  }
  form_->RefreshButtonLook();
}

void ControlPeer::ApplyEnabled() {
  bool had_focus = ContainsFocus();
  EnableWindow(hwnd_, control_.enabled());
  if (had_focus && !control_.enabled()) {
    ControlPeer* now = backend_.PeerOf(GetFocus());
    if (!now || !now->CanTakeFocus()) form_->FocusNextAfter(this);
  }
}

TabSheetPeer* ControlPeer::Page() const {
  return control_.parent() ? PageOf(*control_.parent()) : nullptr;
}

namespace {

bool Shown(HWND hwnd) {
  return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

}  // namespace

bool ControlPeer::OnHiddenPage() const {
  const TabSheetPeer* page = Page();
  return page && page->hwnd() && !Shown(page->hwnd());
}

bool ControlPeer::CaptionHidden() const {
  return OnHiddenPage() || (CaptionInOwnWindow() && !Shown(hwnd_));
}

void ControlPeer::ApplyPendingCaption() {
  if (!caption_pending_ || !hwnd_) return;
  caption_pending_ = false;
  ApplyCaption();
}

void ControlPeer::ApplyPendingBounds() {
  if (!bounds_pending_ || !hwnd_) return;
  bounds_pending_ = false;
  ApplyBounds();
}

void ControlPeer::Update(Prop what) {
  if (!hwnd_ || !form_->live()) return;
  switch (what) {
    case Prop::Caption:
      caption_pending_ = CaptionHidden();
      if (!caption_pending_) ApplyCaption();
      break;
    case Prop::Hint:
      form_->UpdateTool(*this);
      break;
    case Prop::Enabled:
      ApplyEnabled();
      break;
    case Prop::Visible:
      ApplyVisible();
      break;
    case Prop::Bounds:
      bounds_pending_ = form_->painting_held() || OnHiddenPage();
      if (!bounds_pending_) ApplyBounds();
      break;
    case Prop::Font:
      ApplyFont();
      break;
    case Prop::Color:
      InvalidateRect(hwnd_, nullptr, TRUE);
      break;
    case Prop::Focus:
      // A control that cannot take the focus now keeps it recorded on the form; showing the
      // form gives it the focus then.
      if (CanTakeFocus()) form_->Focus(this, false);
      break;
    default:
      ApplyState(what);
      break;
  }
}

bool ControlPeer::CanTakeFocus() const {
  if (!hwnd_ || !TakesFocus() || !IsWindowVisible(hwnd_)) return false;
  for (HWND h = hwnd_; h; h = GetParent(h)) {
    if (!IsWindowEnabled(h)) return false;
    if (h == form_->hwnd()) break;
  }
  return true;
}

bool ControlPeer::IsTabStop() const {
  return control_.tab_stop() && CanTakeFocus();
}

bool ControlPeer::ContainsFocus() const {
  HWND focus = GetFocus();
  return focus && hwnd_ && (focus == hwnd_ || IsChild(hwnd_, focus));
}

COLORREF ControlPeer::TextColor() const {
  switch (control_.font().color) {
    case Color::White:
      return RGB(255, 255, 255);
    case Color::BtnFace:
      return GetSysColor(COLOR_BTNFACE);
    case Color::Blue:
      return RGB(0, 0, 255);
    case Color::ActiveCaption:
      return GetSysColor(COLOR_ACTIVECAPTION);
    case Color::Green:
      return RGB(0, 128, 0);
    case Color::Default:
      break;
  }
  return DefaultTextColor();
}

HBRUSH ControlPeer::ParentBackground(HDC dc) const {
  TabSheetPeer* page = PageOf(control_);
  HBRUSH body = page ? page->BodyBrush() : nullptr;
  if (!body) {
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return GetSysColorBrush(COLOR_BTNFACE);
  }
  // The brush's pattern starts at the page's corner.
  POINT origin{0, 0};
  MapWindowPoints(hwnd_, page->hwnd(), &origin, 1);
  SetBrushOrgEx(dc, -origin.x, -origin.y, nullptr);
  SetBkMode(dc, TRANSPARENT);
  return body;
}

void ControlPeer::FillParentBackground(HDC dc) const {
  RECT client;
  GetClientRect(hwnd_, &client);
  POINT old_origin;
  GetBrushOrgEx(dc, &old_origin);
  FillRect(dc, &client, ParentBackground(dc));
  SetBrushOrgEx(dc, old_origin.x, old_origin.y, nullptr);
}

bool ControlPeer::OnNotify(NMHDR*, LRESULT&) {
  return false;
}

bool ControlPeer::DispatchToChild(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      // Also reached from the dialog manager (Enter on the default button) with the button's
      // window, whatever its parent.
      if (ControlPeer* child = backend_.PeerOf(reinterpret_cast<HWND>(lparam))) {
        child->OnCommand(HIWORD(wparam));
        result = 0;
        return true;
      }
      return false;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (ControlPeer* child = backend_.PeerOf(header->hwndFrom))
        return child->OnNotify(header, result);
      return false;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      if (ControlPeer* child = backend_.PeerOf(reinterpret_cast<HWND>(lparam))) {
        if (HBRUSH brush = child->OnCtlColor(reinterpret_cast<HDC>(wparam))) {
          result = reinterpret_cast<LRESULT>(brush);
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

bool ControlPeer::OnOwnMessage(UINT msg, WPARAM, LPARAM, LRESULT&) {
  if (msg == WM_SETFOCUS) form_->FocusChanged(this);  // the control still draws its focus
  return false;
}

}  // namespace vx::ui::win32
