// The message dialog as a real window.
#pragma once

#include <windows.h>

#include "ui/application.h"

namespace vx::ui {

// Builds the dialog for the plan, places it (see PlaceMessageDialog), shows it modally over the
// thread's active window and returns the result of the button that closed it; the close box
// gives mrCancel. The dialog is destroyed before the call returns, also when it fails.
int RunMessageDialog(HINSTANCE instance, const MessageDialogPlan& plan, int x, int y,
                     const Utf16& application_title);

}  // namespace vx::ui
