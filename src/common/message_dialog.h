// The localized message dialog: the one way the program asks or warns the user.
//
// The dialog's caption and button captions come from the language catalogue's constants at
// every call; the message arrives already translated. This header holds the portable part:
// which buttons, in which order, which of them answers Enter and Escape, and where the dialog
// goes on the screen. The window itself is the UI backend's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace vx {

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

// Results; 1 to 7 equal IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES and IDNO.
enum ModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

enum class DialogIcon { None, Warning, Error, Information, Question };

struct DialogButton {
  std::string name;  // the control name, also the name of the caption's constant
  Utf16 caption;
  int result;  // mrNone for Help, which does not close the dialog
};

// Everything the backend needs to build and run the dialog.
struct MessageDialogPlan {
  Utf16 message;
  // Empty for the custom type, which keeps the application's title.
  std::optional<Utf16> caption;
  DialogIcon icon = DialogIcon::None;
  std::vector<DialogButton> buttons;  // in the order of the bits
  int default_button = -1;            // index into buttons: has the focus, answers Enter
  int cancel_button = -1;             // index into buttons, or -1: Escape does nothing
  int help_context = 0;
};

// Looks up a constant's current text (the catalogue's GetConstant).
using ConstantLookup = std::function<Utf16(std::string_view name)>;

MessageDialogPlan PlanMessageDialog(const Utf16& message, TMsgDlgType type, TMsgDlgButtons buttons,
                                    int help_context, const ConstantLookup& constant);

// Where the dialog's top-left corner goes: x and y, when not negative, are the wanted centre;
// a negative one centres on the active window's outer bounds, or on the screen when there is
// no active window. Halvings truncate toward zero.
struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};
struct WindowBounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
Point PlaceMessageDialog(int x, int y, int width, int height,
                         const std::optional<WindowBounds>& active_window, int screen_width,
                         int screen_height);

// Whatever can show a planned dialog modally and return the result of the button that closed
// it (mrCancel for the close box): the UI backend.
class MessageDialogHost {
 public:
  virtual ~MessageDialogHost() = default;
  virtual int ShowMessageDialog(const MessageDialogPlan& plan, int x, int y) = 0;
};

// Shows `message` (already in the current language) with the caption and button captions of
// the current language, fetched from the language catalogue at this call. x and y: the
// dialog's centre in screen pixels, or negative to centre it on the active window (the screen
// when there is none). Returns the modal result.
int LocalizedMessageDlg(MessageDialogHost& host, const Utf16& message, TMsgDlgType type,
                        TMsgDlgButtons buttons, int help_context, int x, int y);

}  // namespace vx
