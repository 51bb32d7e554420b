// A small control library that holds the state of the program's windows.
//
// Every control keeps its own state (caption, hint, enabled, visible, checked, text, ...) and
// fires its handlers with these semantics, whether or not a real window backs it:
//   - setting a check box's state runs its click handler exactly when the state changes, with
//     that box as the sender, before the setter returns;
//   - setting an edit's text runs its change handler exactly when the text changes;
//   - setting the active page of a page control from code runs neither of its handlers
//     (OnChanging/OnChange); a page's OnShow runs whenever it becomes the visible page of a
//     showing form;
//   - selecting a combo box item from code runs no change handler.
// A user's click or typing in a real window goes through the same setters (see the User* and
// Click methods), so both paths behave alike.
//
// A real window is attached through a Peer: whenever a property changes the control calls
// Peer::Update with that property, and the peer copies the new state into its window.
// Without a peer (native tests, forms that are never shown) the controls work headless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/closure.h"
#include "base/text.h"

namespace vx::ui {

class Control;
class Form;

using Handler = Closure<void(Control& sender)>;
using ChangingHandler = Closure<void(Control& sender, bool& allow)>;

// What changed, as passed to Peer::Update.
enum class Prop {
  Caption,
  Hint,
  Enabled,
  Visible,
  Bounds,
  Font,
  Color,
  Checked,
  Text,
  Items,
  ItemIndex,
  Position,
  ActivePage,
  TabVisible,
  Focus,
  Updating,  // a form began or ended a batch of changes (Form::updating)
};

enum class Kind {
  Component,   // no window (dialog wrappers, shortcut writer, translation controller)
  Form,        // a top-level window
  Panel,       // a plain container, no border
  GroupFrame,  // a captionless rounded frame around a group of controls
  Label,       // static text
  Banner,      // static text with a sunken look (the title banner)
  Picture,     // a small image (see Image)
  CheckBox,
  Edit,  // single-line edit (optionally with a password character)
  Memo,  // multi-line, read-only text
  Button,
  ComboBox,  // drop-down list
  ProgressBar,
  PageControl,  // tabs with pages
  TabSheet,     // one page of a PageControl
};

// System or fixed colours; the backend maps them to real ones.
enum class Color { Default, White, BtnFace, Blue, ActiveCaption, Green };

enum class Align { Left, Center, Right };

// The images the program shows; drawn by the backend.
enum class Image { None, InfoBubble, SoftwareBox, Keys, Tick, ArrowLeft, ArrowRight };

struct Font {
  Utf16 name;      // empty: the form's font
  int height = 0;  // pixels; 0: the form's font height
  bool bold = false;
  bool italic = false;
  bool underline = false;
  Color color = Color::Default;
  // True: height is the whole character cell (ascent plus descent) rather than the em.
  bool cell_height = false;
  bool operator==(const Font&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

class Peer {
 public:
  virtual ~Peer() = default;
  virtual void Update(Prop what) = 0;
  // The window behind the control as an opaque number (the HWND), for system dialogs that
  // need an owner window; 0 while there is none.
  virtual uintptr_t WindowHandle() const { return 0; }
  // Whether the peer is a window of the program's window backend (its other peers stand in for
  // windows, in tests).
  virtual bool IsWindowPeer() const { return false; }
};

class Control {
 public:
  Control(Kind kind, std::string_view name, Control* parent);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  Control* parent() const { return parent_; }
  const std::vector<Control*>& children() const { return children_; }
  // The top-level form this control lives on (itself for a form).
  Form* form();

  const Utf16& caption() const { return caption_; }
  virtual void SetCaption(std::u16string_view caption);
  const Utf16& hint() const { return hint_; }
  void SetHint(std::u16string_view hint);
  // The control's own enabled flag; the window is usable only when its parents are enabled too.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool visible() const { return visible_; }
  void SetVisible(bool visible);
  const Rect& bounds() const { return bounds_; }
  void SetBounds(const Rect& bounds);
  void SetLeft(int left);
  const Font& font() const { return font_; }
  void SetFont(const Font& font);
  Color color() const { return color_; }
  void SetColor(Color color);
  Align alignment() const { return alignment_; }
  void SetAlignment(Align a) { alignment_ = a; }
  bool tab_stop() const { return tab_stop_; }
  void SetTabStop(bool t) { tab_stop_ = t; }
  Image image() const { return image_; }
  void SetImage(Image image) { image_ = image; }

  // Moves the keyboard focus to this control (recorded on the form).
  void SetFocus();
  bool focused();

  // Whether this is a component that translates its form: such a component is left out when
  // its form is translated.
  virtual bool TranslatesForm() const { return false; }

  Peer* peer() const { return peer_.get(); }
  void AttachPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }
  void DetachPeer() { peer_.reset(); }

 protected:
  void Changed(Prop what) {
    if (peer_) peer_->Update(what);
  }

 private:
  Kind kind_;
  std::string name_;
  Control* parent_;
  std::vector<Control*> children_;
  Utf16 caption_;
  Utf16 hint_;
  bool enabled_ = true;
  bool visible_ = true;
  Rect bounds_;
  Font font_;
  Color color_ = Color::Default;
  Align alignment_ = Align::Left;
  bool tab_stop_ = true;
  Image image_ = Image::None;
  std::unique_ptr<Peer> peer_;
};

class CheckBox : public Control {
 public:
  CheckBox(std::string_view name, Control* parent) : Control(Kind::CheckBox, name, parent) {}
  bool checked() const { return checked_; }
  // Runs on_click when the state changes.
  void SetChecked(bool checked);
  // A user's click: toggles the state.
  void Click() { SetChecked(!checked_); }
  Handler on_click;

 private:
  bool checked_ = false;
};

class Edit : public Control {
 public:
  Edit(std::string_view name, Control* parent) : Control(Kind::Edit, name, parent) {}
  const Utf16& text() const { return text_; }
  // Runs on_change when the text changes. A user's typing comes here too.
  void SetText(const Utf16& text);
  char16_t password_char() const { return password_char_; }
  void SetPasswordChar(char16_t c) { password_char_ = c; }
  Handler on_change;

 private:
  Utf16 text_;
  char16_t password_char_ = 0;
};

// Read-only multi-line text, held as lines.
class Memo : public Control {
 public:
  Memo(std::string_view name, Control* parent) : Control(Kind::Memo, name, parent) {}
  const std::vector<Utf16>& lines() const { return lines_; }
  void SetLines(std::vector<Utf16> lines);
  // The lines joined by CR LF, each line followed by one.
  Utf16 text() const;
  // Splits at each line break (CR LF, CR or LF).
  void SetText(const Utf16& text);

 private:
  std::vector<Utf16> lines_;
};

class Button : public Control {
 public:
  Button(std::string_view name, Control* parent) : Control(Kind::Button, name, parent) {}
  // A user's click (or Enter on the default button); disabled or hidden buttons do nothing.
  void Click();
  bool is_default() const { return is_default_; }
  void SetDefault(bool d) { is_default_ = d; }
  // Where the picture stands relative to the caption.
  bool image_right() const { return image_right_; }
  void SetImageRight(bool right) { image_right_ = right; }
  Handler on_click;

 private:
  bool is_default_ = false;
  bool image_right_ = false;
};

class Label : public Control {
 public:
  Label(std::string_view name, Control* parent, Kind kind = Kind::Label)
      : Control(kind, name, parent) {}
  // An auto-sized label takes the width of its caption whenever caption or font changes.
  bool auto_size() const { return auto_size_; }
  void SetAutoSize(bool a);
  bool word_wrap() const { return word_wrap_; }
  void SetWordWrap(bool w) { word_wrap_ = w; }
  void SetCaption(std::u16string_view caption) override;
  // Hand cursor and mouse enter/leave events (the licence link).
  bool is_link() const { return is_link_; }
  void SetLink(bool l) { is_link_ = l; }
  Handler on_click;
  Handler on_mouse_enter;
  Handler on_mouse_leave;
  void Click() {
    if (on_click) on_click(*this);
  }
  void MouseEnter() {
    if (on_mouse_enter) on_mouse_enter(*this);
  }
  void MouseLeave() {
    if (on_mouse_leave) on_mouse_leave(*this);
  }
  void AdjustSize();

 private:
  bool auto_size_ = false;
  bool word_wrap_ = false;
  bool is_link_ = false;
};

class ComboBox : public Control {
 public:
  ComboBox(std::string_view name, Control* parent) : Control(Kind::ComboBox, name, parent) {}
  const std::vector<Utf16>& items() const { return items_; }
  void AddItem(const Utf16& item);
  int item_index() const { return item_index_; }
  // From code: no change handler runs. Out-of-range values select nothing (-1).
  void SetItemIndex(int index);
  // A user's pick from the list: selects and runs on_change.
  void UserSelect(int index);
  int drop_down_count() const { return drop_down_count_; }
  void SetDropDownCount(int n) { drop_down_count_ = n; }
  Handler on_change;

 private:
  std::vector<Utf16> items_;
  int item_index_ = -1;
  int drop_down_count_ = 8;
};

class ProgressBar : public Control {
 public:
  ProgressBar(std::string_view name, Control* parent) : Control(Kind::ProgressBar, name, parent) {}
  int min() const { return min_; }
  int max() const { return max_; }
  int position() const { return position_; }
  void SetRange(int min, int max);
  void SetPosition(int position);  // clamped to the range

 private:
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
};

class TabSheet;

class PageControl : public Control {
 public:
  PageControl(std::string_view name, Control* parent) : Control(Kind::PageControl, name, parent) {}
  int page_count() const { return static_cast<int>(pages_.size()); }
  TabSheet& page(int index) { return *pages_.at(static_cast<size_t>(index)); }
  // -1 when no page is active.
  int active_page_index() const { return active_; }
  TabSheet* active_page();
  // From code: runs neither on_changing nor on_change; an index outside the pages leaves no
  // page active. The new page's on_show runs when the form is showing.
  void SetActivePageIndex(int index);
  // A user's tab click: asks on_changing (AllowChange), and when allowed activates the page
  // and runs on_change (CommitUserChange). Returns whether the page changed.
  bool UserSelectPage(int index);
  // Asks on_changing, with this page control as the sender, whether the user may leave the
  // active page; true when there is no handler. The answer does not depend on the target.
  bool AllowChange();
  // Completes a user's change that AllowChange allowed: activates the page (as
  // SetActivePageIndex) and runs on_change.
  void CommitUserChange(int index);
  Handler on_change;
  ChangingHandler on_changing;

 private:
  friend class TabSheet;
  std::vector<TabSheet*> pages_;
  int active_ = -1;
};

class TabSheet : public Control {
 public:
  TabSheet(std::string_view name, PageControl* parent);
  PageControl& page_control() { return *owner_; }
  int page_index() const { return index_; }
  bool tab_visible() const { return tab_visible_; }
  void SetTabVisible(bool v);
  Handler on_show;

 private:
  PageControl* owner_;
  int index_;
  bool tab_visible_ = true;
};

// A plain container.
class Panel : public Control {
 public:
  Panel(std::string_view name, Control* parent) : Control(Kind::Panel, name, parent) {}
};

// A captionless rounded frame around a group of controls.
class GroupFrame : public Control {
 public:
  GroupFrame(std::string_view name, Control* parent) : Control(Kind::GroupFrame, name, parent) {}
};

// A small picture.
class Picture : public Control {
 public:
  Picture(std::string_view name, Control* parent, Image image)
      : Control(Kind::Picture, name, parent) {
    SetImage(image);
    SetTabStop(false);
  }
};

// A window-less component owned by a form (dialog wrappers, the shortcut writer, ...).
class Component : public Control {
 public:
  Component(std::string_view name, Control* parent) : Control(Kind::Component, name, parent) {}
};

// Measures a one-line caption in pixels; the backend supplies the real one.
using TextMeasurer = Closure<int(const Font& font, const Utf16& text)>;

class Form : public Control {
 public:
  explicit Form(std::string_view name);
  ~Form() override;

  // Creates a control owned by this form, in component order.
  template <typename T, typename P, typename... Args>
  T& Make(std::string_view name, P* parent, Args&&... args) {
    auto owned = std::make_unique<T>(name, parent, std::forward<Args>(args)...);
    T& ref = *owned;
    components_.push_back(std::move(owned));
    return ref;
  }
  // The owned components, in creation order.
  std::vector<Control*> components() const;
  Control* FindComponent(const std::string& name) const;

  // Client area size in pixels at 96 DPI.
  int client_width() const { return client_width_; }
  int client_height() const { return client_height_; }
  void SetClientSize(int w, int h) {
    client_width_ = w;
    client_height_ = h;
  }
  bool show_hints() const { return show_hints_; }
  void SetShowHints(bool s) { show_hints_ = s; }
  bool sizeable() const { return sizeable_; }
  void SetSizeable(bool s) { sizeable_ = s; }

  // Showing state: set by the backend (or a test) when the window appears; runs on_show and
  // the active page's on_show.
  bool showing() const { return showing_; }
  void NotifyShown();
  void NotifyHidden() { showing_ = false; }
  Handler on_show;

  // Changes that belong together (a change of language): while the outermost BeginUpdate is
  // not yet ended, the form's windows take the changes without painting them one by one, and
  // repaint once at its end.
  void BeginUpdate();
  void EndUpdate();
  bool updating() const { return update_depth_ > 0; }

  Control* focused_control() const { return focused_; }
  void SetFocusedControl(Control* c) { focused_ = c; }

  int MeasureText(const Font& font, const Utf16& text) const;
  void SetTextMeasurer(TextMeasurer m) { measurer_ = std::move(m); }

  // The result a modal showing ends with (1 = OK).
  int modal_result() const { return modal_result_; }
  void SetModalResult(int r) { modal_result_ = r; }

 private:
  std::vector<std::unique_ptr<Control>> components_;
  int client_width_ = 0;
  int client_height_ = 0;
  bool show_hints_ = false;
  bool sizeable_ = false;
  bool showing_ = false;
  Control* focused_ = nullptr;
  int update_depth_ = 0;
  TextMeasurer measurer_;
  int modal_result_ = 0;
};

}  // namespace vx::ui
