// The Win32 backend of the control library: real windows for the forms, the message loop,
// modal showing and the last-resort error box.
#pragma once

#include <windows.h>

#include "ui/widgets.h"

namespace vx::ui {

class Win32Application : public Application {
 public:
  explicit Win32Application(HINSTANCE instance);
  ~Win32Application() override;
  Win32Application(const Win32Application&) = delete;
  Win32Application& operator=(const Win32Application&) = delete;

  int ShowModal(Form& form) override;
  void Run(Form& main_form) override;
  void Terminate() override;
  void Repaint(Form& form) override;
  void ShowErrorBox(const Utf16& text) override;

 private:
  HINSTANCE instance_;
  bool terminated_ = false;
};

}  // namespace vx::ui
