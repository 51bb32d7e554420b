// One peer per kind of control (or per group of closely related kinds), and the factory that
// picks the peer for a control. Each peer's behaviour is in its own source file:
//   container_peers.cpp  panels, group frames and pages
//   static_peers.cpp     labels (the banner and the link too) and pictures
//   button_peers.cpp     check boxes and push buttons
//   edit_peers.cpp       single-line edits and the read-only memo
//   list_peers.cpp       the drop-down list and the progress bar
//   page_control_peer.cpp  the tabs of a page control
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <vector>

#include "ui/win32/control_peer.h"

namespace vx::ui::win32 {

// The peer for the control, or none for controls without a window (components, forms).
std::unique_ptr<ControlPeer> MakePeer(Backend& backend, FormPeer& form, Control& control);

// A window that holds other controls: a panel, a page (TabSheetPeer) or a group frame. It
// passes its children's notifications on to their peers, draws on its parent's background and
// never keeps the focus. A container that is hidden when it is made (a page other than the
// first, a group shown later) makes its controls' windows when it first shows, or when the
// program first waits for input with nothing left to paint, whichever comes first: the form
// shows sooner, and once it waits for the user every control has its window.
class ContainerPeer : public ControlPeer {
 public:
  using ControlPeer::ControlPeer;
  bool OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

  // Leaves the controls' windows to be made later (EnsureChildren).
  void DeferChildren();
  // Makes the controls' windows if they were left for now; call before the container shows.
  void EnsureChildren();

 protected:
  WindowSpec Spec() const override;
  bool HasFont() const override { return false; }
  void ApplyVisible() override;
  // Draws what lies on the background (after the background).
  virtual void PaintOver(HDC dc) { (void)dc; }

 private:
  bool children_deferred_ = false;
};

// A captionless rounded frame.
class GroupFramePeer : public ContainerPeer {
 public:
  using ContainerPeer::ContainerPeer;
  void ApplyLayout() override;

 protected:
  void PaintOver(HDC dc) override;
};

// One page of a page control: it fills the control's display area and shows only while it is
// the active page. On a themed system it lies on the tab control's body and gives that body to
// everything drawn on it (BodyBrush).
class TabSheetPeer : public ContainerPeer {
 public:
  TabSheetPeer(Backend& backend, FormPeer* form, TabSheet& page);
  ~TabSheetPeer() override;
  // The tab body as a brush whose pattern starts at the page's corner; none without visual
  // styles (the page is then the face colour, as every other container).
  HBRUSH BodyBrush();
  bool OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 protected:
  WindowSpec Spec() const override;
  void AfterCreate() override;
  RECT BoundsRect() const override;
  void ApplyCaption() override;
  bool CaptionInOwnWindow() const override { return false; }
  void ApplyVisible() override {}  // pages show when they are active

 private:
  void DropBody();
  TabSheet& page_;
  HBRUSH body_ = nullptr;  // for body_size_, once body_known_
  SIZE body_size_{0, 0};
  bool body_known_ = false;
};

// Static text: the labels, the title banner and the licence link (hand cursor, mouse enter
// and leave events, clicks).
class LabelPeer : public ControlPeer {
 public:
  LabelPeer(Backend& backend, FormPeer* form, Label& label);
  bool OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  void OnCommand(UINT code) override;
  HBRUSH OnCtlColor(HDC dc) override;

 protected:
  WindowSpec Spec() const override;
  void ApplyFont() override;
  void ApplyCaption() override;

 private:
  Label& label_;
  bool mouse_inside_ = false;  // between mouse enter and leave
};

// A picture drawn at the size it is shown at.
class PicturePeer : public ControlPeer {
 public:
  using ControlPeer::ControlPeer;
  ~PicturePeer() override;
  void ApplyLayout() override;
  bool OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

 protected:
  WindowSpec Spec() const override;
  bool HasFont() const override { return false; }

 private:
  void Paint(HDC dc);
  HBITMAP picture_ = nullptr;  // rendered for picture_size_
  SIZE picture_size_{0, 0};
};

class CheckBoxPeer : public ControlPeer {
 public:
  CheckBoxPeer(Backend& backend, FormPeer* form, CheckBox& box);
  void OnCommand(UINT code) override;
  HBRUSH OnCtlColor(HDC dc) override;

 protected:
  WindowSpec Spec() const override;
  void AfterCreate() override;
  bool TakesFocus() const override { return true; }
  void ApplyCaption() override;
  void ApplyState(Prop what) override;

 private:
  CheckBox& box_;
};

// A push button, with an optional picture beside its caption. The form decides which button
// looks like the default one (FormPeer::RefreshButtonLook).
class ButtonPeer : public ControlPeer {
 public:
  ButtonPeer(Backend& backend, FormPeer* form, Button& button);
  ~ButtonPeer() override;
  Button& button() const { return button_; }
  void ApplyLayout() override;
  void OnCommand(UINT code) override;
  bool OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;
  // Shows the button as the one Enter presses, or as an ordinary one.
  void SetDefaultLook(bool is_default);

 protected:
  WindowSpec Spec() const override;
  void AfterCreate() override;
  bool TakesFocus() const override { return true; }
  void ApplyCaption() override;

 private:
  void ApplyImage();
  Button& button_;
  HIMAGELIST images_ = nullptr;
  bool image_pending_ = false;
};

// What the single-line edit and the memo share: the sunken edit window and its colours.
class EditBoxPeer : public ControlPeer {
 public:
  using ControlPeer::ControlPeer;
  HBRUSH OnCtlColor(HDC dc) override;

 protected:
  bool TakesFocus() const override { return true; }
  COLORREF DefaultTextColor() const override { return GetSysColor(COLOR_WINDOWTEXT); }
};

class EditPeer : public EditBoxPeer {
 public:
  EditPeer(Backend& backend, FormPeer* form, Edit& edit);
  Edit& edit() const { return edit_; }
  void OnCommand(UINT code) override;

 protected:
  WindowSpec Spec() const override;
  void AfterCreate() override;
  void ApplyState(Prop what) override;

 private:
  Edit& edit_;
};

class MemoPeer : public EditBoxPeer {
 public:
  MemoPeer(Backend& backend, FormPeer* form, Memo& memo);

 protected:
  WindowSpec Spec() const override;
  void AfterCreate() override;
  void ApplyState(Prop what) override;

 private:
  Memo& memo_;
};

// The drop-down list. Its window's height includes the open list.
class ComboBoxPeer : public ControlPeer {
 public:
  ComboBoxPeer(Backend& backend, FormPeer* form, ComboBox& combo);
  void OnCommand(UINT code) override;

 protected:
  WindowSpec Spec() const override;
  void AfterCreate() override;
  bool TakesFocus() const override { return true; }
  RECT BoundsRect() const override;
  void ApplyFont() override;
  void ApplyState(Prop what) override;

 private:
  void ApplyItems();
  // The height of the list's items (see BoundsRect).
  int ItemHeight() const;
  ComboBox& combo_;
  mutable int sized_for_item_height_ = 0;
};

class ProgressBarPeer : public ControlPeer {
 public:
  ProgressBarPeer(Backend& backend, FormPeer* form, ProgressBar& bar);

 protected:
  WindowSpec Spec() const override;
  void AfterCreate() override;
  bool HasFont() const override { return false; }
  void ApplyState(Prop what) override;

 private:
  void ApplyPosition();
  ProgressBar& bar_;
};

// The tabs of a page control: one tab item per page whose tab is visible. A user's pick of a
// tab is asked before the tab control changes anything (TCN_SELCHANGING), so a refused change
// never shows the other page.
class PageControlPeer : public ControlPeer {
 public:
  PageControlPeer(Backend& backend, FormPeer* form, PageControl& pages);
  PageControl& pages() const { return pages_; }
  bool CanTakeFocus() const override;
  void ApplyBounds() override;
  bool OnNotify(NMHDR* header, LRESULT& result) override;

  // Rebuilds the tab items from the pages whose tab is visible.
  void RebuildTabs();
  // The text of the page's tab, if it shows one; the tabs stay in one row and the pages' area
  // as it is.
  void UpdateTabCaption(const TabSheet& page);
  // Shows the active page and selects its tab.
  void SyncPages();
  // Ctrl+Tab: the next (or previous) visible tab, as a user's pick.
  void TurnPage(bool forward);

 protected:
  WindowSpec Spec() const override;
  bool TakesFocus() const override { return true; }
  void ApplyFont() override;
  void ApplyState(Prop what) override;

 private:
  PageControl& pages_;
  std::vector<int> tab_pages_;  // tab item -> page index
};

}  // namespace vx::ui::win32
