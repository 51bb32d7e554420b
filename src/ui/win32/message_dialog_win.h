// The message dialog as a real window.
#pragma once

#include "ui/application.h"
#include "ui/win32/backend.h"

namespace vx::ui::win32 {

// Builds the dialog for the plan, places it (see PlaceMessageDialog) over the thread's active
// window, shows it modally (ModalShowing) and returns the result of the button that closed
// it; the close box gives mrCancel. The caption is the plan's or the application's title. The
// dialog is destroyed before the call returns, also when it fails.
int RunMessageDialog(Backend& backend, const MessageDialogPlan& plan, int x, int y);

}  // namespace vx::ui::win32
