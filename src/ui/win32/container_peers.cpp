// Panels, group frames and pages.
#include "ui/win32/form_peer.h"
#include "ui/win32/peers.h"
#include "ui/win32/theme.h"

namespace vx::ui::win32 {
namespace {

// Pixels at 96 DPI.
constexpr int kFrameRadius = 10;

}  // namespace

ControlPeer::WindowSpec ContainerPeer::Spec() const {
  return {kContainerClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, control_.caption(), true};
}

void ContainerPeer::DeferChildren() {
  children_deferred_ = true;
  form_->Defer(this);
}

void ContainerPeer::EnsureChildren() {
  if (!children_deferred_) return;
  children_deferred_ = false;
  form_->Remove(this, true);
  if (!hwnd_) return;
  const size_t first = form_->peer_count();
  try {
    backend_.CreateChildren(*form_, control_, hwnd_);
  } catch (...) {
    // The windows made before the one that failed still get their tabs and hints.
    form_->ChildrenCreated(first);
    throw;
  }
  form_->ChildrenCreated(first);
}

void ContainerPeer::ApplyVisible() {
  if (control_.visible()) EnsureChildren();
  ControlPeer::ApplyVisible();
}

bool ContainerPeer::OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (DispatchToChild(msg, wparam, lparam, result)) return true;
  switch (msg) {
    case WM_SETFOCUS:
      // A container never keeps the focus: it passes it on to its first control, or on.
      form_->FocusNextAfter(this);
      result = 0;
      return true;
    case WM_ERASEBKGND:
      FillParentBackground(reinterpret_cast<HDC>(wparam));
      result = 1;
      return true;
    case WM_PRINTCLIENT:
      // A themed child asks for what lies beneath it (DrawThemeParentBackground).
      FillParentBackground(reinterpret_cast<HDC>(wparam));
      PaintOver(reinterpret_cast<HDC>(wparam));
      result = 0;
      return true;
    case WM_PAINT:
      PaintWith([this](HDC dc) { PaintOver(dc); });
      result = 0;
      return true;
    default:
      return false;
  }
}

void GroupFramePeer::ApplyLayout() {
  ContainerPeer::ApplyLayout();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

void GroupFramePeer::PaintOver(HDC dc) {
  // An etched rounded rectangle: a shadow line with a highlight line just inside it.
  RECT client;
  GetClientRect(hwnd_, &client);
  const int r = form_->Scale(kFrameRadius);
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ old_pen = SelectObject(dc, light);
  RoundRect(dc, 1, 1, client.right, client.bottom, r, r);
  SelectObject(dc, dark);
  RoundRect(dc, 0, 0, client.right - 1, client.bottom - 1, r, r);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(light);
  DeleteObject(dark);
}

TabSheetPeer::TabSheetPeer(Backend& backend, FormPeer* form, TabSheet& page)
    : ContainerPeer(backend, form, page), page_(page) {}

TabSheetPeer::~TabSheetPeer() {
  DropBody();
}

ControlPeer::WindowSpec TabSheetPeer::Spec() const {
  WindowSpec spec = ContainerPeer::Spec();
  spec.hidden = true;  // the page control shows the active page
  return spec;
}

void TabSheetPeer::AfterCreate() {
  EnableTabTexture(hwnd_);
}

RECT TabSheetPeer::BoundsRect() const {
  // Pages fill the display area of their page control.
  auto* owner = AsPageControlPeer(page_.page_control().peer());
  if (!owner || !owner->hwnd()) return ContainerPeer::BoundsRect();
  RECT r;
  GetClientRect(owner->hwnd(), &r);
  TabCtrl_AdjustRect(owner->hwnd(), FALSE, &r);
  return r;
}

void TabSheetPeer::ApplyCaption() {
  if (auto* owner = AsPageControlPeer(page_.page_control().peer())) owner->UpdateTabCaption(page_);
}

void TabSheetPeer::DropBody() {
  if (body_) DeleteObject(body_);
  body_ = nullptr;
  body_known_ = false;
}

HBRUSH TabSheetPeer::BodyBrush() {
  auto* owner = AsPageControlPeer(page_.page_control().peer());
  if (!hwnd_ || !owner || !owner->hwnd()) return nullptr;
  RECT client;
  GetClientRect(hwnd_, &client);
  if (body_known_ && body_size_.cx == client.right && body_size_.cy == client.bottom) return body_;
  DropBody();
  body_ = MakeTabBodyBrush(owner->hwnd(), {client.right, client.bottom});
  body_size_ = {client.right, client.bottom};
  body_known_ = true;
  return body_;
}

bool TabSheetPeer::OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (msg == WM_THEMECHANGED) DropBody();
  // About to show: the captions and bounds that changed meanwhile first.
  if (msg == WM_SHOWWINDOW && wparam) form_->ApplyPendingChanges(*this);
  return ContainerPeer::OnOwnMessage(msg, wparam, lparam, result);
}

}  // namespace vx::ui::win32
