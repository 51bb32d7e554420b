// The application object: modal windows, the message loop, the last-resort error box, and the
// plan of a message dialog that the backend shows. Above the controls, below the language
// catalogue and the localized message dialog that fills the plans.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "os/message_pump.h"

namespace vx {

enum class DialogIcon { None, Warning, Error, Information, Question };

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

}  // namespace vx

namespace vx::ui {

class Form;

// What the program needs from the application object. The Win32 backend implements it with
// real windows; tests use a scripted one.
class Application : public MessageDialogHost, public os::MessagePump {
 public:
  virtual ~Application() = default;
  // Shows the form modally; returns its modal result.
  virtual int ShowModal(Form& form) = 0;
  // Shows the main form and runs the message loop until Terminate or the form is closed.
  virtual void Run(Form& main_form) = 0;
  // Ends the message loop.
  virtual void Terminate() = 0;
  // Repaints the form at once (used while a long step blocks the message loop).
  virtual void Repaint(Form& form) = 0;
  // The last-resort error box: the text in a task-modal error message box.
  virtual void ShowErrorBox(const Utf16& text) = 0;
};

}  // namespace vx::ui
