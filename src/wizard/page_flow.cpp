// The wizard's page flow: Next and Back, the tab guard, what each page does as it shows, the
// folder browsers and the licence link.
//
// Next's enabled state is the one verdict whether the user may go on; every way off a page
// (Next, Back, a tab) honours it. The information page has nothing to check, so Next is always
// enabled there; the folders are checked wherever a page after it is reached, so a folder that
// fails the rule never reaches the installation run.
#include "lang/catalogue.h"
#include "lang/message_dialog.h"
#include "winsys/special_folder.h"
#include "install/embedded_payload.h"
#include "wizard/main_form.h"
#include "wizard/path_rule.h"

namespace vx {

namespace {

constexpr int kInformationPage = 0;
constexpr int kComponentsPage = 1;
constexpr int kSecurityPage = 2;

}  // namespace

void TMain::NextClick(ui::Control&) {
  const int page = PageControl->active_page_index();
  const bool last_page =
      page == kSecurityPage || (page == kComponentsPage && !InstallStep3->tab_visible());
  if (!last_page) {
    PageControl->SetActivePageIndex(page + 1);
    PageControlChange(*PageControl);
    return;
  }
  // Next is disabled whenever a folder fails the rule; this is the last line before the run.
  if (!FoldersPassTheRule()) {
    ReturnToComponentsPage();
    return;
  }
  DoInstallation(true);
}

void TMain::BackClick(ui::Control&) {
  PageControl->SetActivePageIndex(PageControl->active_page_index() - 1);
  PageControlChange(*PageControl);
}

void TMain::PageControlChange(ui::Control&) {
  const int page = PageControl->active_page_index();
  // A page after the components page is reached only with folders that pass the rule: a tab
  // may jump there straight from the information page.
  if (page > kComponentsPage && !FoldersPassTheRule()) {
    ReturnToComponentsPage();
    return;
  }
  DeriveButtonsForPage();
}

void TMain::PageControlChanging(ui::Control&, bool& allow) {
  allow = Next->enabled();
  if (allow) return;
  switch (PageControl->active_page_index()) {
    case kComponentsPage:
      ShowError("SCorrectPath");
      break;
    case kSecurityPage:
      ShowError("SPasswordsNotIdentical");
      break;
    default:
      break;  // the information page has nothing to explain
  }
}

void TMain::InstallStep2Show(ui::Control&) {
  cbInstallServer->SetFocus();
}

void TMain::InstallStep3Show(ui::Control&) {
  // An update over an installed server keeps its accounts: no new one is offered by default.
  bool create_account = true;
  if (cbInstallServer->checked()) {
    const Ansi folder =
        WithTrailingBackslash(os_.locale.ToAnsi(LocationServer->text()), os_.locale);
    create_account = !os_.files.FileExists(folder + "Vexora.exe");
  }
  cbCreateAdmin->SetChecked(create_account);
  if (cbCreateAdmin->checked())
    AdminPassword1->SetFocus();
  else
    cbCreateAdmin->SetFocus();
}

void TMain::LocationBrowseServerClick(ui::Control&) {
  BrowseForInstallationFolder("SSelectServerPath", *LocationServer, u"Vexora", *cbInstallServer);
}

void TMain::LocationBrowseAdministrationClick(ui::Control&) {
  BrowseForInstallationFolder("SSelectAdminPath", *LocationAdministration, u"Vexora Administration",
                              *cbInstallAdministration);
}

void TMain::BrowseForInstallationFolder(const char* title, ui::Edit& location,
                                        const Utf16& subfolder, ui::CheckBox& install) {
  BrowseForFolderDialog->SetTitle(languages().GetConstant(title));
  if (BrowseForFolderDialog->Execute()) {
    const Ansi folder = WithTrailingBackslash(BrowseForFolderDialog->FolderPath(), os_.locale);
    location.SetText(os_.locale.FromAnsi(folder) + subfolder);
    install.SetChecked(true);
  }
  if (Next->enabled()) Next->SetFocus();
}

void TMain::LicenseClick(ui::Control&) {
  // The licence of the payload: in the folder the setup unpacked its own payload into (whose
  // rights let every user read it), else next to the setup program, wherever the user started
  // it from (the working folder is where the payload comes from, not where the program is).
  // The browser runs as the signed-in user, not elevated.
  const Ansi folder = payload_ ? payload_->folder() : FolderOf(os_.system.ModulePath(), os_.locale);
  OpenAsSignedInUser("LICENSE.htm", folder);
}

void TMain::LicenseMouseEnter(ui::Control&) {
  UnderlineLicense(true);
}

void TMain::LicenseMouseLeave(ui::Control&) {
  UnderlineLicense(false);
}

void TMain::UnderlineLicense(bool underline) {
  ui::Font font = License->font();
  font.underline = underline;
  License->SetFont(font);
}

bool TMain::FoldersPassTheRule() const {
  auto passes = [this](const ui::CheckBox& install, const ui::Edit& location) {
    return !install.checked() || IsValidInstallationPath(os_.locale.ToAnsi(location.text()));
  };
  return passes(*cbInstallAdministration, *LocationAdministration) &&
         passes(*cbInstallServer, *LocationServer);
}

void TMain::ReturnToComponentsPage() {
  // The page changes before the message shows, so the refused page is never drawn.
  PageControl->SetActivePageIndex(kComponentsPage);
  DeriveButtonsForPage();
  ShowError("SCorrectPath");
}

void TMain::DeriveButtonsForPage() {
  switch (PageControl->active_page_index()) {
    case kInformationPage:
      Next->SetEnabled(true);
      Back->SetEnabled(false);
      break;
    case kComponentsPage:
      ValidateInstallationPaths(*PageControl);
      Back->SetEnabled(true);
      break;
    default: {
      // The security page: the passwords must match as well while an account is created,
      // and hold the user on the page either way until they do.
      const bool passwords_ok = PasswordsHold();
      Next->SetEnabled(FoldersPassTheRule() && passwords_ok);
      Back->SetEnabled(passwords_ok);
      break;
    }
  }
}

void TMain::ShowError(const char* constant) {
  LocalizedMessageDlg(app_, languages(), languages().GetConstant(constant), mtError,
                      ButtonSet({mbOK}), 0, -1, -1);
}

}  // namespace vx
