/*
 * Turns a message, a dialog type and a button set into a complete plan, then hands it to the host
 * to show. The texts are looked up while the plan is built, so a constant that cannot be found
 * raises its error before the host is called.
 */
#include "lang/message_dialog.h"

#include "lang/catalogue.h"

namespace vx {
namespace {

// A row of kMembers, which is indexed by TMsgDlgBtn, so rows must keep the enum's order. The name
// is both the button's identity in the plan and the constant holding its caption.
struct Member {
  const char* name;
  int result;
};

// In bit order.
constexpr Member kMembers[] = {
    {"Yes", mrYes},           {"No", mrNo},       {"OK", mrOk},
    {"Cancel", mrCancel},     {"Abort", mrAbort}, {"Retry", mrRetry},
    {"Ignore", mrIgnore},     {"All", mrAll},     {"NoToAll", mrNoToAll},
    {"YesToAll", mrYesToAll}, {"Help", mrNone},
};

// This table and kIcons are indexed by TMsgDlgType and end at mtConfirmation.
constexpr const char* kCaptionConstants[] = {"mtWarning", "mtError", "mtInformation",
                                             "mtConfirmation"};
constexpr DialogIcon kIcons[] = {DialogIcon::Warning, DialogIcon::Error, DialogIcon::Information,
                                 DialogIcon::Question};

bool Has(TMsgDlgButtons set, TMsgDlgBtn b) {
  return (set >> b) & 1u;
}

// Position among the buttons actually planned, not the bit number; -1 when the set lacks the
// member.
int IndexOf(const MessageDialogPlan& plan, TMsgDlgBtn b) {
  for (size_t i = 0; i < plan.buttons.size(); ++i)
    if (plan.buttons[i].name == kMembers[b].name) return static_cast<int>(i);
  return -1;
}

}  // namespace

MessageDialogPlan PlanMessageDialog(const Utf16& message, TMsgDlgType type, TMsgDlgButtons buttons,
                                    int help_context, const ConstantLookup& constant) {
  MessageDialogPlan plan;
  plan.message = message;
  plan.help_context = help_context;
  // mtCustom has no table row, so its caption and icon stay as the plan initialized them.
  if (type <= mtConfirmation) {
    plan.caption = constant(kCaptionConstants[type]);
    plan.icon = kIcons[type];
  }
  for (int b = mbYes; b <= mbHelp; ++b)
    if (Has(buttons, static_cast<TMsgDlgBtn>(b)))
      plan.buttons.push_back({kMembers[b].name, constant(kMembers[b].name), kMembers[b].result});

  // OK wins over Yes, and Yes over Retry. Abort, Retry and Ignore together give index 1; a set
  // with none of the three gives -1.
  if (Has(buttons, mbOK))
    plan.default_button = IndexOf(plan, mbOK);
  else if (Has(buttons, mbYes))
    plan.default_button = IndexOf(plan, mbYes);
  else
    plan.default_button = IndexOf(plan, mbRetry);

  // The cancel member is chosen first; when the set lacks it, Escape does nothing.
  TMsgDlgBtn cancel = Has(buttons, mbCancel) ? mbCancel : Has(buttons, mbNo) ? mbNo : mbOK;
  // Yes with No yields No at index 1; Abort, Retry and Ignore fall through to the absent OK, hence
  // -1.
  plan.cancel_button = IndexOf(plan, cancel);
  return plan;
}

int LocalizedMessageDlg(MessageDialogHost& host, const lang::TLanguageCatalogue& languages,
                        const Utf16& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        int help_context, int x, int y) {
  const MessageDialogPlan plan = PlanMessageDialog(
      message, type, buttons, help_context,
      [&languages](std::string_view name) { return languages.GetConstant(name); });
  return host.ShowMessageDialog(plan, x, y);
}

int LocalizedMessageDlg(MessageDialogHost& host, const Utf16& message, TMsgDlgType type,
                        TMsgDlgButtons buttons, int help_context, int x, int y) {
  return LocalizedMessageDlg(host, lang::TranslationManager(), message, type, buttons, help_context,
                             x, y);
}

}  // namespace vx
