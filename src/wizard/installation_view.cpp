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
  // The passive window has no message loop of its own while the run goes on: it is kept
  // painted and movable between the steps.
  if (progress_only_) app_.ProcessMessages();
}

void TMain::CompleteProgress(const Utf16& status) {
  ProgressBar->SetPosition(100);
  Label6->SetCaption(status);
  if (progress_only_) return;
  Finish->SetVisible(true);
  Finish->SetFocus();
  cbRun->SetVisible(true);
}

void TMain::ShowProgressOnly() {
  progress_only_ = true;
  PageControl->SetVisible(false);
  BottomPanel->SetVisible(false);
  // The status line and the bar keep their width and their distance; the panel shrinks to them.
  InstallStep4->SetBounds({4, 37, 391, 66});
  Label6->SetBounds({8, 12, 375, 17});
  ProgressBar->SetBounds({16, 38, 359, 18});
  InstallStep4->SetVisible(true);
  SetClientSize(399, 107);
}

}  // namespace vx
