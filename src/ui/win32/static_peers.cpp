// Labels (the title banner and the licence link too) and pictures.
#include "ui/win32/form_peer.h"
#include "ui/win32/peers.h"
#include "ui/win32/win32_images.h"

namespace vx::ui::win32 {

LabelPeer::LabelPeer(Backend& backend, FormPeer* form, Label& label)
    : ControlPeer(backend, form, label), label_(label) {}

ControlPeer::WindowSpec LabelPeer::Spec() const {
  const bool banner = label_.kind() == Kind::Banner;
  WindowSpec spec{WC_STATICW, SS_NOTIFY};  // clicks arrive as STN_CLICKED
  switch (label_.alignment()) {
    case Align::Left:
      spec.style |= label_.word_wrap() || banner ? SS_LEFT : SS_LEFTNOWORDWRAP;
      break;
    case Align::Center:
      spec.style |= SS_CENTER;
      break;
    case Align::Right:
      spec.style |= SS_RIGHT;
      break;
  }
  if (banner) spec.style |= SS_CENTERIMAGE | SS_SUNKEN;
  spec.text = label_.caption();
  return spec;
}

void LabelPeer::ApplyFont() {
  ControlPeer::ApplyFont();
  // The link underlines itself while the mouse is on it: the old text must not stay beneath.
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
}

void LabelPeer::ApplyCaption() {
  SetWindowTextW(hwnd_, W(label_.caption()));
  // Status texts change while long steps keep the message loop waiting.
  if (IsWindowVisible(hwnd_)) UpdateWindow(hwnd_);
}

void LabelPeer::OnCommand(UINT code) {
  if (code == STN_CLICKED) label_.Click();
}

HBRUSH LabelPeer::OnCtlColor(HDC dc) {
  SetTextColor(dc, TextColor());
  return ParentBackground(dc);
}

bool LabelPeer::OnOwnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_MOUSEMOVE:
      if (!mouse_inside_) {
        mouse_inside_ = true;
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd_, 0};
        TrackMouseEvent(&track);
        label_.MouseEnter();
      }
      return false;
    case WM_MOUSELEAVE:
      mouse_inside_ = false;
      label_.MouseLeave();
      result = 0;
      return true;
    case WM_SETCURSOR:
      if (!label_.is_link()) return false;
      SetCursor(LoadCursorW(nullptr, IDC_HAND));
      result = TRUE;
      return true;
    default:
      return false;
  }
}

PicturePeer::~PicturePeer() {
  if (picture_) DeleteObject(picture_);
}

ControlPeer::WindowSpec PicturePeer::Spec() const {
  return {kPictureClass, 0, 0, {}, true};
}

void PicturePeer::ApplyLayout() {
  ControlPeer::ApplyLayout();
  InvalidateRect(hwnd_, nullptr, TRUE);
}

bool PicturePeer::OnOwnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  switch (msg) {
    case WM_ERASEBKGND:
      result = 1;  // painted with the picture
      return true;
    case WM_PAINT:
      PaintWith([this](HDC dc) { Paint(dc); });
      result = 0;
      return true;
    default:
      return false;
  }
}

void PicturePeer::Paint(HDC dc) {
  FillParentBackground(dc);
  RECT client;
  GetClientRect(hwnd_, &client);
  const int width = client.right;
  const int height = client.bottom;
  // Drawn anew for the size shown (a change of DPI), never stretched.
  if (!picture_ || picture_size_.cx != width || picture_size_.cy != height) {
    if (picture_) DeleteObject(picture_);
    picture_ = RenderImage(control_.image(), width, height, false);
    picture_size_ = {width, height};
  }
  DrawAlphaBitmap(dc, picture_, 0, 0, width, height);
}

}  // namespace vx::ui::win32
