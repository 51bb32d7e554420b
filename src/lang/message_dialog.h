// The localized message dialog: the one way the program asks or warns the user.
//
// The dialog's caption and button captions come from the language catalogue's constants at
// every call; the message arrives already translated. This header holds the portable part:
// which buttons, in which order, which of them answers Enter and Escape, and where the dialog
// goes on the screen. The window itself is the UI backend's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/closure.h"
#include "base/text.h"
#include "ui/application.h"

namespace vx {

namespace lang {
class TLanguageCatalogue;
}

enum TMsgDlgType : uint8_t {
  mtWarning = 0,
  mtError = 1,
  mtInformation = 2,
  mtConfirmation = 3,
  mtCustom = 4
};

// Bit n of a button set stands for member n.
enum TMsgDlgBtn : int {
  mbYes = 0,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
};
using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons ButtonSet(std::initializer_list<TMsgDlgBtn> members) {
  TMsgDlgButtons set = 0;
  for (TMsgDlgBtn b : members) set = static_cast<TMsgDlgButtons>(set | (1u << b));
  return set;
}

// Looks up a constant's current text (the catalogue's GetConstant).
using ConstantLookup = Closure<Utf16(std::string_view name)>;

MessageDialogPlan PlanMessageDialog(const Utf16& message, TMsgDlgType type, TMsgDlgButtons buttons,
                                    int help_context, const ConstantLookup& constant);

// Shows `message` (already in the current language) with the caption and button captions of
// the current language of `languages`, fetched at this call. x and y: the dialog's centre in
// screen pixels, or negative to centre it on the active window (the screen when there is
// none). Returns the modal result.
int LocalizedMessageDlg(MessageDialogHost& host, const lang::TLanguageCatalogue& languages,
                        const Utf16& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        int help_context, int x, int y);
// The same with the process-wide catalogue (TranslationManager()).
int LocalizedMessageDlg(MessageDialogHost& host, const Utf16& message, TMsgDlgType type,
                        TMsgDlgButtons buttons, int help_context, int x, int y);

}  // namespace vx
