// The wizard form: the program's main window and the single store of the setup choices.
//
// Every choice that drives an installation is the state of one of its check boxes or the text
// of one of its edits. The command line writes into these controls, the handlers below keep
// them consistent, and the installation run reads them.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "install/installation.h"
#include "lang/language_controller.h"
#include "os/os.h"
#include "ui/application.h"
#include "ui/widgets.h"
#include "winsys/browse_for_folder_dialog.h"
#include "winsys/shortcut_link.h"
#include "winsys/svc_manager.h"

namespace vx {

class TMain : public ui::Form, public install::InstallationView {
 public:
  // Builds the form's controls with their designed state and runs FormCreate.
  TMain(os::Os& os, ui::Application& app);
  ~TMain() override;

  // --- Controls, by their component names ---------------------------------------------
  ui::Label* StaticText1 = nullptr;
  ui::PageControl* PageControl = nullptr;
  // Step 1: information
  ui::TabSheet* InstallStep1 = nullptr;
  ui::Panel* Panel1 = nullptr;
  ui::Control* Image1 = nullptr;
  ui::Label* Label1 = nullptr;
  ui::Memo* Information = nullptr;
  ui::Panel* Panel5 = nullptr;
  ui::Label* License = nullptr;
  // Step 2: components
  ui::TabSheet* InstallStep2 = nullptr;
  ui::Panel* Panel2 = nullptr;
  ui::Control* Image2 = nullptr;
  ui::Label* Label2 = nullptr;
  ui::Control* SetupServer = nullptr;
  ui::CheckBox* cbInstallServer = nullptr;
  ui::Edit* LocationServer = nullptr;
  ui::Button* LocationBrowseServer = nullptr;
  ui::CheckBox* cbLoadServer = nullptr;
  ui::CheckBox* cbCreateDesktopShortcutServer = nullptr;
  ui::CheckBox* cbSystemService = nullptr;
  ui::Control* SetupAdmin = nullptr;
  ui::CheckBox* cbInstallAdministration = nullptr;
  ui::Edit* LocationAdministration = nullptr;
  ui::Button* LocationBrowseAdministration = nullptr;
  ui::CheckBox* cbLoadAdministration = nullptr;
  ui::CheckBox* cbCreateDesktopShortcutAdministration = nullptr;
  // Step 3: security
  ui::TabSheet* InstallStep3 = nullptr;
  ui::Panel* Panel3 = nullptr;
  ui::Control* Image3 = nullptr;
  ui::Label* Label3 = nullptr;
  ui::Control* PasswordGroup = nullptr;
  ui::CheckBox* cbCreateAdmin = nullptr;
  ui::Label* Label4 = nullptr;
  ui::Edit* AdminPassword1 = nullptr;
  ui::Label* Label5 = nullptr;
  ui::Edit* AdminPassword2 = nullptr;
  ui::Control* ChecklistGroup = nullptr;
  ui::Label* Label7 = nullptr;
  ui::Label* Label8 = nullptr;
  ui::Label* Label9 = nullptr;
  ui::Control* Image4 = nullptr;
  ui::Label* Label10 = nullptr;
  ui::Label* Label11 = nullptr;
  ui::Control* Image5 = nullptr;
  ui::Label* Label12 = nullptr;
  ui::Control* Image6 = nullptr;
  ui::Label* Label13 = nullptr;
  // Progress panel (beneath the pages until the installation run shows it)
  ui::Control* InstallStep4 = nullptr;
  ui::Label* Label6 = nullptr;
  ui::ProgressBar* ProgressBar = nullptr;
  ui::Panel* Panel6 = nullptr;
  ui::CheckBox* cbRun = nullptr;
  ui::Button* Finish = nullptr;
  // Bottom panel
  ui::Panel* BottomPanel = nullptr;
  ui::ComboBox* cbLanguage = nullptr;
  ui::Button* Back = nullptr;
  ui::Button* Next = nullptr;
  // Components without a window
  ui::Component* XPManifest1 = nullptr;
  TBrowseForFolderDialog* BrowseForFolderDialog = nullptr;
  TShortcutLink* ShortcutLink = nullptr;
  lang::TDKLanguageController* DKLanguageController = nullptr;

  // --- Handlers ---------------------------------------------------------------------------
  // The form: creation, showing, languages.
  void FormCreate();
  void FormShow(ui::Control& sender);
  void cbLanguageChange(ui::Control& sender);
  void DKLanguageControllerLanguageChanged(ui::Control& sender);
  // The choice rules.
  void ValidateInstallationPaths(ui::Control& sender);
  void AdminPasswordChange(ui::Control& sender);
  void cbInstallClick(ui::Control& sender);
  void cbSystemServiceClick(ui::Control& sender);
  // The page flow.
  void NextClick(ui::Control& sender);
  void BackClick(ui::Control& sender);
  void PageControlChange(ui::Control& sender);
  void PageControlChanging(ui::Control& sender, bool& AllowChange);
  void InstallStep2Show(ui::Control& sender);
  void InstallStep3Show(ui::Control& sender);
  void LocationBrowseServerClick(ui::Control& sender);
  void LocationBrowseAdministrationClick(ui::Control& sender);
  void LicenseClick(ui::Control& sender);
  void LicenseMouseEnter(ui::Control& sender);
  void LicenseMouseLeave(ui::Control& sender);
  // The end: starts what was installed when the user wants it, and ends the program.
  void FinishClick(ui::Control& sender);

  // Installs the suite from the setup choices (the installation engine).
  void DoInstallation(bool ShowProgress);

  // --- What the installation run sees of the form (the setup choices and the progress panel)
  install::SetupChoices Choices() const override;
  void BeginProgress() override;
  void StepProgress(int amount) override;
  void CompleteProgress(const Utf16& status) override;

  bool quiet_install() const { return QuietInstall; }
  // How the installation run goes where nobody may watch (its log, questions answered).
  void SetUnattended(const install::Unattended& unattended) { unattended_ = unattended; }
  // The registry the installation run keeps its journal in (not recorded); null: the form's.
  void SetJournalRegistry(os::Registry* registry) { journal_registry_ = registry; }
  // The payload the program carries, unpacked (null: the payload is in the working folder). It
  // outlives the form's runs.
  void SetPayload(install::UnpackedPayload* payload) { payload_ = payload; }
  // Undoes what a setup that was killed left half done, if anything (see install/transaction.h).
  void FinishUnfinishedRun();
  // The choices an earlier installation of the suite on this machine stands for, if there is one
  // (see install/earlier_installation.h).
  std::optional<install::SetupChoices> FindEarlierInstallation();
  void SetQuietInstall() { QuietInstall = true; }
  // Makes the form the passive run's window: the progress panel alone, without buttons, in a
  // window of its size; the installation's end leaves the panel without its way on (Finish).
  void ShowProgressOnly();

  // The service control manager wrapper, or null when there is none.
  TbtSvcMan* svc_man() { return SvcMan.get(); }

  os::Os& os() { return os_; }
  ui::Application& app() { return app_; }

 private:
  void BuildControls();
  void BindHandlers();
  // Hands the translation controller its settings and the form's translation map, as the form
  // definition stores them, and lets it record the designed texts.
  void LoadTranslations();
  // Registers the language resources, fills cbLanguage, selects the user's language in it and
  // applies it (FormCreate's first steps).
  void InitLanguages();
  // Creates the service control manager wrapper, or withdraws the service option when there
  // is none (the service layer plugs in here).
  void InitServiceManager();
  // Centres the licence link in its panel.
  void CentreLicenseLink();
  // Closes the gaps a shorter text leaves in the network checklist: each of its texts gets
  // the lines it surely needs, never more than designed, and the rows below it move up.
  void LayOutChecklist();
  // Whether both password edits hold the same text for the user's locale.
  bool PasswordsMatch() const;
  // Whether the passwords let the user go on: no account to create, or both edits match.
  bool PasswordsHold() const;
  // Whether each folder to install into passes the path rule.
  bool FoldersPassTheRule() const;
  // Next and Back as the rules of the active page have them.
  void DeriveButtonsForPage();
  // Takes the user to the components page and says that a folder is wrong.
  void ReturnToComponentsPage();
  // An error message from the language catalogue, with OK.
  void ShowError(const char* constant);
  // Fills a folder edit from the folder browser: the chosen folder and the program's own
  // subfolder; ticks the program's install box.
  void BrowseForInstallationFolder(const char* title, ui::Edit& location, const Utf16& subfolder,
                                   ui::CheckBox& install);
  // The licence link's underline while the mouse is over it.
  void UnderlineLicense(bool underline);
  // Starts an installed program from its installation folder through the shell.
  void StartInstalledProgram(const Ansi& file, const ui::Edit& location);
  // Opens `file` (taken in `folder`) through the desktop's shell, as the signed-in user. Where
  // that cannot be done nothing is started (never with the setup's own rights): the log, when
  // there is one, says which call failed.
  void OpenAsSignedInUser(const Ansi& file, const Ansi& folder);
  lang::TLanguageCatalogue& languages() const;
  // What the installation engine works with, from the form's parts.
  install::InstallationContext EngineContext();

  os::Os& os_;
  ui::Application& app_;
  bool QuietInstall = false;
  bool progress_only_ = false;
  install::Unattended unattended_;
  os::Registry* journal_registry_ = nullptr;
  install::UnpackedPayload* payload_ = nullptr;
  // The service control manager wrapper; none when its construction raised. Lives as long as
  // the form (the program never lets it go earlier).
  std::unique_ptr<TbtSvcMan> SvcMan;
  // The checklist's texts from top to bottom, each with the bullet beside its first line (if
  // any), and where the form definition puts them.
  struct ChecklistRow {
    ui::Label* label;
    ui::Control* bullet;
    ui::Rect label_bounds;
    ui::Rect bullet_bounds;
  };
  std::vector<ChecklistRow> checklist_;
};

}  // namespace vx
