// The rules that keep the setup choices consistent and decide whether the user may go on.
// Their verdict is the enabled state of Next (and, for the passwords, Back).
#include "wizard/main_form.h"
#include "wizard/path_rule.h"

namespace vx {

using ui::Color;
using ui::Kind;

void TMain::ValidateInstallationPaths(ui::Control&) {
  bool ok;
  if (cbInstallAdministration->checked() &&
      !IsValidInstallationPath(os_.locale.ToAnsi(LocationAdministration->text())))
    ok = false;
  else if (cbInstallServer->checked())
    ok = IsValidInstallationPath(os_.locale.ToAnsi(LocationServer->text()));
  else
    ok = true;
  Next->SetEnabled(ok);
}

bool TMain::PasswordsMatch() const {
  return os_.locale.CompareUserDefault(os_.locale.ToAnsi(AdminPassword1->text()),
                                       os_.locale.ToAnsi(AdminPassword2->text())) == os::kEqual;
}

bool TMain::PasswordsHold() const {
  return !cbCreateAdmin->checked() || PasswordsMatch();
}

void TMain::AdminPasswordChange(ui::Control&) {
  Next->SetEnabled(PasswordsMatch());
  Back->SetEnabled(Next->enabled());
}

void TMain::cbInstallClick(ui::Control& sender) {
  auto& box = static_cast<ui::CheckBox&>(sender);
  const bool on = box.checked();
  for (ui::Control* c : box.parent()->children()) {
    if (c == &sender) continue;
    switch (c->kind()) {
      case Kind::Edit:
        c->SetEnabled(on);
        c->SetColor(on ? Color::White : Color::BtnFace);
        break;
      case Kind::Button:
        c->SetEnabled(on);
        break;
      case Kind::CheckBox:
        if (c == cbLoadServer && cbSystemService->checked()) break;
        c->SetEnabled(on);
        break;
      default:
        break;  // labels and pictures stay as they are
    }
  }
  InstallStep3->SetTabVisible(cbInstallServer->checked());
  ValidateInstallationPaths(sender);
  // The folder rule alone would let Next through with two different passwords: while an
  // account is to be created, the passwords must match as well. Back follows the password
  // verdict as AdminPasswordChange leaves it, but never leaves the first page.
  if (&sender == cbCreateAdmin) {
    const bool passwords_ok = PasswordsHold();
    if (!passwords_ok) Next->SetEnabled(false);
    Back->SetEnabled(passwords_ok && PageControl->active_page_index() > 0);
  }
}

void TMain::cbSystemServiceClick(ui::Control&) {
  if (cbSystemService->checked()) {
    cbLoadServer->SetChecked(true);
    cbLoadServer->SetEnabled(false);
    cbCreateDesktopShortcutServer->SetChecked(false);
    cbCreateDesktopShortcutServer->SetEnabled(false);
  } else {
    cbLoadServer->SetEnabled(true);
    cbCreateDesktopShortcutServer->SetChecked(true);
    cbCreateDesktopShortcutServer->SetEnabled(true);
  }
}

}  // namespace vx
