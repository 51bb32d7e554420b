/*
 * Runs forms on the backend's windows and message pump. Both loops follow one order: realize the
 * form, clear the old close request, show, notify, settle the focus, pump. Afterwards the window
 * is hidden before the form is told.
 */
#include "ui/win32/win32_app.h"

#include "base/trace.h"
#include "ui/win32/backend.h"
#include "ui/win32/form_peer.h"
#include "ui/win32/message_dialog_win.h"

namespace vx::ui {

Win32Application::Win32Application(HINSTANCE instance)
    : backend_(std::make_unique<win32::Backend>(instance)) {}

// Defined here, where Backend should be complete, as unique_ptr has to delete it.
Win32Application::~Win32Application() = default;

int Win32Application::ShowModal(Form& form) {
  auto* existing = win32::AsFormPeer(form.peer());
  win32::ModalShowing modal(*backend_, existing ? existing->hwnd() : nullptr);
  win32::FormPeer& peer = backend_->Realize(form, modal.owner());
  // The form keeps its result between showings, so a leftover 2 would end the loop at its first
  // test.
  form.SetModalResult(0);
  peer.ClearCloseRequest();
  modal.Begin();
  peer.Show();
  // An exception from the handler is reported and the showing goes on, so End is still reached.
  backend_->Guard([&] { form.NotifyShown(); });
  peer.EnsureFocus();
  modal.Loop([&] { return form.modal_result() != 0 || peer.close_requested() || !peer.live(); });
  if (form.modal_result() == 0) form.SetModalResult(2);  // closed without a button: Cancel
  // Before Hide: with the owner still disabled, Windows would activate some other window.
  modal.End();
  peer.Hide();
  form.NotifyHidden();
  return form.modal_result();
}

void Win32Application::Run(Form& main_form) {
  win32::FormPeer& peer = backend_->Realize(main_form, nullptr);
  peer.ClearCloseRequest();
  peer.Show();
  trace::Point("main form shown");
  backend_->Guard([&] { main_form.NotifyShown(); });
  peer.EnsureFocus();
  trace::Point("message loop entered");
  while (!backend_->terminated() && !backend_->quit() && peer.live() && !peer.close_requested())
    backend_->PumpMessage();
  peer.Hide();
  main_form.NotifyHidden();
}

void Win32Application::Terminate() {
  backend_->Terminate();
}

void Win32Application::Repaint(Form& form) {
  // RDW_UPDATENOW paints before the call returns, without waiting for the message loop.
  if (auto* peer = win32::AsFormPeer(form.peer()); peer && peer->hwnd())
    RedrawWindow(peer->hwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32Application::ProcessMessages() {
  backend_->PumpPending();
}

void Win32Application::ShowErrorBox(const Utf16& text) {
  backend_->ShowErrorBox(text);
}

int Win32Application::ShowMessageDialog(const MessageDialogPlan& plan, int x, int y) {
  return win32::RunMessageDialog(*backend_, plan, x, y);
}

}  // namespace vx::ui
