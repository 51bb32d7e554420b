// The peers: one window per control, kept in step with the control's state, and the user's
// input turned into calls of the control's setters.
#include <algorithm>
#include <functional>

#include "base/error.h"
#include "ui/win32/win32_backend.h"
#include "ui/win32/win32_images.h"

namespace vx::ui::win32 {
namespace {

// The window property that names a window's component for the end-to-end test driver.
constexpr wchar_t kNameProp[] = L"VexoraComponent";
// Pixels at 96 DPI.
constexpr int kArrowSize = 14;
// RoundRect takes this as the width and height of the corner ellipse, so the visible corner radius
// is half of it: 5 pixels at 96 DPI.
constexpr int kFrameRadius = 10;
constexpr int kHintWidth = 360;

// Null when the control has no peer yet or its peer is not a ControlPeer, so callers must check
// the result before using it.
ControlPeer* PeerOfControl(const Control& control) {
  return dynamic_cast<ControlPeer*>(control.peer());
}

// Used twice: Create gives WS_TABSTOP to these kinds alone, and CanTakeFocus refuses the rest. A
// new kind that accepts keyboard input has to be added here, or MoveFocus will pass over it.
bool IsFocusKind(Kind kind) {
  switch (kind) {
    case Kind::CheckBox:
    case Kind::Edit:
    case Kind::Memo:
    case Kind::Button:
    case Kind::ComboBox:
    case Kind::PageControl:
      return true;
    default:
      return false;
  }
}

// ApplyFont returns early for the kinds not listed, so they are never sent WM_SETFONT.
bool HasFont(Kind kind) {
  switch (kind) {
    case Kind::Label:
    case Kind::Banner:
    case Kind::CheckBox:
    case Kind::Edit:
    case Kind::Memo:
    case Kind::Button:
    case Kind::ComboBox:
    case Kind::PageControl:
      return true;
    default:
      return false;
  }
}

// Whether the control would be seen with its form: itself and every parent visible, and a
// page only while it is the active one.
bool ModelVisible(Control& control) {
  // The walk stops below the form, so the form's own visible flag does not count. DefaultButton
  // can therefore find its button while the form is still hidden.
  for (Control* c = &control; c && c->kind() != Kind::Form; c = c->parent()) {
    if (!c->visible()) return false;
    if (c->kind() == Kind::TabSheet) {
      auto* page = static_cast<TabSheet*>(c);
      if (page->page_control().active_page() != page) return false;
    }
  }
  return true;
}

// The separator goes between lines, not after them: {"a", "b"} gives "a\r\nb", and an empty list
// gives an empty string. The multi-line edit control breaks lines at CR LF.
Utf16 JoinLines(const std::vector<Utf16>& lines) {
  Utf16 text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += u"\r\n";
    text += lines[i];
  }
  return text;
}

// Lets the peer handle a message of its own window, else the fallback (the default
// processing). No exception leaves: Guard reports it.
template <typename Fallback>
LRESULT Dispatch(ControlPeer* peer, UINT msg, WPARAM wparam, LPARAM lparam, Fallback fallback) {
  // Stays false if OnOwnMessage throws, because the assignment is then never reached; the message
  // still gets its default processing.
  bool handled = false;
  LRESULT result = 0;
  // Once the form is being torn down the peers no longer see messages, since a handler could reach
  // into a model that is partly destroyed.
  if (peer->form_peer().live())
    peer->backend().Guard([&] { handled = peer->OnOwnMessage(msg, wparam, lparam, result); });
  return handled ? result : fallback();
}

// Subclass procedure of the system controls (static, button, edit, combo box, progress bar,
// tab control).
LRESULT CALLBACK ControlSubclassProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                     DWORD_PTR ref) {
  auto* peer = reinterpret_cast<ControlPeer*>(ref);
  // WM_NCDESTROY is the last message a window gets. It is handled ahead of Dispatch because it
  // must clear the peer's handle even when the form is no longer live; otherwise the peer's
  // destructor would try to destroy the window again.
  if (msg == WM_NCDESTROY) {
    RemoveWindowSubclass(hwnd, ControlSubclassProc, 0);
    peer->WindowDestroyed();
    return DefSubclassProc(hwnd, msg, wparam, lparam);
  }
  return Dispatch(peer, msg, wparam, lparam,
                  [&] { return DefSubclassProc(hwnd, msg, wparam, lparam); });
}

UINT WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  // Looked up at run time because older Windows versions do not export GetDpiForWindow; linking to
  // it directly would keep the program from starting there. The static makes the lookup happen
  // once.
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi && hwnd) {
    UINT dpi = get_dpi(hwnd);
    if (dpi) return dpi;
  }
  // Without the per-window function the DPI of the screen device context is used, and 96 if even
  // that gives nothing usable.
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void AdjustRectForDpi(RECT* rect, DWORD style, DWORD ex_style, UINT dpi) {
  using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  // The DPI-aware function is also looked up at run time. The plain AdjustWindowRectEx below
  // computes the frame without regard to the DPI passed in, so it serves as the fallback.
  static const auto adjust = reinterpret_cast<AdjustFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjust && adjust(rect, style, FALSE, ex_style, dpi)) return;
  AdjustWindowRectEx(rect, style, FALSE, ex_style);
}

}  // namespace

// Returns the window's text without its terminator, or an empty string when there is none.
Utf16 WindowText(HWND hwnd) {
  int length = GetWindowTextLengthW(hwnd);
  if (length <= 0) return {};
  // GetWindowTextW also writes a terminating null, so the buffer is one character longer than the
  // text.
  Utf16 text(static_cast<size_t>(length) + 1, u'\0');
  int n = GetWindowTextW(hwnd, reinterpret_cast<wchar_t*>(text.data()), length + 1);
  // The length asked for beforehand can be larger than what is copied, so the string is cut to the
  // real count, which also drops the terminator.
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return text;
}

// Window procedure for windows whose peer travels as the last argument of CreateWindowExW.
// WM_NCCREATE stores that pointer in the window's user data, and later messages fetch it from
// there.
LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* peer = reinterpret_cast<ControlPeer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages come before WM_NCCREATE, when no peer is stored yet, and they get the default
  // processing.
  if (!peer) return DefWindowProcW(hwnd, msg, wparam, lparam);
  if (msg == WM_NCDESTROY) {
    // Cleared before the peer is told, so that anything still sent to this window finds no peer.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    peer->WindowDestroyed();
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  return Dispatch(peer, msg, wparam, lparam,
                  [&] { return DefWindowProcW(hwnd, msg, wparam, lparam); });
}

// --- ControlPeer ----------------------------------------------------------------------------

ControlPeer::ControlPeer(Backend& backend, FormPeer* form, Control& control)
    : backend_(backend), form_(form), control_(control), kind_(control.kind()) {
  // FormPeer passes null here, because its own list of peers is not constructed yet while this
  // base constructor runs. The list therefore holds the peers of controls and not the form's own.
  if (form_) form_->Add(this);
}

ControlPeer::~ControlPeer() {
  // The control is being destroyed: only the peer's own members may be used here.
  if (form_ && static_cast<ControlPeer*>(form_) != this) {
    // Controls go with their form, children first: the first one takes all windows along.
    if (hwnd_ && form_->live()) form_->Teardown();
    // Must happen while the form peer still exists; it loops over its list of raw pointers and
    // would otherwise meet a dead one.
    form_->Remove(this);
  }
  // Destroying the window runs WM_NCDESTROY, which calls WindowDestroyed and clears hwnd_. The
  // image list and picture are freed after it, when the window can no longer draw with them.
  if (hwnd_) DestroyWindow(hwnd_);
  if (images_) ImageList_Destroy(images_);
  if (picture_) DeleteObject(picture_);
}

// Links a newly created window to this peer. Until this runs hwnd_ is null, so messages sent from
// inside CreateWindowExW reach the peer before it knows its own window.
void ControlPeer::AttachWindow(HWND hwnd, bool subclass) {
  hwnd_ = hwnd;
  backend_.Register(hwnd, this);
  // A global atom is a plain number that another process can turn back into the name, which a
  // pointer to a string would not allow. Global atoms are counted and outlive the process, so
  // WindowDestroyed has to delete each one added here.
  ATOM atom = GlobalAddAtomW(W(AsciiToUtf16(control_.name())));
  if (atom) SetPropW(hwnd, kNameProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
  // System controls have their own window procedure and must be subclassed for the peer to see
  // messages. Windows of the program's own classes already get there through OwnWindowProc.
  if (subclass) SetWindowSubclass(hwnd, ControlSubclassProc, 0, reinterpret_cast<DWORD_PTR>(this));
}

// Undoes AttachWindow. It is called from WM_NCDESTROY, whoever destroyed the window, and a null
// hwnd_ afterwards tells the destructors that nothing is left to destroy.
void ControlPeer::WindowDestroyed() {
  if (!hwnd_) return;
  HANDLE atom = RemovePropW(hwnd_, kNameProp);
  if (atom) GlobalDeleteAtom(static_cast<ATOM>(reinterpret_cast<UINT_PTR>(atom)));
  backend_.Unregister(hwnd_);
  hwnd_ = nullptr;
}

// Creates the window in two steps: the first switch picks class, styles and text, and the second
// sends the state that can be set only once the window exists. Tabs are not filled here but in
// FormPeer::FinishCreation, because they need the pages. Throws Error if Windows refuses the
// window.
void ControlPeer::Create(HWND parent) {
  // The number becomes the child window's ID. DM_GETDEFID reports it for the default button, and
  // the form finds the button by it again when WM_COMMAND carries no window handle.
  id_ = form_->NextId();
  const wchar_t* window_class = nullptr;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD ex_style = 0;
  Utf16 text = control_.caption();
  bool own_class = false;
  bool visible = control_.visible();
  switch (kind_) {
    case Kind::Panel:
    case Kind::GroupFrame:
    case Kind::TabSheet:
      window_class = kContainerClass;
      own_class = true;
      style |= WS_CLIPCHILDREN;
      // Lets the dialog manager look inside the container for controls instead of treating it as a
      // single one.
      ex_style |= WS_EX_CONTROLPARENT;
      if (kind_ == Kind::TabSheet) visible = false;  // SyncPages shows the active page
      break;
    case Kind::Label:
    case Kind::Banner: {
      auto& label = static_cast<Label&>(control_);
      window_class = WC_STATICW;
      // Without SS_NOTIFY a static control sends no STN_CLICKED and lets the mouse through to its
      // parent, so clicks, hover and the link cursor would not work.
      style |= SS_NOTIFY;
      switch (control_.alignment()) {
        case Align::Left:
          // SS_LEFT wraps text at the window's width and SS_LEFTNOWORDWRAP cuts it off. The
          // conditional covers the whole "wrap or banner" test, because || binds tighter than ?:.
          style |= label.word_wrap() || kind_ == Kind::Banner ? SS_LEFT : SS_LEFTNOWORDWRAP;
          break;
        case Align::Center:
          style |= SS_CENTER;
          break;
        case Align::Right:
          style |= SS_RIGHT;
          break;
      }
      // For text, SS_CENTERIMAGE centres a single line vertically.
      if (kind_ == Kind::Banner) style |= SS_CENTERIMAGE | SS_SUNKEN;
      break;
    }
    case Kind::Picture:
      window_class = kPictureClass;
      own_class = true;
      text.clear();
      break;
    case Kind::CheckBox:
      window_class = WC_BUTTONW;
      style |= BS_CHECKBOX;  // not automatic: a click goes through CheckBox::Click
      break;
    case Kind::Edit: {
      auto& edit = static_cast<Edit&>(control_);
      window_class = WC_EDITW;
      style |= ES_AUTOHSCROLL;
      if (edit.password_char()) style |= ES_PASSWORD;
      ex_style |= WS_EX_CLIENTEDGE;
      text = edit.text();
      break;
    }
    case Kind::Memo:
      window_class = WC_EDITW;
      style |= ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
      ex_style |= WS_EX_CLIENTEDGE;
      text = JoinLines(static_cast<Memo&>(control_).lines());
      break;
    case Kind::Button:
      window_class = WC_BUTTONW;
      style |= BS_PUSHBUTTON;
      break;
    case Kind::ComboBox:
      window_class = WC_COMBOBOXW;
      style |= CBS_DROPDOWNLIST | WS_VSCROLL;
      text.clear();
      break;
    case Kind::ProgressBar:
      window_class = PROGRESS_CLASSW;
      style |= PBS_SMOOTH;
      text.clear();
      break;
    case Kind::PageControl:
      window_class = WC_TABCONTROLW;
      style |= WS_CLIPCHILDREN;
      text.clear();
      break;
    case Kind::Form:
    case Kind::Component:
      // A form's window is made by FormPeer::Create and a plain component has none, so hwnd_ stays
      // null and Update ignores them here.
      return;
  }
  if (IsFocusKind(kind_) && control_.tab_stop()) style |= WS_TABSTOP;
  if (visible) style |= WS_VISIBLE;
  if (!control_.enabled()) style |= WS_DISABLED;
  RECT r = BoundsRect();
  // The peer is passed only to windows of the own classes, where OwnWindowProc picks it up; system
  // classes get it through the subclass set in AttachWindow.
  HWND hwnd =
      CreateWindowExW(ex_style, window_class, W(text), style, r.left, r.top, r.right - r.left,
                      r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)),
                      backend_.instance(), own_class ? this : nullptr);
  if (!hwnd) throw Error(u"Cannot create the window of " + AsciiToUtf16(control_.name()));
  AttachWindow(hwnd, !own_class);
  // Comes before the items and the image. For a combo box it also runs ApplyBounds, replacing the
  // list height that BoundsRect had to estimate before the window existed.
  ApplyFont();
  switch (kind_) {
    case Kind::CheckBox:
      SendMessageW(hwnd_, BM_SETCHECK,
                   static_cast<CheckBox&>(control_).checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case Kind::Edit:
      // ES_PASSWORD alone masks with the system's default character; this message sets the
      // control's own.
      if (char16_t c = static_cast<Edit&>(control_).password_char())
        SendMessageW(hwnd_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(c), 0);
      break;
    case Kind::ComboBox:
      SendMessageW(hwnd_, CB_SETMINVISIBLE,
                   static_cast<WPARAM>(static_cast<ComboBox&>(control_).drop_down_count()), 0);
      ApplyItems();
      break;
    case Kind::ProgressBar:
      ApplyPosition();
      break;
    case Kind::Button:
      ApplyButtonImage();
      break;
    default:
      break;
  }
}

// Called for each control after the form's DPI has changed: everything derived from Scale or the
// DPI is computed again. Pictures and frames paint themselves to fit, so they need just a repaint.
void ControlPeer::ApplyLayout() {
  ApplyFont();
  ApplyBounds();
  if (kind_ == Kind::Button) ApplyButtonImage();
  if (kind_ == Kind::Picture || kind_ == Kind::GroupFrame) InvalidateRect(hwnd_, nullptr, TRUE);
}

// The window rectangle in real pixels, relative to the parent window, computed from the model's
// bounds at 96 DPI.
RECT ControlPeer::BoundsRect() const {
  const Rect& b = control_.bounds();
  // The edges are scaled, not the width and height. Two controls that touch in the model share one
  // coordinate, which scales to the same pixel, so rounding leaves no gap or overlap between them.
  RECT r{form_->Scale(b.left), form_->Scale(b.top), form_->Scale(b.left + b.width),
         form_->Scale(b.top + b.height)};
  if (kind_ == Kind::TabSheet) {
    // Pages fill the display area of their page control.
    ControlPeer* owner = PeerOfControl(static_cast<TabSheet&>(control_).page_control());
    if (owner && owner->hwnd()) {
      GetClientRect(owner->hwnd(), &r);
      // FALSE turns the window rectangle into the area below the tabs. The result depends on the
      // tabs and their font, so pages are placed again whenever either changes.
      TabCtrl_AdjustRect(owner->hwnd(), FALSE, &r);
    }
  } else if (kind_ == Kind::ComboBox) {
    // The window's height includes the open list.
    int rows = static_cast<ComboBox&>(control_).drop_down_count();
    // During creation there is no window to ask, so a scaled 16 stands in until ApplyFont runs
    // ApplyBounds with the real item height.
    int item = hwnd_ ? static_cast<int>(SendMessageW(hwnd_, CB_GETITEMHEIGHT, 0, 0)) : 0;
    if (item <= 0) item = form_->Scale(16);
    // With 8 rows of 16 pixels the window becomes 8 * 16 + 2 = 130 pixels taller than the closed
    // box. Without this the list would have no room to open.
    r.bottom += rows * item + 2;
  }
  return r;
}

void ControlPeer::ApplyBounds() {
  if (!hwnd_) return;
  RECT r = BoundsRect();
  SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The pages take their size from this window and not from their own bounds, so they have to
  // follow it.
  if (kind_ == Kind::PageControl) {
    auto& pc = static_cast<PageControl&>(control_);
    for (int i = 0; i < pc.page_count(); ++i)
      if (ControlPeer* page = PeerOfControl(pc.page(i))) page->ApplyBounds();
  }
}

Font ControlPeer::ResolvedFont() const {
  return form_->Resolve(control_.font());
}

void ControlPeer::ApplyFont() {
  if (!hwnd_ || !HasFont(kind_)) return;
  // The font handle comes from the backend and is not deleted here; the destructor frees just the
  // image list and the picture.
  HFONT font = backend_.FontFor(ResolvedFont(), form_->dpi());
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The item height of a combo box and the tab height of a page control follow the font, and
  // BoundsRect uses both.
  if (kind_ == Kind::ComboBox || kind_ == Kind::PageControl) ApplyBounds();
}

void ControlPeer::ApplyCaption() {
  switch (kind_) {
    case Kind::TabSheet:
      // A page shows its caption on a tab of the page control, not in its own window.
      if (ControlPeer* owner = PeerOfControl(static_cast<TabSheet&>(control_).page_control()))
        owner->RebuildTabs();
      break;
    case Kind::Form:
    case Kind::CheckBox:
    case Kind::Button:
      SetWindowTextW(hwnd_, W(control_.caption()));
      break;
    case Kind::Label:
    case Kind::Banner:
      SetWindowTextW(hwnd_, W(control_.caption()));
      // Status texts change while long steps keep the message loop waiting.
      if (IsWindowVisible(hwnd_)) UpdateWindow(hwnd_);
      break;
    default:
      break;
  }
}

void ControlPeer::ApplyVisible() {
  if (kind_ == Kind::TabSheet) return;  // pages show when they are active
  if (kind_ == Kind::Form) {
    ShowWindow(hwnd_, control_.visible() ? SW_SHOW : SW_HIDE);
    return;
  }
  // Asked before hiding, because afterwards the focus may already be elsewhere.
  bool had_focus = ContainsFocus();
  // SW_SHOWNA shows the control without activating it, so a control that appears does not pull the
  // focus away from where the user is working.
  ShowWindow(hwnd_, control_.visible() ? SW_SHOWNA : SW_HIDE);
  if (had_focus && !control_.visible()) {
    // Hiding can already have moved the focus, since containers and the form pass on any focus
    // they receive. It is moved here only if it now rests on nothing usable.
    ControlPeer* now = backend_.PeerOf(GetFocus());
    if (!now || !now->CanTakeFocus()) form_->FocusNextAfter(this);
  }
  // Showing or hiding a button can change which one DefaultButton finds.
  form_->RefreshButtonLook();
}

void ControlPeer::ApplyEnabled() {
  // The same order as in ApplyVisible: ask first, disable, then move the focus on if its holder
  // cannot keep it.
  bool had_focus = ContainsFocus();
  EnableWindow(hwnd_, control_.enabled());
  if (had_focus && !control_.enabled()) {
    ControlPeer* now = backend_.PeerOf(GetFocus());
    if (!now || !now->CanTakeFocus()) form_->FocusNextAfter(this);
  }
}

void ControlPeer::ApplyText() {
  if (kind_ == Kind::Edit) {
    // Pushing equal text would move the caret to the start while the user types.
    const Utf16& text = static_cast<Edit&>(control_).text();
    // The comparison also stops a loop: typing raises EN_CHANGE, OnCommand stores the text in the
    // model, and a change reported back from there finds equal text in the window.
    if (WindowText(hwnd_) != text) SetWindowTextW(hwnd_, W(text));
  } else if (kind_ == Kind::Memo) {
    SetWindowTextW(hwnd_, W(JoinLines(static_cast<Memo&>(control_).lines())));
  }
}

// Refills the whole list. CB_RESETCONTENT also drops the selection, so the index is set again
// last; an index of -1 leaves nothing selected.
void ControlPeer::ApplyItems() {
  if (kind_ != Kind::ComboBox) return;
  auto& combo = static_cast<ComboBox&>(control_);
  SendMessageW(hwnd_, CB_RESETCONTENT, 0, 0);
  for (const Utf16& item : combo.items())
    SendMessageW(hwnd_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(W(item)));
  SendMessageW(hwnd_, CB_SETCURSEL, static_cast<WPARAM>(combo.item_index()), 0);
}

void ControlPeer::ApplyPosition() {
  if (kind_ != Kind::ProgressBar) return;
  auto& bar = static_cast<ProgressBar&>(control_);
  // The range goes first, because the bar limits a position to the range it has at that moment.
  SendMessageW(hwnd_, PBM_SETRANGE32, static_cast<WPARAM>(bar.min()), bar.max());
  SendMessageW(hwnd_, PBM_SETPOS, static_cast<WPARAM>(bar.position()), 0);
  // Paints at once, so progress is seen even while a long step keeps the message loop from
  // running.
  if (IsWindowVisible(hwnd_)) UpdateWindow(hwnd_);
}

void ControlPeer::ApplyButtonImage() {
  auto& button = static_cast<Button&>(control_);
  if (button.image() == Image::None) return;
  HIMAGELIST old = images_;
  images_ = MakeButtonImageList(button.image(), form_->Scale(kArrowSize));
  if (!images_) return;
  BUTTON_IMAGELIST list{};
  list.himl = images_;
  list.margin = {form_->Scale(3), 0, form_->Scale(3), 0};
  list.uAlign = button.image_right() ? BUTTON_IMAGELIST_ALIGN_RIGHT : BUTTON_IMAGELIST_ALIGN_LEFT;
  SendMessageW(hwnd_, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&list));
  // The old list is destroyed only after the button has been given the new one, as the button
  // keeps using the handle and not a copy.
  if (old) ImageList_Destroy(old);
}

// Fills the tabs from the pages whose tab is visible. tab_pages_ maps a tab's position to its page
// index: with pages 0, 1 and 2 and page 1 hidden it is {0, 2}, so the tab at position 1 stands for
// page 2.
void ControlPeer::RebuildTabs() {
  if (kind_ != Kind::PageControl || !hwnd_) return;
  auto& pc = static_cast<PageControl&>(control_);
  SendMessageW(hwnd_, TCM_DELETEALLITEMS, 0, 0);
  tab_pages_.clear();
  for (int i = 0; i < pc.page_count(); ++i) {
    TabSheet& page = pc.page(i);
    if (!page.tab_visible()) continue;
    Utf16 caption = page.caption();
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(W(caption));
    // The current size of tab_pages_ is the position of the new tab, so the push_back has to
    // follow the insertion.
    SendMessageW(hwnd_, TCM_INSERTITEMW, tab_pages_.size(), reinterpret_cast<LPARAM>(&item));
    tab_pages_.push_back(i);
  }
  // Adding or removing tabs can change the room left for the pages, for instance when the tabs
  // need another row.
  for (int i = 0; i < pc.page_count(); ++i)
    if (ControlPeer* page = PeerOfControl(pc.page(i))) page->ApplyBounds();
  SyncPages();
}

// Brings the tab selection and the page windows in line with the model's active page. Also used to
// undo a tab click that the model refused.
void ControlPeer::SyncPages() {
  if (kind_ != Kind::PageControl || !hwnd_) return;
  auto& pc = static_cast<PageControl&>(control_);
  const int active = pc.active_page_index();
  auto item = std::find(tab_pages_.begin(), tab_pages_.end(), active);
  // TCM_SETCURSEL does not raise TCN_SELCHANGE, so this does not come back through OnNotify. When
  // the active page has no tab, -1 is sent and no tab is selected.
  SendMessageW(hwnd_, TCM_SETCURSEL,
               item == tab_pages_.end() ? static_cast<WPARAM>(-1)
                                        : static_cast<WPARAM>(item - tab_pages_.begin()),
               0);
  // Show the new page before hiding the old one, so nothing flashes through.
  if (active >= 0)
    if (ControlPeer* page = PeerOfControl(pc.page(active)); page && page->hwnd())
      ShowWindow(page->hwnd(), SW_SHOWNA);
  for (int i = 0; i < pc.page_count(); ++i) {
    ControlPeer* page = PeerOfControl(pc.page(i));
    if (i == active || !page || !page->hwnd() || !IsWindowVisible(page->hwnd())) continue;
    // Has to be known before the page is hidden. A focus inside the old page then moves to the
    // tabs, as it would otherwise stay with a control that can no longer be seen.
    bool had_focus = page->ContainsFocus();
    ShowWindow(page->hwnd(), SW_HIDE);
    if (had_focus && CanTakeFocus()) form_->Focus(this, false);
  }
  form_->RefreshButtonLook();
}

// Whether the window could hold the focus right now. IsWindowVisible already takes the parents
// into account, but IsWindowEnabled looks at one window, so the loop checks each parent up to and
// including the form.
bool ControlPeer::CanTakeFocus() const {
  if (!hwnd_ || !IsFocusKind(kind_) || !IsWindowVisible(hwnd_)) return false;
  for (HWND h = hwnd_; h; h = GetParent(h)) {
    if (!IsWindowEnabled(h)) return false;
    if (h == form_->hwnd()) break;
  }
  // A page control without tabs has nothing to select or draw the focus on.
  return kind_ != Kind::PageControl || !tab_pages_.empty();
}

// Narrower than CanTakeFocus: a control with tab_stop off can still get the focus by a click or
// from the program, but keyboard movement skips it.
bool ControlPeer::IsTabStop() const {
  return control_.tab_stop() && CanTakeFocus();
}

// True for the window itself or any window inside it. GetFocus knows just the calling thread's
// focus, so this is false while another program is active.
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
  // Reached for Color::Default: edits and memos use the window text colour, everything else the
  // button text colour.
  return GetSysColor(kind_ == Kind::Edit || kind_ == Kind::Memo ? COLOR_WINDOWTEXT : COLOR_BTNTEXT);
}

// Sets the text colours in the DC and returns the brush for the background, or null to leave the
// kind to the default processing. The brushes belong to the system and must not be deleted.
HBRUSH ControlPeer::OnCtlColor(HDC dc) {
  switch (kind_) {
    case Kind::Edit:
    case Kind::Memo: {
      // Disabled and read-only edits ask with WM_CTLCOLORSTATIC: the colour is the control's
      // either way (the wizard greys disabled folder and password edits itself).
      HBRUSH brush;
      COLORREF back;
      if (control_.color() == Color::BtnFace) {
        brush = GetSysColorBrush(COLOR_BTNFACE);
        back = GetSysColor(COLOR_BTNFACE);
      } else if (control_.color() == Color::White) {
        brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        back = RGB(255, 255, 255);
      } else {
        brush = GetSysColorBrush(COLOR_WINDOW);
        back = GetSysColor(COLOR_WINDOW);
      }
      // The colour behind the characters has to match the brush, or the text would stand on strips
      // of another colour.
      SetBkColor(dc, back);
      SetTextColor(dc, IsWindowEnabled(hwnd_) ? TextColor() : GetSysColor(COLOR_GRAYTEXT));
      return brush;
    }
    case Kind::Label:
    case Kind::Banner:
    case Kind::CheckBox:
      SetTextColor(dc, TextColor());
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return GetSysColorBrush(COLOR_BTNFACE);
    default:
      return nullptr;
  }
}

// Turns a control's notification into a call on the model. It arrives through DispatchToChild, or
// straight from the form when Enter names a button by its ID.
void ControlPeer::OnCommand(UINT code) {
  switch (kind_) {
    case Kind::Button:
      if (code == BN_CLICKED) static_cast<Button&>(control_).Click();
      break;
    case Kind::CheckBox:
      if (code == BN_CLICKED) static_cast<CheckBox&>(control_).Click();
      break;
    case Kind::Edit:
      // A single-line edit sends EN_CHANGE for text set by the program as well as for typing, so
      // ApplyText also leads here.
      if (code == EN_CHANGE) static_cast<Edit&>(control_).SetText(WindowText(hwnd_));
      break;
    case Kind::ComboBox:
      if (code == CBN_SELCHANGE) {
        // Changing the selection with CB_SETCURSEL raises no CBN_SELCHANGE, so this is reached for
        // the user's choices alone.
        auto index = static_cast<int>(SendMessageW(hwnd_, CB_GETCURSEL, 0, 0));
        static_cast<ComboBox&>(control_).UserSelect(index);
      }
      break;
    case Kind::Label:
    case Kind::Banner:
      if (code == STN_CLICKED) static_cast<Label&>(control_).Click();
      break;
    default:
      break;
  }
}

// Handles tab clicks. By TCN_SELCHANGE the tab control has already moved its selection, so the
// position is read, mapped to a page through tab_pages_ and offered to the model, which may refuse
// it.
bool ControlPeer::OnNotify(NMHDR* header, LRESULT& result) {
  if (kind_ != Kind::PageControl) return false;
  if (header->code == TCN_SELCHANGING) {
    // FALSE lets the tab control go ahead with the change.
    result = FALSE;  // the change is asked for once it is known (TCN_SELCHANGE)
    return true;
  }
  if (header->code == TCN_SELCHANGE) {
    auto item = static_cast<int>(SendMessageW(hwnd_, TCM_GETCURSEL, 0, 0));
    auto& pc = static_cast<PageControl&>(control_);
    // A refused change puts the tab selection back on the active page.
    if (item < 0 || item >= static_cast<int>(tab_pages_.size()) ||
        !pc.UserSelectPage(tab_pages_[static_cast<size_t>(item)]))
      SyncPages();
    result = 0;
    return true;
  }
  return false;
}

// Windows sends a control's notifications and colour requests to its parent window. This finds the
// peer of the control concerned and passes them to it; the form and the containers share it. False
// means that nobody handled the message and result was not set.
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
        // Here wparam is the control's DC and lparam its window. The brush itself is the message's
        // result; a null one falls through to the default colours.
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

// Returns true when the message is done with and result holds the answer; false hands it to the
// default processing.
bool ControlPeer::OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  switch (kind_) {
    case Kind::Panel:
    case Kind::GroupFrame:
    case Kind::TabSheet:
      if (DispatchToChild(msg, wparam, lparam, result)) return true;
      if (msg == WM_SETFOCUS) {
        // A container never keeps the focus: it passes it on to its first control, or on.
        form_->FocusNextAfter(this);
        result = 0;
        return true;
      }
      if (msg == WM_PAINT && kind_ == Kind::GroupFrame) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        PaintFrame(dc);
        EndPaint(hwnd_, &ps);
        result = 0;
        return true;
      }
      return false;
    case Kind::Picture:
      // PaintPicture fills the whole client area itself; erasing it first would just flicker.
      if (msg == WM_ERASEBKGND) {
        result = 1;
        return true;
      }
      if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        PaintPicture(dc);
        EndPaint(hwnd_, &ps);
        result = 0;
        return true;
      }
      return false;
    case Kind::Label:
    case Kind::Banner: {
      auto& label = static_cast<Label&>(control_);
      switch (msg) {
        case WM_MOUSEMOVE:
          // Windows reports no "mouse entered", so the first move after a leave counts as one.
          // TrackMouseEvent asks for a single WM_MOUSELEAVE and has to be called again for each
          // visit, which the flag ensures.
          if (!mouse_inside_) {
            mouse_inside_ = true;
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd_, 0};
            TrackMouseEvent(&track);
            label.MouseEnter();
          }
          return false;
        case WM_MOUSELEAVE:
          mouse_inside_ = false;
          label.MouseLeave();
          result = 0;
          return true;
        case WM_SETCURSOR:
          // For a label that is not a link the default processing sets the normal cursor.
          if (!label.is_link()) return false;
          SetCursor(LoadCursorW(nullptr, IDC_HAND));
          result = TRUE;
          return true;
        default:
          return false;
      }
    }
    default:
      break;
  }
  if (msg == WM_SETFOCUS) form_->FocusChanged(this);  // the control still draws its focus
  return false;
}

void ControlPeer::PaintPicture(HDC dc) {
  RECT client;
  GetClientRect(hwnd_, &client);
  // Gives the picture's transparent parts a background. The client rectangle starts at 0, so right
  // and bottom are its width and height.
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  const int width = client.right;
  const int height = client.bottom;
  // The picture is rendered again only when the size has changed, for example after a DPI change;
  // other repaints reuse the bitmap.
  if (!picture_ || picture_size_.cx != width || picture_size_.cy != height) {
    if (picture_) DeleteObject(picture_);
    picture_ = RenderImage(control_.image(), width, height, false);
    picture_size_ = {width, height};
  }
  DrawAlphaBitmap(dc, picture_, 0, 0, width, height);
}

void ControlPeer::PaintFrame(HDC dc) {
  // An etched rounded rectangle: a shadow line with a highlight line just inside it.
  RECT client;
  GetClientRect(hwnd_, &client);
  const int r = form_->Scale(kFrameRadius);
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  // With the null brush RoundRect draws just the outline and leaves the inside alone.
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  HGDIOBJ old_pen = SelectObject(dc, light);
  RoundRect(dc, 1, 1, client.right, client.bottom, r, r);
  SelectObject(dc, dark);
  // Drawn second, so the shadow wins where the lines cross. In a client area of 100 x 50 the
  // highlight covers columns 1 to 99 and rows 1 to 49, and the shadow columns 0 to 98 and rows 0
  // to 48, as RoundRect leaves out its right and bottom edges.
  RoundRect(dc, 0, 0, client.right - 1, client.bottom - 1, r, r);
  // The old objects go back first: a pen must not be deleted while it is selected into a DC.
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(light);
  DeleteObject(dark);
}

// Takes a change from the model to the window. Without a window, or once the form is being torn
// down, nothing is done; a window created later reads the current state in Create.
void ControlPeer::Update(Prop what) {
  if (!hwnd_ || !form_->live()) return;
  switch (what) {
    case Prop::Caption:
      ApplyCaption();
      break;
    case Prop::Hint:
      if (kind_ != Kind::Form) form_->UpdateTool(*this);
      break;
    case Prop::Enabled:
      ApplyEnabled();
      break;
    case Prop::Visible:
      ApplyVisible();
      break;
    case Prop::Bounds:
      if (kind_ != Kind::Form) ApplyBounds();
      break;
    case Prop::Font:
      ApplyFont();
      break;
    case Prop::Color:
      // No colour is sent: the repaint asks for it again through OnCtlColor.
      InvalidateRect(hwnd_, nullptr, TRUE);
      break;
    case Prop::Checked:
      if (kind_ == Kind::CheckBox)
        SendMessageW(hwnd_, BM_SETCHECK,
                     static_cast<CheckBox&>(control_).checked() ? BST_CHECKED : BST_UNCHECKED, 0);
      break;
    case Prop::Text:
      ApplyText();
      break;
    case Prop::Items:
      ApplyItems();
      break;
    case Prop::ItemIndex:
      if (kind_ == Kind::ComboBox)
        SendMessageW(hwnd_, CB_SETCURSEL,
                     static_cast<WPARAM>(static_cast<ComboBox&>(control_).item_index()), 0);
      break;
    case Prop::Position:
      ApplyPosition();
      break;
    case Prop::ActivePage:
      SyncPages();
      break;
    case Prop::TabVisible:
      RebuildTabs();
      break;
    case Prop::Focus:
      // A control that cannot take the focus now keeps it recorded on the form; showing the
      // form gives it the focus then.
      if (kind_ != Kind::Form && CanTakeFocus()) form_->Focus(this, false);
      break;
  }
}

// --- FormPeer -------------------------------------------------------------------------------

FormPeer::FormPeer(Backend& backend, Form& form)
    : ControlPeer(backend, nullptr, form), model_(form) {
  // Makes the shared ControlPeer methods work on the form itself, and lets ~ControlPeer recognise
  // a form so that it does not remove itself from its own list.
  form_ = this;
}

FormPeer::~FormPeer() {
  // The form is being destroyed (or the backend ends): its controls' peers are gone already.
  live_ = false;
  // WindowDestroyed clears hwnd_ during this call, so the base destructor that follows finds no
  // window left.
  if (hwnd_) DestroyWindow(hwnd_);
  backend_.FormGone(this);
}

void FormPeer::Remove(ControlPeer* p) {
  peers_.erase(std::remove(peers_.begin(), peers_.end(), p), peers_.end());
}

// Destroys the form's window and with it all child windows. Each child's WM_NCDESTROY clears its
// own peer's handle, so the controls destroyed afterwards have no window to deal with. A second
// call does nothing.
void FormPeer::Teardown() {
  if (!live_) return;
  live_ = false;
  if (hwnd_) DestroyWindow(hwnd_);
}

// An empty name and a height of 0 mean "as the form"; if the form leaves them open too, Tahoma and
// 11 apply. Other properties of the font, such as its colour, are not inherited.
Font FormPeer::Resolve(const Font& font) const {
  Font resolved = font;
  const Font& base = model_.font();
  if (resolved.name.empty()) resolved.name = base.name.empty() ? Utf16(u"Tahoma") : base.name;
  if (resolved.height == 0) resolved.height = base.height ? base.height : 11;
  return resolved;
}

// Width of a single line of text in the model's units. It is measured at the form's real DPI and
// converted back: 100 pixels at 144 DPI give (9600 + 143) / 144 = 67, where the exact value is
// 66.67.
int FormPeer::Measure(const Font& font, const Utf16& text) {
  HFONT hfont = backend_.FontFor(Resolve(font), dpi_);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, hfont);
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, W(text), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Back to pixels at 96 DPI, rounded up so that the scaled width holds the text.
  return static_cast<int>((static_cast<long long>(size.cx) * 96 + dpi_ - 1) / dpi_);
}

// The outer window size that leaves the model's client size free. The styles are read from the
// window itself, so it must exist already.
SIZE FormPeer::WindowSizeForClient() const {
  RECT r{0, 0, Scale(model_.client_width()), Scale(model_.client_height())};
  AdjustRectForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                   static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)),
                   static_cast<UINT>(dpi_));
  return {r.right - r.left, r.bottom - r.top};
}

void FormPeer::Create(HWND owner) {
  DWORD style = model_.sizeable() ? WS_OVERLAPPEDWINDOW
                                  : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  style |= WS_CLIPCHILDREN;
  // The size of 200 x 200 is provisional. The DPI is known only once the window exists, and the
  // real size follows below while the window is still hidden.
  HWND hwnd =
      CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, W(model_.caption()), style, CW_USEDEFAULT,
                      CW_USEDEFAULT, 200, 200, owner, nullptr, backend_.instance(), this);
  if (!hwnd) throw Error(u"Cannot create the window of " + AsciiToUtf16(model_.name()));
  AttachWindow(hwnd, false);
  dpi_ = static_cast<int>(WindowDpi(hwnd));
  // Centred in the work area of the screen.
  for (int pass = 0; pass < 2; ++pass) {
    // The second pass is needed only if moving the window changed its DPI; the size is then
    // computed again with the new one.
    SIZE size = WindowSizeForClient();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // With a work area from 0 to 1920 and a window 800 wide, the left edge is 0 + (1920 - 800) / 2
    // = 560.
    SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - size.cx) / 2,
                 work.top + (work.bottom - work.top - size.cy) / 2, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Moving may have brought the window onto a screen of another DPI.
    int dpi = static_cast<int>(WindowDpi(hwnd));
    if (dpi == dpi_) break;
    dpi_ = dpi;
  }
  if (model_.show_hints()) {
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr, backend_.instance(), nullptr);
    // Setting a maximum width is also what lets a tooltip break a long hint into several lines.
    if (tooltip_) SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(kHintWidth));
  }
  // From now on the model can ask for real text widths; FinishCreation uses this to size the
  // labels again.
  model_.SetTextMeasurer(
      [this](const Font& font, const Utf16& text) { return Measure(font, text); });
}

// To be called once the windows of all controls exist. Labels get their final size first, then the
// tabs are filled and the pages placed, and the hints and the default button come last because
// they need finished windows.
void FormPeer::FinishCreation() {
  // Auto-sized labels were sized by estimate until now.
  for (Control* c : model_.components())
    if (c->kind() == Kind::Label || c->kind() == Kind::Banner) static_cast<Label*>(c)->AdjustSize();
  for (ControlPeer* p : peers_)
    if (p->kind() == Kind::PageControl) p->RebuildTabs();
  for (ControlPeer* p : peers_) UpdateTool(*p);
  RefreshButtonLook();
}

void FormPeer::SetOwner(HWND owner) {
  // For a top-level window GWLP_HWNDPARENT sets the owner, not a parent: the form stays above the
  // owner and is not clipped to it.
  if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

void FormPeer::Show() {
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
}

void FormPeer::Hide() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

// Registers the control's hint with the form's tooltip window. The tool is removed and added anew,
// so the same call serves a first hint, a changed one and an emptied one. Does nothing when the
// form shows no hints, as there is no tooltip window then.
void FormPeer::UpdateTool(ControlPeer& peer) {
  if (!tooltip_ || !peer.hwnd()) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // The tool is identified by its window handle, and the tooltip subclasses that window to see the
  // mouse, so no messages have to be forwarded to it.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = GetParent(peer.hwnd());
  tool.uId = reinterpret_cast<UINT_PTR>(peer.hwnd());
  SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  Utf16 hint = peer.control().hint();
  if (hint.empty()) return;
  tool.lpszText = const_cast<wchar_t*>(W(hint));
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// The controls in keyboard order: each parent before its children, siblings in the order of
// children(). A panel with A and B followed by C gives panel, A, B, C. A control without a peer is
// left out along with everything inside it.
std::vector<ControlPeer*> FormPeer::WalkOrder() const {
  std::vector<ControlPeer*> order;
  std::function<void(const Control&)> walk = [&](const Control& parent) {
    for (Control* child : parent.children()) {
      if (ControlPeer* p = PeerOfControl(*child); p && p != this) {
        order.push_back(p);
        walk(*child);
      }
    }
  };
  walk(model_);
  return order;
}

// Called when one of the form's controls gets WM_SETFOCUS, however the focus came there. It
// records the window for RestoreFocus and the control in the model for EnsureFocus.
void FormPeer::FocusChanged(ControlPeer* peer) {
  saved_focus_ = peer->hwnd();
  model_.SetFocusedControl(&peer->control());
  RefreshButtonLook();
}

void FormPeer::Focus(ControlPeer* peer, bool select_all) {
  // Keyboard movement selects an edit's whole text, as dialogs do. Focus given back or moved by
  // the program leaves the selection as it was.
  if (select_all && peer->kind() == Kind::Edit) SendMessageW(peer->hwnd(), EM_SETSEL, 0, -1);
  SetFocus(peer->hwnd());
}

// Moves the focus to the next or previous tab stop, wrapping at the ends. If no control qualifies,
// the focus stays where it is.
void FormPeer::MoveFocus(bool forward) {
  // Windows hides focus rectangles until the keyboard is used; this makes them show from now on.
  SendMessageW(hwnd_, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  std::vector<ControlPeer*> order = WalkOrder();
  const int n = static_cast<int>(order.size());
  // The control that holds the focus, or the control around the window that does.
  ControlPeer* current = nullptr;
  // The focus can be in a window without a peer inside a control, so the parents are searched
  // until one with a peer of this form turns up.
  for (HWND h = GetFocus(); h && h != hwnd_ && !current; h = GetParent(h)) {
    current = backend_.PeerOf(h);
    if (current && &current->form_peer() != this) current = nullptr;
  }
  auto it = std::find(order.begin(), order.end(), current);
  const int at = it == order.end() ? -1 : static_cast<int>(it - order.begin());
  for (int k = 1; k <= n; ++k) {
    // Going back from position 1 of 5, step 2 gives (1 - 2) % 5 = -1, and the added n turns that
    // into 4. With no current control the search starts at the first entry going forward and at
    // the last going back. The final step, k = n, comes back to the current control.
    int j = at < 0 ? (forward ? k - 1 : n - k) : ((at + (forward ? k : -k)) % n + n) % n;
    if (order[static_cast<size_t>(j)]->IsTabStop()) {
      Focus(order[static_cast<size_t>(j)], true);
      return;
    }
  }
}

// Gives the focus to the first tab stop behind the given control, wrapping round and leaving that
// control out. Unlike MoveFocus it does not select an edit's text.
void FormPeer::FocusNextAfter(ControlPeer* from) {
  std::vector<ControlPeer*> order = WalkOrder();
  const int n = static_cast<int>(order.size());
  auto it = std::find(order.begin(), order.end(), from);
  const int at = it == order.end() ? -1 : static_cast<int>(it - order.begin());
  for (int k = 1; k <= n; ++k) {
    // A control that is not in the list gives at = -1, so the first step looks at entry 0.
    // FocusFirst relies on this by passing null.
    ControlPeer* p = order[static_cast<size_t>((at + k) % n)];
    if (p != from && p->IsTabStop()) {
      Focus(p, false);
      return;
    }
  }
}

void FormPeer::FocusFirst() {
  FocusNextAfter(nullptr);
}

void FormPeer::RestoreFocus() {
  // The remembered window may be gone by now, and its handle could even belong to another window,
  // so both the handle and the form behind it are checked.
  ControlPeer* saved =
      saved_focus_ && IsWindow(saved_focus_) ? backend_.PeerOf(saved_focus_) : nullptr;
  if (saved && &saved->form_peer() == this && saved->CanTakeFocus())
    Focus(saved, false);
  else
    FocusFirst();
}

// Leaves a usable focus in this form alone. Otherwise it tries the control the model has recorded,
// which may have been chosen while it could not take the focus, and then the first tab stop.
void FormPeer::EnsureFocus() {
  if (ControlPeer* now = backend_.PeerOf(GetFocus());
      now && &now->form_peer() == this && now->CanTakeFocus())
    return;
  if (Control* c = model_.focused_control())
    if (ControlPeer* p = PeerOfControl(*c); p && p->CanTakeFocus()) {
      Focus(p, false);
      return;
    }
  FocusFirst();
}

// The first button in keyboard order that is marked as default and visible in the model. Several
// pages can each have one: the buttons on inactive pages do not count.
ControlPeer* FormPeer::DefaultButton() const {
  for (ControlPeer* p : WalkOrder())
    if (p->kind() == Kind::Button && static_cast<Button&>(p->control()).is_default() &&
        ModelVisible(p->control()))
      return p;
  return nullptr;
}

void FormPeer::RefreshButtonLook() {
  // As in dialogs: a focused push button looks like (and answers Enter as) the default one;
  // otherwise the form's default button does.
  ControlPeer* focused = backend_.PeerOf(GetFocus());
  ControlPeer* target = focused && focused->kind() == Kind::Button && &focused->form_peer() == this
                            ? focused
                            : DefaultButton();
  for (ControlPeer* p : peers_) {
    if (p->kind() != Kind::Button || !p->hwnd()) continue;
    // The button's own styles are in the low 16 bits, and BM_SETSTYLE takes just those. The type
    // bits are replaced and the rest, such as the alignment, is kept.
    auto style = static_cast<DWORD>(GetWindowLongPtrW(p->hwnd(), GWL_STYLE));
    DWORD type = p == target ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    // Buttons that already have the right look are skipped, since BM_SETSTYLE repaints them.
    if ((style & BS_TYPEMASK) != type)
      SendMessageW(p->hwnd(), BM_SETSTYLE, (style & 0xFFFF & ~BS_TYPEMASK) | type, TRUE);
  }
}

// Moves to the next or previous tab of the page control that holds the focus. Returns true if
// there is such a page control, even when the page did not change, and false if the focus is in
// none.
bool FormPeer::SwitchPage(bool forward) {
  for (ControlPeer* p : peers_) {
    if (p->kind() != Kind::PageControl || !p->ContainsFocus()) continue;
    const std::vector<int>& tabs = p->tab_pages();
    if (tabs.empty()) return true;
    auto& pc = static_cast<PageControl&>(p->control());
    const int n = static_cast<int>(tabs.size());
    auto it = std::find(tabs.begin(), tabs.end(), pc.active_page_index());
    // Works on tab positions, so pages without a tab are skipped. With tabs {0, 2, 3} and page 2
    // active at position 1, going back gives (1 + 2) % 3 = 0, which is page 0.
    int next =
        it == tabs.end() ? 0 : (static_cast<int>(it - tabs.begin()) + (forward ? 1 : n - 1)) % n;
    int page = tabs[static_cast<size_t>(next)];
    // If the model refuses the change, the tab selection is set back to the active page.
    if (page != pc.active_page_index() && !pc.UserSelectPage(page)) p->SyncPages();
    return true;
  }
  return false;
}

void FormPeer::OnDpiChanged(int dpi, const RECT* suggested) {
  // Has to come first, since Scale, the fonts and the window size are all computed from it.
  dpi_ = dpi;
  for (ControlPeer* p : peers_) p->ApplyLayout();
  for (ControlPeer* p : peers_)
    if (p->kind() == Kind::PageControl) p->RebuildTabs();
  if (tooltip_) SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(kHintWidth));
  SIZE size = WindowSizeForClient();
  // The position is the one Windows suggests, but the size comes from the model's client size at
  // the new DPI, so that it fits the newly scaled controls.
  SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Messages from child controls are tried first; what remains concerns the form window itself.
bool FormPeer::OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (DispatchToChild(msg, wparam, lparam, result)) return true;
  // An lparam of 0 means the command names no control window, so DispatchToChild found no peer for
  // it.
  if (msg == WM_COMMAND && lparam == 0 && HIWORD(wparam) == BN_CLICKED) {
    // Enter on the default button when the dialog manager names it by its ID alone.
    for (ControlPeer* p : peers_) {
      if (p->kind() == Kind::Button && p->id() == LOWORD(wparam)) {
        p->OnCommand(BN_CLICKED);
        result = 0;
        return true;
      }
    }
  }
  switch (msg) {
    case WM_CLOSE:
      // The loop that shows the form ends it (Run ends the program, ShowModal returns).
      close_requested_ = true;
      // The empty message wakes a loop that is waiting for input, so that it notices the flag. The
      // window is not destroyed here, because the default processing of WM_CLOSE is skipped.
      PostMessageW(hwnd_, WM_NULL, 0, 0);
      result = 0;
      return true;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Remembers the focus before another window becomes active, so that RestoreFocus can
        // return to the same control.
        if (focus && IsChild(hwnd_, focus)) saved_focus_ = focus;
        return false;
      }
      if (HIWORD(wparam)) return false;  // minimised
      RestoreFocus();
      result = 0;
      return true;
    case WM_SETFOCUS:
      RestoreFocus();
      result = 0;
      return true;
    case DM_GETDEFID: {
      // Asked by the dialog manager when Enter is pressed.
      ControlPeer* button = DefaultButton();
      // The ID goes in the low word and DC_HASDEFID in the high word; 0 says that there is no
      // default button.
      result = button ? MAKELRESULT(button->id(), DC_HASDEFID) : 0;
      return true;
    }
    case WM_NEXTDLGCTL:
      // The message has two forms: with a nonzero low word in lparam, wparam is the window to
      // focus; otherwise wparam is a direction, 0 for the next control and anything else for the
      // previous one.
      if (LOWORD(lparam)) {
        ControlPeer* p = backend_.PeerOf(reinterpret_cast<HWND>(wparam));
        if (p && p->CanTakeFocus()) Focus(p, true);
      } else {
        MoveFocus(wparam == 0);
      }
      result = 0;
      return true;
    case WM_DPICHANGED:
      // The high word of wparam holds the new DPI, and lparam points to the rectangle Windows
      // suggests for the window.
      OnDpiChanged(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace vx::ui::win32
