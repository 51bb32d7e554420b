// The wizard form as the installation run sees it: the setup choices and the progress panel.
#include "install/earlier_installation.h"
#include "install/transaction.h"
#include "lang/catalogue.h"
#include "wizard/main_form.h"

namespace vx {

install::InstallationContext TMain::EngineContext() {
  return {os_,          app_,        languages(),       *ShortcutLink,
          SvcMan.get(), unattended_, journal_registry_, payload_};
}

void TMain::DoInstallation(bool ShowProgress) {
  const install::InstallationContext context = EngineContext();
  if (ShowProgress) {
    install::RunInstallation(context, *this);
  } else {
    install::QuietView quiet(*this);
    install::RunInstallation(context, quiet);
  }
}

void TMain::FinishUnfinishedRun() {
  install::FinishUnfinishedRun(EngineContext());
}

std::optional<install::SetupChoices> TMain::FindEarlierInstallation() {
  return install::FindEarlierInstallation(EngineContext());
}

install::SetupChoices TMain::Choices() const {
  install::SetupChoices c;
  c.install_server = cbInstallServer->checked();
  c.server_folder = LocationServer->text();
  c.load_server = cbLoadServer->checked();
  c.server_desktop_shortcut = cbCreateDesktopShortcutServer->checked();
  c.system_service = cbSystemService->checked();
  c.install_admin = cbInstallAdministration->checked();
  c.admin_folder = LocationAdministration->text();
  c.load_admin = cbLoadAdministration->checked();
  c.admin_desktop_shortcut = cbCreateDesktopShortcutAdministration->checked();
  c.create_admin = cbCreateAdmin->checked();
  c.admin_password = AdminPassword1->text();
  return c;
}

void TMain::BeginProgress() {
  PageControl->SetVisible(false);
  BottomPanel->SetVisible(false);
  app_.Repaint(*this);
  ProgressBar->SetPosition(0);
  InstallStep4->SetVisible(true);
}

void TMain::StepProgress(int amount) {
  ProgressBar->SetPosition(ProgressBar->position() + amount);
}

void TMain::CompleteProgress(const Utf16& status) {
  ProgressBar->SetPosition(100);
  Label6->SetCaption(status);
  Finish->SetVisible(true);
  Finish->SetFocus();
  cbRun->SetVisible(true);
}

}  // namespace vx
