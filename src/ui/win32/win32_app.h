// The Win32 backend of the control library: real windows for the forms, the message loop,
// modal showing and the last-resort error box.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/application.h"
#include "ui/widgets.h"

namespace vx::ui {

namespace win32 {
class Backend;
}

class Win32Application : public Application {
 public:
  explicit Win32Application(HINSTANCE instance);
  ~Win32Application() override;
  Win32Application(const Win32Application&) = delete;
  Win32Application& operator=(const Win32Application&) = delete;

  // Creates the form's windows on first use. A modal form is owned by the program's active
  // window, which stays disabled while it shows (win32::ModalShowing). Closing the window
  // through its close box ends the showing with modal result 2.
  int ShowModal(Form& form) override;
  // Closing the main form's window ends the loop as Terminate does.
  void Run(Form& main_form) override;
  void Terminate() override;
  void Repaint(Form& form) override;
  void ProcessMessages() override;
  void ShowErrorBox(const Utf16& text) override;
  int ShowMessageDialog(const MessageDialogPlan& plan, int x, int y) override;

 private:
  std::unique_ptr<win32::Backend> backend_;
};

}  // namespace vx::ui
