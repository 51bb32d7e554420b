// The drop-down list and the progress bar.
#include "ui/win32/form_peer.h"
#include "ui/win32/peers.h"

namespace vx::ui::win32 {

ComboBoxPeer::ComboBoxPeer(Backend& backend, FormPeer* form, ComboBox& combo)
    : ControlPeer(backend, form, combo), combo_(combo) {}

ControlPeer::WindowSpec ComboBoxPeer::Spec() const {
  return {WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL};
}

void ComboBoxPeer::AfterCreate() {
  SendMessageW(hwnd_, CB_SETMINVISIBLE, static_cast<WPARAM>(combo_.drop_down_count()), 0);
  ApplyItems();
}

int ComboBoxPeer::ItemHeight() const {
  // Before the window has its font, its items are taken to be as high as the font's
  // characters, as the list makes them.
  int item = hwnd_ ? static_cast<int>(SendMessageW(hwnd_, CB_GETITEMHEIGHT, 0, 0))
                   : form_->CharacterHeight(control_.font());
  return item > 0 ? item : form_->Scale(16);
}

RECT ComboBoxPeer::BoundsRect() const {
  RECT r = ControlPeer::BoundsRect();
  // The window's height includes the open list. The window is made and placed with these
  // bounds: the item height they were taken for is kept.
  sized_for_item_height_ = ItemHeight();
  r.bottom += combo_.drop_down_count() * sized_for_item_height_ + 2;
  return r;
}

void ComboBoxPeer::ApplyFont() {
  ControlPeer::ApplyFont();
  // The items' height follows the font, and the window's with them: resized only where the
  // items' height changed, as that costs as much as a third of making the window.
  const int item = ItemHeight();
  if (item != sized_for_item_height_) ApplyBounds();
}

void ComboBoxPeer::ApplyItems() {
  // The list updates its scroll bar and repaints once for all the items, not once for each.
  SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
  for (const Utf16& item : combo_.items())
    SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item)));
  SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
  SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo_.item_index()), 0);
}

void ComboBoxPeer::ApplyState(Prop what) {
  if (what == Prop::Items)
    ApplyItems();
  else if (what == Prop::ItemIndex)
    SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo_.item_index()), 0);
}

void ComboBoxPeer::OnCommand(UINT code) {
  if (code != CBN_SELCHANGE) return;
  auto index = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
  combo_.UserSelect(index);
}

ProgressBarPeer::ProgressBarPeer(Backend& backend, FormPeer* form, ProgressBar& bar)
    : ControlPeer(backend, form, bar), bar_(bar) {}

ControlPeer::WindowSpec ProgressBarPeer::Spec() const {
  return {PROGRESS_CLASSW, PBS_SMOOTH};
}

void ProgressBarPeer::AfterCreate() {
  ApplyPosition();
}

void ProgressBarPeer::ApplyState(Prop what) {
  if (what == Prop::Position) ApplyPosition();
}

void ProgressBarPeer::ApplyPosition() {
  SendMessageW(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(bar_.min()), bar_.max());
  SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(bar_.position()), 0);
  // The run keeps the message loop waiting between steps.
  if (IsWindowVisible(hwnd_)) UpdateWindow(hwnd_);
}

}  // namespace vx::ui::win32
