// The end of the wizard: Finish starts what was installed, if the user wants it, and ends the
// program.
#include "base/error.h"
#include "winsys/special_folder.h"
#include "wizard/main_form.h"

namespace vx {

void TMain::FinishClick(ui::Control&) {
  // The window is gone from here on: whatever happens, the program ends.
  struct EndOfSetup {
    ui::Application& app;
    ~EndOfSetup() { app.Terminate(); }
  } end_of_setup{app_};
  SetVisible(false);
  // A service that cannot be started must not keep the administration program from starting
  // or the setup from ending: its error is told once everything else is done.
  std::optional<Utf16> service_error;
  if (cbRun->checked()) {
    if (cbInstallServer->checked()) {
      if (!cbSystemService->checked()) {
        StartInstalledProgram("Vexora.exe", *LocationServer);
      } else if (SvcMan && SvcMan->Available()) {
        // Without a service control manager there is no service to start ("-systemService"
        // can tick the box where the option was withdrawn).
        try {
          SvcMan->LaunchService("VexoraSvc", {});
        } catch (const Error& e) {
          service_error = e.message();
        }
      }
    }
    if (cbInstallAdministration->checked())
      StartInstalledProgram("VexoraAdmin.exe", *LocationAdministration);
  }
  if (service_error) app_.ShowErrorBox(*service_error);
}

void TMain::StartInstalledProgram(const Ansi& file, const ui::Edit& location) {
  // The shell finds the program in its installation folder, which is also its working folder.
  // It runs as the signed-in user, not with the administrator's rights the setup has: a server
  // started with them would serve files with them until it is restarted.
  const Ansi folder = WithTrailingBackslash(os_.locale.ToAnsi(location.text()), os_.locale);
  os_.launcher.ShellExecuteAsUser("open", file, "", folder, os::kSwShowNormal);
}

}  // namespace vx
