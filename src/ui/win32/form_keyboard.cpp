// The focus and the keyboard within a form.
#include <algorithm>
#include <functional>

#include "ui/win32/form_peer.h"
#include "ui/win32/peers.h"

namespace vx::ui::win32 {
namespace {

// Null when the control has no peer or one that is not of the backend's classes, so callers test
// the result before using it.
ControlPeer* PeerOfControl(const Control& control) {
  return AsControlPeer(control.peer());
}

// Whether the control would be seen with its form: itself and every parent visible, and a
// page only while it is the active one.
bool ModelVisible(Control& control) {
  // The walk stops below the form, whose own visibility does not count: the answer is the same
  // before the form is first shown.
  for (Control* c = &control; c && c->kind() != Kind::Form; c = c->parent()) {
    if (!c->visible()) return false;
    if (c->kind() == Kind::TabSheet && static_cast<TabSheet*>(c)->page_control().active_page() != c)
      return false;
  }
  return true;
}

// Whether the control lies inside `outer` (at any depth).
bool Within(const Control& control, const Control& outer) {
  for (const Control* c = control.parent(); c; c = c->parent())
    if (c == &outer) return true;
  return false;
}

}  // namespace

bool FormPeer::PreTranslateKey(MSG& msg) {
  // A negative key state means the key is down, so Tab with Alt held is left to the dialog
  // manager.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_MENU) >= 0) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // With no page control to turn, Ctrl+Tab falls through and moves the focus like a plain Tab.
    if (GetKeyState(VK_CONTROL) < 0 && SwitchPage(!shift)) return true;
    MoveFocus(!shift);
    return true;
  }
  // Enter (the default button), Alt accelerators, arrow keys within a group; Escape becomes an
  // IDCANCEL command, which the form drops (OnOwnMessage).
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

std::vector<ControlPeer*> FormPeer::WalkOrder() const {
  std::vector<ControlPeer*> order;
  auto walk = [&](const Control& parent, auto& self) -> void {
    for (Control* child : parent.children()) {
      // Parents come before their children. A control without a peer is skipped together with
      // everything below it, as are controls whose windows are still deferred.
      if (ControlPeer* p = PeerOfControl(*child); p && p != this) {
        order.push_back(p);
        self(*child, self);
      }
    }
  };
  walk(model_, walk);
  return order;
}

void FormPeer::FocusChanged(ControlPeer* peer) {
  // RestoreFocus goes back to this window when the form is activated again.
  saved_focus_ = peer->hwnd();
  model_.SetFocusedControl(&peer->control());
  RefreshButtonLook();
}

void FormPeer::Focus(ControlPeer* peer, bool select_all) {
  if (select_all && AsEditPeer(peer)) SendMessageW(peer->hwnd(), EM_SETSEL, 0, -1);
  SetFocus(peer->hwnd());
}

void FormPeer::MoveFocus(bool forward) {
  // Windows may hide focus rectangles until the keyboard is used; clearing the flag makes them
  // show from the first Tab on.
  SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  std::vector<ControlPeer*> order = WalkOrder();
  const int n = static_cast<int>(order.size());
  // The control that holds the focus, or the control around the window that does.
  ControlPeer* current = nullptr;
  // The focus may be in a window without a peer, so the search climbs through the parents and
  // stops at the form, leaving current null.
  for (HWND h = GetFocus(); h && h != hwnd_ && !current; h = GetParent(h)) {
    current = backend_.PeerOf(h);
    if (current && &current->form_peer() != this) current = nullptr;
  }
  auto it = std::find(order.begin(), order.end(), current);
  const int at = it == order.end() ? -1 : static_cast<int>(it - order.begin());
  for (int k = 1; k <= n; ++k) {
    // Wraps at both ends; the added n keeps a negative remainder in range. With n = 5, forward
    // from 4 gives 5 % 5 = 0, and backward from 0 gives (-1 + 5) % 5 = 4. Without a current
    // control, forward starts at 0 and backward at n - 1.
    int j = at < 0 ? (forward ? k - 1 : n - k) : ((at + (forward ? k : -k)) % n + n) % n;
    if (order[static_cast<size_t>(j)]->IsTabStop()) {
      Focus(order[static_cast<size_t>(j)], true);
      return;
    }
  }
}

void FormPeer::FocusNextAfter(ControlPeer* from) {
  std::vector<ControlPeer*> order = WalkOrder();
  const int n = static_cast<int>(order.size());
  auto it = std::find(order.begin(), order.end(), from);
  // A null or unlisted `from` gives -1, so the search starts at index 0.
  const int at = it == order.end() ? -1 : static_cast<int>(it - order.begin());
  for (int k = 1; k <= n; ++k) {
    ControlPeer* p = order[static_cast<size_t>((at + k) % n)];
    // The last step of the circle comes back to `from` itself, which must not be picked.
    if (p != from && p->IsTabStop()) {
      Focus(p, false);
      return;
    }
  }
}

void FormPeer::FocusFirst() {
  PageControlPeer* pages = FirstShownPageControl();
  if (!pages) {
    FocusNextAfter(nullptr);
    return;
  }
  // The page's content first: the tabs are for turning pages, not for starting on.
  const std::vector<ControlPeer*> order = WalkOrder();
  if (TabSheet* page = pages->pages().active_page())
    for (ControlPeer* p : order)
      if (p->IsTabStop() && Within(p->control(), *page)) {
        Focus(p, false);
        return;
      }
  if (ButtonPeer* button = DefaultButton(); button && button->CanTakeFocus()) {
    Focus(button, false);
    return;
  }
  for (ControlPeer* p : order)
    if (p != pages && p->IsTabStop()) {
      Focus(p, false);
      return;
    }
}

void FormPeer::RestoreFocus() {
  // The saved window may have been destroyed since, hence the check of the handle before its peer
  // is looked up.
  ControlPeer* saved =
      saved_focus_ && IsWindow(saved_focus_) ? backend_.PeerOf(saved_focus_) : nullptr;
  if (saved && &saved->form_peer() == this && saved->CanTakeFocus())
    Focus(saved, false);
  else
    FocusFirst();
}

void FormPeer::EnsureFocus() {
  if (ControlPeer* now = backend_.PeerOf(GetFocus());
      now && &now->form_peer() == this && now->CanTakeFocus())
    return;
  // The control may have been chosen in the model while its window could not yet take the focus.
  if (Control* c = model_.focused_control())
    if (ControlPeer* p = PeerOfControl(*c); p && p->CanTakeFocus()) {
      Focus(p, false);
      return;
    }
  FocusFirst();
}

ButtonPeer* FormPeer::DefaultButton() const {
  // The first match in tree order wins if several visible buttons are marked default.
  for (ControlPeer* p : WalkOrder())
    if (auto* button = AsButtonPeer(p);
        button && button->button().is_default() && ModelVisible(button->control()))
      return button;
  return nullptr;
}

void FormPeer::RefreshButtonLook() {
  auto* focused = AsButtonPeer(backend_.PeerOf(GetFocus()));
  // A focused button of another form does not count here.
  ButtonPeer* target = focused && &focused->form_peer() == this ? focused : DefaultButton();
  for (ControlPeer* p : peers_)
    if (auto* button = AsButtonPeer(p)) button->SetDefaultLook(button == target);
}

PageControlPeer* FormPeer::FirstShownPageControl() const {
  // IsWindowVisible also needs every parent window visible, so nothing is found while the form is
  // hidden.
  for (ControlPeer* p : peers_)
    if (auto* pages = AsPageControlPeer(p);
        pages && pages->hwnd() && IsWindowVisible(pages->hwnd()))
      return pages;
  return nullptr;
}

bool FormPeer::SwitchPage(bool forward) {
  PageControlPeer* target = nullptr;
  // The loop runs on after a match: parents precede their children in peers_, so with nested page
  // controls the inner one is turned.
  for (ControlPeer* p : peers_)
    if (auto* pages = AsPageControlPeer(p); pages && pages->ContainsFocus()) target = pages;
  if (!target) target = FirstShownPageControl();
  if (!target) return false;
  target->TurnPage(forward);
  return true;
}

}  // namespace vx::ui::win32
