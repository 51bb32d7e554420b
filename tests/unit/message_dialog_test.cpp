/*
 * Checks a message dialog at three levels: the plan with its caption, icon, buttons and default
 * and cancel choice, the position on the screen, and the whole call in the current language. The
 * plan gets its texts through a lookup function, so the plan tests pass one that reveals which
 * name was asked for. The last test calls LocalizedMessageDlg with a headless app, which returns
 * queued answers and records each plan for inspection afterwards.
 */
#include "lang/message_dialog.h"

#include <gtest/gtest.h>

#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"
#include "unit/translation_data.h"

namespace vx {
namespace {

// Serves as the caption lookup: "Abort" comes back as "[Abort]", so an expected caption shows
// which constant the plan asked for.
Utf16 Bracketed(std::string_view name) {
  Utf16 text = u"[";
  text += AsciiToUtf16(name);
  text += u']';
  return text;
}

std::vector<std::string> Names(const MessageDialogPlan& plan) {
  std::vector<std::string> names;
  for (const auto& b : plan.buttons) names.push_back(b.name);
  return names;
}

TEST(MessageDialogPlan, TakesCaptionsFromConstantsInBitOrder) {
  auto plan =
      PlanMessageDialog(u"msg", mtWarning, ButtonSet({mbRetry, mbYes, mbAbort}), 0, Bracketed);
  EXPECT_EQ(plan.caption, u"[mtWarning]");
  EXPECT_EQ(plan.icon, DialogIcon::Warning);
  // The set was given as Retry, Yes, Abort; the plan orders by bit, not by the order of the call.
  EXPECT_EQ(Names(plan), (std::vector<std::string>{"Yes", "Abort", "Retry"}));
  EXPECT_EQ(plan.buttons[1].caption, u"[Abort]");
  EXPECT_EQ(plan.buttons[0].result, mrYes);
  EXPECT_EQ(plan.buttons[2].result, mrRetry);
  // Yes is bit 0, Abort bit 4 and Retry bit 5: 1 + 16 + 32 = 49.
  EXPECT_EQ(ButtonSet({mbYes, mbAbort, mbRetry}), 49);  // the running-program question
}

TEST(MessageDialogPlan, DefaultAndCancelButtons) {
  struct Case {
    TMsgDlgButtons set;
    // In these cases Yes goes before Retry as default and Cancel before No for cancelling. A lone
    // OK is both, and a set with neither No, Cancel nor a lone OK cannot be cancelled.
    const char* default_name;  // nullptr: none
    const char* cancel_name;
  } cases[] = {
      {ButtonSet({mbOK}), "OK", "OK"},
      {ButtonSet({mbYes, mbAbort, mbRetry}), "Yes", nullptr},
      {ButtonSet({mbYes, mbNo}), "Yes", "No"},
      {ButtonSet({mbOK, mbCancel}), "OK", "Cancel"},
      {ButtonSet({mbYes, mbNo, mbCancel}), "Yes", "Cancel"},
      {ButtonSet({mbAbort, mbRetry, mbIgnore}), "Retry", nullptr},
      {ButtonSet({mbAbort, mbIgnore}), nullptr, nullptr},
      {ButtonSet({mbHelp}), nullptr, nullptr},
  };
  for (const Case& c : cases) {
    auto plan = PlanMessageDialog(u"", mtError, c.set, 0, Bracketed);
    // A negative index means that the plan has no such button; it becomes an empty name to match
    // nullptr in the table.
    auto name_at = [&](int i) { return i < 0 ? std::string() : plan.buttons[i].name; };
    EXPECT_EQ(name_at(plan.default_button), c.default_name ? c.default_name : "") << c.set;
    EXPECT_EQ(name_at(plan.cancel_button), c.cancel_name ? c.cancel_name : "") << c.set;
  }
}

TEST(MessageDialogPlan, CustomTypeKeepsTheTitleAndHasNoIcon) {
  auto plan = PlanMessageDialog(u"m", mtCustom, ButtonSet({mbOK, mbHelp}), 7, Bracketed);
  EXPECT_FALSE(plan.caption.has_value());
  EXPECT_EQ(plan.icon, DialogIcon::None);
  EXPECT_EQ(plan.buttons.back().name, "Help");
  // Help carries mrNone, so it gives the caller no answer, unlike Yes or Retry above.
  EXPECT_EQ(plan.buttons.back().result, mrNone);
  EXPECT_EQ(plan.buttons.back().caption, u"[Help]");
  EXPECT_EQ(plan.help_context, 7);
}

TEST(MessageDialogPlacement, CentresOrFollowsTheGivenPoint) {
  // Left, top, width and height. A dialog of 300 by 120 centred on it lands at 100 + 203 - 150 =
  // 153 and 50 + 224 - 60 = 214.
  const WindowBounds wizard{100, 50, 407, 449};
  struct Case {
    // A negative coordinate, not just -1, asks for centring on that axis alone. Zero is a real
    // position: y = 0 gives a top of 0 - 60 = -60, which is not pulled back onto the screen.
    int x, y;
    std::optional<WindowBounds> active;
    Point expected;
  } cases[] = {
      {500, 300, wizard, {350, 240}},  // the given point is the centre
      {-1, -1, wizard, {100 + 203 - 150, 50 + 224 - 60}},
      {-1, -1, std::nullopt, {512 - 150, 384 - 60}},  // no active window: the screen
      {-5, 0, wizard, {153, -60}},                    // x centred on the window, y given
      {0, -1, std::nullopt, {-150, 324}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceMessageDialog(c.x, c.y, 300, 120, c.active, 1024, 768), c.expected)
        << c.x << "," << c.y;
  // Odd sizes: each halving truncates on its own.
  EXPECT_EQ(PlaceMessageDialog(-1, -1, 301, 121, WindowBounds{0, 0, 401, 301}, 0, 0),
            (Point{200 - 150, 150 - 60}));
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// The dialog fetches its caption and buttons from the catalogue at every call.
TEST(LocalizedMessageDlg, FollowsTheCurrentLanguageAtEachCall) {
  os::FakeOs fake;
  test::AddTranslationResources(fake.resources);
  lang::TLanguageCatalogue languages(fake.os);
  lang::ScopedTranslationManager process_wide(languages);
  // German has to be registered before SetCurrentLangId(1031) can switch to it.
  languages.RegisterLanguageResource(fake.resources, u"LNG_GERMAN_GERMANY", 1031);
  test::HeadlessApp app;

  languages.SetCurrentLangId(1031);
  // Only the first two calls check their result, so two queued answers are enough.
  app.dialog_answers = {mrOk, mrRetry};
  EXPECT_EQ(LocalizedMessageDlg(app, u"Pfad", mtError, ButtonSet({mbOK}), 0, -1, -1), mrOk);
  EXPECT_EQ(LocalizedMessageDlg(app, u"läuft", mtWarning, 49, 0, 500, 300), mrRetry);
  LocalizedMessageDlg(app, u"ersetzen", mtConfirmation,
                      ButtonSet({mbYes, mbNo, mbAll, mbNoToAll, mbYesToAll}), 0, -1, -1);
  languages.SetCurrentLangId(1033);
  LocalizedMessageDlg(app, u"path", mtError, ButtonSet({mbOK}), 0, -1, -1);

  ASSERT_EQ(app.dialogs.size(), 4u);
  const MessageDialogPlan& error = app.dialogs[0].plan;
  EXPECT_EQ(error.caption, u"Fehler");
  EXPECT_EQ(error.message, u"Pfad");
  EXPECT_EQ(error.buttons.at(0).caption, u"OK");
  // The German captions, "Ja, &alle" as Windows' own copy dialog has it.
  const struct {
    const char16_t* caption;
    std::vector<Utf16> buttons;
  } german[] = {
      {u"Warnung", {u"&Ja", u"&Abbrechen", u"&Wiederholen"}},
      {u"Bestätigen", {u"&Ja", u"&Nein", u"&Alle", u"N&ein für alle", u"Ja, &alle"}},
  };
  // The table starts at the second dialog, hence i + 1; the first was checked above.
  for (size_t i = 0; i < std::size(german); ++i) {
    const MessageDialogPlan& plan = app.dialogs[i + 1].plan;
    EXPECT_EQ(plan.caption, german[i].caption);
    std::vector<Utf16> captions;
    for (const DialogButton& b : plan.buttons) captions.push_back(b.caption);
    EXPECT_EQ(captions, german[i].buttons) << Utf16ToUtf8(german[i].caption);
  }
  EXPECT_EQ(app.dialogs[1].x, 500);
  EXPECT_EQ(app.dialogs[1].y, 300);
  EXPECT_EQ(app.dialogs[3].plan.caption, u"Error");  // English again after the switch back
}

}  // namespace
}  // namespace vx
