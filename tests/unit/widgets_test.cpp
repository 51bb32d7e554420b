/*
 * Drives the controls without a window and checks which handlers run, how often and in what order.
 * Setters such as SetChecked stand for changes from code, while Click, UserSelect and
 * UserSelectPage stand for the user's actions, and the two differ in the events they raise.
 * Handlers append to a local list or counter, so comparing it at the end checks the order and also
 * that nothing extra ran.
 */
#include "ui/widgets.h"

#include <gtest/gtest.h>

namespace vx::ui {
namespace {

// AttachPeer takes the peer over, so the entries go to a vector that stays with the test, where
// the click handler can write to it too.
struct Recorder : Peer {
  explicit Recorder(std::vector<Prop>* log) : log_(log) {}
  void Update(Prop p) override { log_->push_back(p); }
  std::vector<Prop>* log_;
};

TEST(Widgets, HandlersRunOnlyOnRealChanges) {
  Form form("F");
  auto& box = form.Make<CheckBox>("box", &form);
  auto& edit = form.Make<Edit>("edit", &form);
  std::vector<std::string> calls;
  box.on_click = [&](Control& s) { calls.push_back("click:" + s.name()); };
  edit.on_change = [&](Control& s) { calls.push_back("change:" + s.name()); };

  box.SetChecked(false);  // already unticked
  box.SetChecked(true);
  box.SetChecked(true);
  box.Click();  // a user's click toggles
  edit.SetText(u"");
  edit.SetText(u"a");
  edit.SetText(u"a");
  // Seven calls make three changes: the first tick, the untick by Click and the first "a". The
  // edit starts empty, so setting empty text counts as none.
  EXPECT_EQ(calls, (std::vector<std::string>{"click:box", "click:box", "change:edit"}));
  EXPECT_FALSE(box.checked());
}

TEST(Widgets, PeerHearsEveryChangeBeforeTheHandlerRuns) {
  Form form("F");
  auto& box = form.Make<CheckBox>("box", &form);
  std::vector<Prop> log;
  box.AttachPeer(std::make_unique<Recorder>(&log));
  box.on_click = [&](Control&) { log.push_back(Prop::Caption); };  // marks the handler
  box.SetChecked(true);
  box.SetEnabled(false);
  box.SetEnabled(false);
  // Nothing here changes the caption, so Caption can only be the handler's mark. Its place after
  // Checked proves the order, and the repeated SetEnabled(false) adds no entry.
  EXPECT_EQ(log, (std::vector<Prop>{Prop::Checked, Prop::Caption, Prop::Enabled}));
}

TEST(Widgets, PageChangesFromCodeRunNoPageControlHandler) {
  Form form("F");
  auto& pc = form.Make<PageControl>("pc", &form);
  auto& p0 = form.Make<TabSheet>("p0", &pc);
  auto& p1 = form.Make<TabSheet>("p1", &pc);
  auto& p2 = form.Make<TabSheet>("p2", &pc);
  std::vector<std::string> calls;
  pc.on_change = [&](Control&) { calls.push_back("change"); };
  pc.on_changing = [&](Control&, bool& allow) {
    calls.push_back("changing");
    // The index is still the old page's while the question is asked, so this refuses leaving page
    // 1, not entering it.
    allow = pc.active_page_index() != 1;
  };
  p1.on_show = [&](Control&) { calls.push_back("show1"); };
  p2.on_show = [&](Control&) { calls.push_back("show2"); };

  pc.SetActivePageIndex(1);  // form not showing: no page show either
  EXPECT_TRUE(calls.empty());
  // Page 0 has no show handler, so showing the form from here cannot add an entry of its own.
  pc.SetActivePageIndex(0);
  form.NotifyShown();
  pc.SetActivePageIndex(1);  // from code: only the page's own show
  EXPECT_EQ(calls, (std::vector<std::string>{"show1"}));

  calls.clear();
  EXPECT_FALSE(pc.UserSelectPage(2));  // refused on page 1
  EXPECT_EQ(pc.active_page_index(), 1);
  pc.SetActivePageIndex(0);
  EXPECT_TRUE(pc.UserSelectPage(2));
  EXPECT_EQ(calls, (std::vector<std::string>{"changing", "changing", "show2", "change"}));

  // The window asks first and completes the change later, without asking again.
  calls.clear();
  pc.SetActivePageIndex(1);
  Control* sender = nullptr;
  pc.on_changing = [&](Control& s, bool& allow) {
    sender = &s;
    calls.push_back("changing");
    allow = pc.active_page_index() != 1;
  };
  EXPECT_FALSE(pc.AllowChange());
  EXPECT_EQ(sender, &pc);
  EXPECT_EQ(pc.active_page_index(), 1);
  pc.SetActivePageIndex(0);
  EXPECT_TRUE(pc.AllowChange());
  // Adds "show2" and "change" but no third "changing".
  pc.CommitUserChange(2);
  EXPECT_EQ(pc.active_page_index(), 2);
  EXPECT_EQ(calls, (std::vector<std::string>{"show1", "changing", "changing", "show2", "change"}));

  p1.SetTabVisible(false);  // a hidden tab keeps its index but cannot be picked
  EXPECT_EQ(p1.page_index(), 1);
  EXPECT_FALSE(pc.UserSelectPage(1));
  // Three pages give indexes 0 to 2, so 7 selects none.
  pc.SetActivePageIndex(7);
  EXPECT_EQ(pc.active_page_index(), -1);
  EXPECT_EQ(pc.active_page(), nullptr);
  (void)p0;
}

TEST(Widgets, ComboSelectionFromCodeIsSilent) {
  Form form("F");
  auto& combo = form.Make<ComboBox>("c", &form);
  int changes = 0;
  combo.on_change = [&](Control&) { ++changes; };
  combo.AddItem(u"English");
  combo.AddItem(u"Deutsch");
  combo.SetItemIndex(1);
  EXPECT_EQ(changes, 0);
  combo.UserSelect(0);
  EXPECT_EQ(changes, 1);
  combo.SetItemIndex(5);
  EXPECT_EQ(combo.item_index(), -1);
}

TEST(Widgets, DisabledButtonsIgnoreClicks) {
  Form form("F");
  auto& b = form.Make<Button>("b", &form);
  int clicks = 0;
  b.on_click = [&](Control&) { ++clicks; };
  b.Click();
  b.SetEnabled(false);
  b.Click();
  b.SetEnabled(true);
  // Enabled again first, so that only being hidden can stop the third click.
  b.SetVisible(false);
  b.Click();
  EXPECT_EQ(clicks, 1);
}

TEST(Widgets, MemoSplitsAtEveryKindOfLineBreak) {
  Form form("F");
  auto& memo = form.Make<Memo>("m", &form);
  // CR LF is one break, a lone CR or LF is one each, and LF LF leaves an empty line. Reading the
  // text back ends every line with CR LF, the last included.
  memo.SetText(u"a\r\nb\rc\n\nd");
  EXPECT_EQ(memo.lines(), (std::vector<Utf16>{u"a", u"b", u"c", u"", u"d"}));
  EXPECT_EQ(memo.text(), u"a\r\nb\r\nc\r\n\r\nd\r\n");
}

}  // namespace
}  // namespace vx::ui
