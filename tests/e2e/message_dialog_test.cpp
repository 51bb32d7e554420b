// The localized message dialog in a real window: its texts in the current language, its
// buttons, the keys and the close box, and where it appears on the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver.h"

namespace vx::e2e {
namespace {

constexpr unsigned kOk = 1u << 2;
// Bits 0, 4 and 5 add up to 1 + 16 + 32 = 49, the decimal number Show puts on the host's command
// line.
constexpr unsigned kYesAbortRetry = (1u << 0) | (1u << 4) | (1u << 5);

// Each Show starts a fresh host process, whose exit code is the dialog's result, so a test acts on
// the window first and then calls ExitCode to learn which button was taken.
class MessageDialog : public testing::Test {
 protected:
  // The order of the arguments must match the host's argv[1] to argv[6]: Show(1031, 1, kOk, -1,
  // -1) passes "1031 1 4 -1 -1".
  Window Show(unsigned langid, int type, unsigned buttons, int x, int y, bool owner = false) {
    std::wstring args = std::to_wstring(langid) + L" " + std::to_wstring(type) + L" " +
                        std::to_wstring(buttons) + L" " + std::to_wstring(x) + L" " +
                        std::to_wstring(y) + (owner ? L" owner" : L"");
    // The new host is started before the assignment destroys the previous Program, so tests let
    // one dialog end before they show the next.
    program_ = std::make_unique<Program>(RequiredEnv(L"VX_DIALOG_HOST_EXE"), args, L"C:\\");
    return program_->WaitForWindow(L"MessageDialog");
  }
  DWORD ExitCode() {
    std::optional<DWORD> code = program_->WaitForExit();
    EXPECT_TRUE(code.has_value()) << "the dialog did not close";
    // A host that never exits yields a value that equals none of the results expected here, so the
    // caller's comparison fails too.
    return code.value_or(0xFFFFFFFF);
  }
  Program& program() { return *program_; }

  std::unique_ptr<Program> program_;
};

TEST_F(MessageDialog, GermanErrorDialogAndItsKeys) {
  struct Case {
    const char* how;
    std::function<void(Program&, const Window&)> act;
    DWORD result;
  } cases[] = {
      {"Enter", [](Program& p, const Window&) { p.PressKey(VK_RETURN); }, 1},
      {"Escape", [](Program& p, const Window&) { p.PressKey(VK_ESCAPE); }, 1},
      {"close box", [](Program&, const Window& w) { w.ClickCloseBox(); }, 2},
  };
  // Every action ends the host, so each case needs a dialog of its own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Window dialog = Show(1031, /*mtError*/ 1, kOk, -1, -1);
    EXPECT_EQ(dialog.Text(), L"Fehler");
    EXPECT_EQ(dialog.Child(L"OK").Text(), L"OK");
    EXPECT_EQ(dialog.Child(L"Message").Text(), L"Sie müssen einen gültigen Pfad angeben.");
    EXPECT_TRUE(dialog.Child(L"OK").Focused());
    c.act(program(), dialog);
    EXPECT_EQ(ExitCode(), c.result);
  }
}

TEST_F(MessageDialog, RunningProgramQuestion) {
  Window dialog = Show(1031, /*mtWarning*/ 0, kYesAbortRetry, -1, -1);
  EXPECT_EQ(dialog.Text(), L"Warnung");
  const std::vector<std::wstring> names = {L"Yes", L"Abort", L"Retry"};
  const std::vector<std::wstring> captions = {L"&Ja", L"&Abbrechen", L"&Wiederholen"};
  // The lowest LONG lets the first button pass wherever it stands.
  LONG previous_right = LONG_MIN;
  for (size_t i = 0; i < names.size(); ++i) {
    Window b = dialog.Child(names[i]);
    EXPECT_EQ(b.Text(), captions[i]);
    RECT r = b.BoundsIn(dialog);
    EXPECT_GT(r.left, previous_right) << "buttons in the order Yes, Abort, Retry";
    previous_right = r.right;
  }
  EXPECT_TRUE(dialog.Child(L"Yes").Focused());  // the default button
  program().PressKey(VK_ESCAPE);                // no cancel button: nothing happens
  // Running out of time is the expected outcome, so a passing test spends the full 1.5 seconds
  // here.
  EXPECT_FALSE(program().WaitForExit(Millis(1500)).has_value());
  program().PressKey(VK_RETURN);
  EXPECT_EQ(ExitCode(), 6u);

  dialog = Show(1031, 0, kYesAbortRetry, -1, -1);
  dialog.ClickCloseBox();
  EXPECT_EQ(ExitCode(), 2u);
}

// The host registers no language resource for 1033, so these texts come from the catalogue without
// one.
TEST_F(MessageDialog, EnglishWhenEnglishIsCurrent) {
  Window dialog = Show(1033, 1, kOk, -1, -1);
  EXPECT_EQ(dialog.Text(), L"Error");
  EXPECT_EQ(dialog.Child(L"Message").Text(), L"You must specify a correct path.");
  dialog.Child(L"OK").Click();
  EXPECT_EQ(ExitCode(), 1u);
}

RECT ScreenRect(const Window& w) {
  RECT r{};
  GetWindowRect(w.handle(), &r);
  return r;
}

TEST_F(MessageDialog, PlacementArithmetic) {
  {  // A given point is the dialog's centre (halvings truncate).
    Window dialog = Show(1033, 1, kOk, 500, 300);
    RECT r = ScreenRect(dialog);
    // A dialog 301 wide has its left edge at 500 - 150 = 350.
    EXPECT_EQ(r.left, 500 - (r.right - r.left) / 2);
    EXPECT_EQ(r.top, 300 - (r.bottom - r.top) / 2);
    dialog.ClickCloseBox();
    ExitCode();
  }
  {  // Negative: centred on the active window.
    Window dialog = Show(1033, 1, kOk, -1, -1, /*owner=*/true);
    Window owner = program().FindShownWindow(L"Owner");
    ASSERT_TRUE(owner);
    RECT o = ScreenRect(owner), r = ScreenRect(dialog);
    // Each width is halved separately: an owner at 120 and 420 wide with a dialog 301 wide gives
    // 120 + 210 - 150 = 180, while halving the difference of 119 would give 179.
    EXPECT_EQ(r.left, o.left + (o.right - o.left) / 2 - (r.right - r.left) / 2);
    EXPECT_EQ(r.top, o.top + (o.bottom - o.top) / 2 - (r.bottom - r.top) / 2);
    dialog.ClickCloseBox();
    ExitCode();
  }
  {  // Negative x with y given; no active window: the screen's centre.
    // The axes are placed independently: only the negative x falls back to centring, while y stays
    // the given centre.
    Window dialog = Show(1033, 1, kOk, -1, 200);
    RECT r = ScreenRect(dialog);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXSCREEN) / 2 - (r.right - r.left) / 2);
    EXPECT_EQ(r.top, 200 - (r.bottom - r.top) / 2);
    dialog.ClickCloseBox();
    ExitCode();
  }
}

}  // namespace
}  // namespace vx::e2e
