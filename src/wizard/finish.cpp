// The end of the wizard: Finish starts what was installed, if the user wants it, and ends the
// program.
#include <string>

#include "base/error.h"
#include "install/installation_log.h"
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
  OpenAsSignedInUser(file, WithTrailingBackslash(os_.locale.ToAnsi(location.text()), os_.locale));
}

void TMain::OpenAsSignedInUser(const Ansi& file, const Ansi& folder) {
  // A program started with the administrator's rights the setup has would keep them: a server
  // would serve files with them until it is restarted, a browser would open every page with
  // them. What the desktop's shell does not start for the signed-in user is not started.
  const os::ShellRequest request =
      os_.launcher.ShellExecuteAsUser("open", file, "", folder, os::kSwShowNormal);
  if (!unattended_.log) return;
  Ansi target = folder;
  if (!target.empty() && target.back() != '\\') target += '\\';
  target += file;
  std::string outcome;
  if (request.taken()) {
    outcome = "ok";
  } else {
    outcome = "not started: ";
    outcome += request.failed_call;
    outcome += request.result == os::kSFalse
                   ? " found no desktop window"
                   : " failed, error 0x" + HexDigits(static_cast<uint32_t>(request.result), 8);
    outcome += " (it is not started with the setup's rights)";
  }
  unattended_.log->RecordOutcome("Start as signed-in user", os_.locale.FromAnsi(target), outcome);
}

}  // namespace vx
