/*
 * Holds the control state and passes each change on: a setter stores the new value, then tells the
 * peer through Changed, then runs the handler if it has one. Peers and handlers can therefore read
 * the new state back from the control. Setters that compare first return on an equal value, which
 * ends the echo when a handler or peer sets the same value again. Controls find their form by
 * climbing the parent links; the form records focus, measures label text and owns the controls
 * created through Make.
 */
#include "ui/widgets.h"

#include <algorithm>

namespace vx::ui {

Control::Control(Kind kind, std::string_view name, Control* parent)
    : kind_(kind), name_(name), parent_(parent) {
  // children_ holds plain pointers and owns nothing; its order is also the order in which the
  // backend creates the windows.
  if (parent_) parent_->children_.push_back(this);
}

Control::~Control() = default;

Form* Control::form() {
  // Climbs to the topmost ancestor, so a control whose chain does not end in a form yields null
  // and callers must check.
  Control* c = this;
  while (c->parent_) c = c->parent_;
  return c->kind_ == Kind::Form ? static_cast<Form*>(c) : nullptr;
}

void Control::SetCaption(std::u16string_view caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  Changed(Prop::Caption);
}

void Control::SetHint(std::u16string_view hint) {
  if (hint_ == hint) return;
  hint_ = hint;
  Changed(Prop::Hint);
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed(Prop::Enabled);
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed(Prop::Visible);
}

void Control::SetBounds(const Rect& bounds) {
  if (bounds_ == bounds) return;
  bounds_ = bounds;
  Changed(Prop::Bounds);
}

void Control::SetLeft(int left) {
  Rect r = bounds_;
  r.left = left;
  SetBounds(r);
}

void Control::SetFont(const Font& font) {
  if (font_ == font) return;
  font_ = font;
  Changed(Prop::Font);
  // SetFont is not virtual, so the label is recognised by its kind; a new font changes the
  // measured width.
  if (kind_ == Kind::Label) static_cast<Label*>(this)->AdjustSize();
}

void Control::SetColor(Color color) {
  if (color_ == color) return;
  color_ = color;
  Changed(Prop::Color);
}

void Control::SetFocus() {
  // The form records the focus before the peer hears of it. There is no equality test, so a
  // repeated call reaches the peer again.
  if (Form* f = form()) f->SetFocusedControl(this);
  Changed(Prop::Focus);
}

bool Control::focused() {
  Form* f = form();
  return f && f->focused_control() == this;
}

void CheckBox::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Changed(Prop::Checked);
  if (on_click) on_click(*this);
}

void Edit::SetText(const Utf16& text) {
  if (text_ == text) return;
  text_ = text;
  Changed(Prop::Text);
  if (on_change) on_change(*this);
}

void Memo::SetLines(std::vector<Utf16> lines) {
  lines_ = std::move(lines);
  Changed(Prop::Text);
}

Utf16 Memo::text() const {
  Utf16 out;
  for (const Utf16& line : lines_) {
    out += line;
    out += u"\r\n";
  }
  return out;
}

void Memo::SetText(const Utf16& text) {
  std::vector<Utf16> lines;
  Utf16 current;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines.push_back(current);
      current.clear();
      // CR LF counts as one break, while "a\n\nb" gives three lines, the middle one empty.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  // Text that ends in a break gets no extra empty line, so what text() returns splits back into
  // the same lines.
  if (!current.empty()) lines.push_back(current);
  SetLines(std::move(lines));
}

void Button::Click() {
  if (!enabled() || !visible()) return;
  if (on_click) on_click(*this);
}

void Label::SetAutoSize(bool a) {
  auto_size_ = a;
  AdjustSize();
}

void Label::SetCaption(std::u16string_view caption) {
  Control::SetCaption(caption);
  AdjustSize();
}

void Label::AdjustSize() {
  // Only the width is ever fitted; a wrapping label keeps the bounds it was given.
  if (!auto_size_ || word_wrap_) return;
  Form* f = form();
  if (!f) return;
  Rect r = bounds();
  r.width = f->MeasureText(font(), caption());
  SetBounds(r);
}

void ComboBox::AddItem(const Utf16& item) {
  items_.push_back(item);
  Changed(Prop::Items);
}

void ComboBox::SetItemIndex(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) index = -1;
  if (item_index_ == index) return;
  item_index_ = index;
  Changed(Prop::ItemIndex);
}

void ComboBox::UserSelect(int index) {
  // on_change runs even when the user picks the item already selected.
  SetItemIndex(index);
  if (on_change) on_change(*this);
}

void ProgressBar::SetRange(int min, int max) {
  min_ = min;
  // std::clamp needs min <= max: SetRange(10, 5) becomes 10 to 10, and a position of 50 moves to
  // 10.
  max_ = max < min ? min : max;
  SetPosition(position_);
  // The range may change while the position stays, so the peer is told here in any case.
  Changed(Prop::Position);
}

void ProgressBar::SetPosition(int position) {
  position = std::clamp(position, min_, max_);
  if (position_ == position) return;
  position_ = position;
  Changed(Prop::Position);
}

TabSheet* PageControl::active_page() {
  return active_ < 0 ? nullptr : pages_[static_cast<size_t>(active_)];
}

void PageControl::SetActivePageIndex(int index) {
  if (index < 0 || index >= page_count()) index = -1;
  if (active_ == index) return;
  active_ = index;
  Changed(Prop::ActivePage);
  TabSheet* page = active_page();
  Form* f = form();
  // On a form not yet showing, on_show waits for NotifyShown, which runs it for the page active
  // then.
  if (page && f && f->showing() && page->on_show) page->on_show(*page);
}

bool PageControl::UserSelectPage(int index) {
  if (index == active_ || index < 0 || index >= page_count()) return false;
  if (!page(index).tab_visible()) return false;
  if (!AllowChange()) {
    Changed(Prop::ActivePage);  // the window may already show the refused tab: put it back
    return false;
  }
  CommitUserChange(index);
  return true;
}

bool PageControl::AllowChange() {
  bool allow = true;
  if (on_changing) on_changing(*this, allow);
  return allow;
}

void PageControl::CommitUserChange(int index) {
  SetActivePageIndex(index);
  if (on_change) on_change(*this);
}

TabSheet::TabSheet(std::string_view name, PageControl* parent)
    : Control(Kind::TabSheet, name, parent),
      owner_(parent),
      index_(static_cast<int>(parent->pages_.size())) {
  // index_ took the size before this push, so the first page has index 0.
  parent->pages_.push_back(this);
}

void TabSheet::SetTabVisible(bool v) {
  if (tab_visible_ == v) return;
  tab_visible_ = v;
  Changed(Prop::TabVisible);
  if (owner_->peer()) owner_->peer()->Update(Prop::TabVisible);
}

Form::Form(std::string_view name) : Control(Kind::Form, name, nullptr) {}

Form::~Form() {
  // Children are destroyed in reverse creation order, so none outlives its parent.
  while (!components_.empty()) components_.pop_back();
}

std::vector<Control*> Form::components() const {
  std::vector<Control*> out;
  out.reserve(components_.size());
  for (const auto& c : components_) out.push_back(c.get());
  return out;
}

Control* Form::FindComponent(const std::string& name) const {
  for (const auto& c : components_)
    if (SameTextAscii(c->name(), name)) return c.get();
  return nullptr;
}

void Form::NotifyShown() {
  // Repeated calls do nothing until NotifyHidden clears the flag.
  if (showing_) return;
  showing_ = true;
  if (on_show) on_show(*this);
  for (const auto& c : components_) {
    if (c->kind() == Kind::PageControl) {
      auto* pc = static_cast<PageControl*>(c.get());
      if (TabSheet* page = pc->active_page(); page && page->on_show) page->on_show(*page);
    }
  }
}

void Form::BeginUpdate() {
  // Only the outermost call notifies, and the depth is already raised, so the peer sees updating()
  // as true.
  if (update_depth_++ == 0) Changed(Prop::Updating);
}

void Form::EndUpdate() {
  // An unmatched call is ignored; at the last matching one updating() is already false.
  if (update_depth_ > 0 && --update_depth_ == 0) Changed(Prop::Updating);
}

int Form::MeasureText(const Font& font, const Utf16& text) const {
  if (measurer_) return measurer_(font, text);
  // Headless estimate: an average character of a 11-pixel Tahoma is about 6 pixels wide.
  int height = font.height ? font.height : 11;
  // The division truncates: height 16 gives 96 / 11 = 8 pixels a character, so 20 characters
  // measure 160.
  return static_cast<int>(text.size()) * (height * 6 / 11);
}

}  // namespace vx::ui
