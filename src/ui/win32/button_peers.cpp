// Check boxes and push buttons.
#include "ui/win32/common_controls.h"
#include "ui/win32/form_peer.h"
#include "ui/win32/peers.h"
#include "ui/win32/win32_images.h"

namespace vx::ui::win32 {
namespace {

// Pixels at 96 DPI.
constexpr int kArrowSize = 14;
constexpr int kImageMargin = 3;

}  // namespace

CheckBoxPeer::CheckBoxPeer(Backend& backend, FormPeer* form, CheckBox& box)
    : ControlPeer(backend, form, box), box_(box) {}

ControlPeer::WindowSpec CheckBoxPeer::Spec() const {
  // Not automatic: a click goes through CheckBox::Click.
  return {WC_BUTTONW, BS_CHECKBOX, 0, box_.caption()};
}

void CheckBoxPeer::AfterCreate() {
  ApplyState(Prop::Checked);
}

void CheckBoxPeer::ApplyCaption() {
  SetWindowTextW(hwnd_, W(box_.caption()));
}

void CheckBoxPeer::ApplyState(Prop what) {
  if (what == Prop::Checked)
    SendMessageW(hwnd_, BM_SETCHECK, box_.checked() ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CheckBoxPeer::OnCommand(UINT code) {
  if (code == BN_CLICKED) box_.Click();
}

HBRUSH CheckBoxPeer::OnCtlColor(HDC dc) {
  SetTextColor(dc, TextColor());
  return ParentBackground(dc);
}

ButtonPeer::ButtonPeer(Backend& backend, FormPeer* form, Button& button)
    : ControlPeer(backend, form, button), button_(button) {}

ButtonPeer::~ButtonPeer() {
  if (images_) common_controls::ImageListDestroy(images_);
}

ControlPeer::WindowSpec ButtonPeer::Spec() const {
  return {WC_BUTTONW, BS_PUSHBUTTON, 0, button_.caption()};
}

void ButtonPeer::AfterCreate() {
  // The picture is drawn when the button first paints: a button of a page shown later, and
  // the window's first showing, do not wait for it.
  image_pending_ = button_.image() != Image::None;
}

bool ButtonPeer::OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (image_pending_ && (msg == WM_PAINT || msg == WM_PRINTCLIENT || msg == WM_PRINT)) ApplyImage();
  return ControlPeer::OnOwnMessage(msg, wparam, lparam, result);
}

void ButtonPeer::ApplyLayout() {
  ControlPeer::ApplyLayout();
  if (!image_pending_) ApplyImage();  // else drawn for the new size when it first paints
}

void ButtonPeer::ApplyCaption() {
  // While the form's painting is held the text alone, through the default procedure: the
  // button's own handling of a new text repaints it at once, which it cannot do now, and the
  // form repaints everything when it is allowed to again. Under Wine that handling costs two
  // trips to the server and a look at the display's events for each caption.
  if (form_->painting_held())
    DefWindowProcW(hwnd_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(W(button_.caption())));
  else
    SetWindowTextW(hwnd_, W(button_.caption()));
}

void ButtonPeer::ApplyImage() {
  image_pending_ = false;
  if (button_.image() == Image::None) return;
  // Drawn at the size shown, for the form's DPI, not a scaled bitmap.
  HIMAGELIST made = MakeButtonImageList(button_.image(), form_->Scale(kArrowSize));
  if (!made) return;  // the button keeps the picture it has
  HIMAGELIST old = images_;
  images_ = made;
  BUTTON_IMAGELIST list{};
  list.himl = images_;
  list.margin = {form_->Scale(kImageMargin), 0, form_->Scale(kImageMargin), 0};
  list.uAlign = button_.image_right() ? BUTTON_IMAGELIST_ALIGN_RIGHT : BUTTON_IMAGELIST_ALIGN_LEFT;
  SendMessageW(hwnd_, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
  if (old) common_controls::ImageListDestroy(old);
}

void ButtonPeer::OnCommand(UINT code) {
  if (code == BN_CLICKED) button_.Click();
}

void ButtonPeer::SetDefaultLook(bool is_default) {
  if (!hwnd_) return;
  auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  DWORD type = is_default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
  if ((style & BS_TYPEMASK) != type)
    SendMessageW(hwnd_, BM_SETSTYLE, (style & 0xFFFF & ~BS_TYPEMASK) | type, TRUE);
}

}  // namespace vx::ui::win32
