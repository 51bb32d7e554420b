// The installation run: everything one installation of the suite leaves behind, in order.
//
// The run reads the setup choices once at its start through InstallationView (the wizard form
// implements it; nothing else of the form is seen here) and reports its progress back through
// it. Payload files are taken by name from the folder the setup unpacked its own payload into
// (embedded_payload.h), or from the process's working folder where it carries none.
//
// Failures the run can go past are passed over as the installer always did (copies,
// deletions, folder creation, the service's removal); a refused service registration is shown
// in a dialog; any other failure raises vx::Error and ends the run where it happened, with what
// was done before left in place. When the user gives up over a program that is in use, the
// process ends at once with exit code 1602 (ERROR_INSTALL_USEREXIT), which deployment tools read
// as "cancelled by the user".
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "install/installation_log.h"
#include "os/os.h"
#include "ui/application.h"

namespace vx {
class TShortcutLink;
class TbtSvcMan;
namespace lang {
class TLanguageCatalogue;
}
}  // namespace vx

namespace vx::install {

class UnpackedPayload;

// The choices that drive one installation, as the wizard's controls hold them.
struct SetupChoices {
  bool install_server = false;
  Utf16 server_folder;
  bool load_server = false;
  bool server_desktop_shortcut = false;
  bool system_service = false;
  bool install_admin = false;
  Utf16 admin_folder;
  bool load_admin = false;
  bool admin_desktop_shortcut = false;
  bool create_admin = false;
  Utf16 admin_password;
  bool operator==(const SetupChoices&) const = default;
};

// What the run sees of the form that started it.
class InstallationView {
 public:
  virtual ~InstallationView() = default;
  virtual SetupChoices Choices() const = 0;
  // The pages give way to the progress display, which starts at 0 of 100.
  virtual void BeginProgress() = 0;
  virtual void StepProgress(int amount) = 0;
  // The display shows 100, the status text, and the way on (Finish).
  virtual void CompleteProgress(const Utf16& status) = 0;
};

// A view that shows nothing: the quiet installation reads the choices and touches no control.
class QuietView : public InstallationView {
 public:
  explicit QuietView(const InstallationView& form) : form_(form) {}
  SetupChoices Choices() const override { return form_.Choices(); }
  void BeginProgress() override {}
  void StepProgress(int) override {}
  void CompleteProgress(const Utf16&) override {}

 private:
  const InstallationView& form_;
};

// Exit code of a setup the user gave up (Windows Installer's ERROR_INSTALL_USEREXIT).
constexpr uint32_t kExitUserCancelled = 1602;
// Exit code of an unattended run that failed (Windows Installer's ERROR_INSTALL_FAILURE).
constexpr uint32_t kExitUnattendedFailure = 1603;

// How a run goes where nobody may be watching.
struct Unattended {
  // Where the run's own lines go (its questions and answers, an error); null: no log.
  InstallationLog* log = nullptr;
  // The run never waits for a person: the running-program question is answered Yes (and after
  // kUnattendedPasses passes that leave the program file in place the run fails), the service
  // registration error goes past as after its OK.
  bool suppress_dialogs = false;
};
constexpr int kUnattendedPasses = 3;

// The suite's home page, written into the program group's Internet shortcut.
inline constexpr char kSuiteWebAddress[] = "https://www.vexora-suite.org/";

// The service the server runs as.
inline constexpr char kServiceName[] = "VexoraSvc";

// The keys under HKEY_LOCAL_MACHINE whose values the run sets.
inline constexpr char kRunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kServiceKeyPath[] = "SYSTEM\\CurrentControlSet\\Services\\VexoraSvc";
inline constexpr char kUninstallKeyPath[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VexoraSuite";

// What the run works with. `services` is null where no service manager could be had.
struct InstallationContext {
  os::Os& os;
  ui::Application& app;
  const lang::TLanguageCatalogue& languages;
  TShortcutLink& shortcuts;
  TbtSvcMan* services;
  Unattended unattended;
  // Where the run's journal of its changes is kept (the journal's own writes are no steps of the
  // run, so not recorded); null: `os.registry`.
  os::Registry* journal_registry = nullptr;
  // The payload the program carries, unpacked; null: the payload is in the working folder.
  UnpackedPayload* payload = nullptr;
};

// The payload file `name`: in the unpacked payload's folder, or bare (in the working folder).
Ansi PayloadFile(const InstallationContext& context, std::string_view name);

// Installs the suite as `view` chooses. An error that ends the run is written to the log
// before it leaves.
void RunInstallation(const InstallationContext& context, InstallationView& view);

// Removes the installed program file at `path` before it is replaced. When it cannot be
// deleted, asks the user (the message constant `running_message`) to let the setup end the
// program (Yes; for the server the service is stopped first), try again (Retry) or give up
// (Abort: the process ends with kExitUserCancelled). An unattended run answers Yes; when
// kUnattendedPasses passes leave the file in place, it raises vx::Error. Returns once no file is
// left at `path`, or at once when `path` is the payload's own program file (the run installs into
// the payload's folder).
enum class ProgramVariant { Server, Administration };
class Transaction;
void ReplaceRunningProgram(const InstallationContext& context, Transaction& changes,
                           const Ansi& path, ProgramVariant variant);

}  // namespace vx::install
