#include "setup/program.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "install/installation_log.h"
#include "lang/catalogue.h"
#include "os/recording_os.h"
#include "setup/command_line.h"
#include "setup/usage_window.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

// The text of the exception being handled, as the last-resort handler shows it.
Utf16 CurrentErrorText(const os::Locale& locale) {
  try {
    throw;
  } catch (const Error& e) {
    return e.message();
  } catch (const std::exception& e) {
    return locale.FromAnsi(e.what());
  } catch (...) {
    return u"Unknown error";
  }
}

Utf16 CourseText(Course course, const install::Unattended& unattended) {
  switch (course) {
    case Course::Usage:
      return u"usage window";
    case Course::Quiet:
      return unattended.suppress_dialogs ? u"quiet installation, dialogs suppressed"
                                         : u"quiet installation";
    case Course::Wizard:
      break;
  }
  return u"wizard";
}

// The log's first lines: who runs, how, and as what.
void LogStart(install::InstallationLog& log, const os::Os& os, std::string_view command_line,
              Course course, const install::Unattended& unattended) {
  log.Note("Setup", u"Install.exe " + os.locale.FromAnsi(os.system.ProgramVersion()));
  log.Note("Command line", os.locale.FromAnsi(CommandLineForLog(command_line)));
  const uint16_t langid = os.locale.UserDefaultLangId();
  log.Note("User language",
           AsciiToUtf16(std::to_string(langid)) + u" (" + os.locale.LanguageName(langid) + u")");
  log.Note("Course", CourseText(course, unattended));
}

}  // namespace

int RunSetup(std::string_view command_line, os::Os& machine, ui::Application& app) {
  // Every change the setup makes to the machine passes the recording services; the log, when
  // one is asked for, becomes their journal once the command line is known.
  os::RecordingOs recording(machine);
  os::Os& os = recording.os();
  std::optional<install::InstallationLog> log;
  // The language catalogue outlives every form and every message of the run.
  lang::TLanguageCatalogue languages(os);
  lang::ScopedTranslationManager process_wide(languages);
  auto main = std::make_unique<TMain>(os, app);
  TUsageInformation usage;

  DeploymentOptions deployment;
  const Course course = ApplyCommandLine(SplitCommandLine(command_line), *main, &deployment);
  // Questions are answered for the run only where nobody watches: the wizard has a person.
  install::Unattended unattended;
  unattended.suppress_dialogs = deployment.suppress_dialogs && course == Course::Quiet;
  if (deployment.log_file) {
    // The log's own writes go past the recording.
    log.emplace(machine, *deployment.log_file);
    recording.Attach(&*log);
    unattended.log = &*log;
    LogStart(*log, machine, command_line, course, unattended);
  }
  main->SetUnattended(unattended);
  auto end = [&](uint32_t exit_code, const Utf16& why) {
    if (log) log->End(exit_code, why);
  };

  switch (course) {
    case Course::Usage:
      app.ShowModal(usage);
      end(0, u"the usage window was closed");
      return 0;
    case Course::Quiet: {
      const install::SetupChoices choices = main->Choices();
      try {
        main->DoInstallation(false);
      } catch (...) {
        const Utf16 why = CurrentErrorText(machine.locale);
        // Without a person to read the error box: the log and the standard error say why.
        if (!unattended.suppress_dialogs) {
          end(1, why);
          throw;
        }
        end(install::kExitUnattendedFailure, why);
        machine.system.WriteStandardError("Install: " + machine.locale.ToAnsi(why) + "\r\n");
        try {
          main.reset();
        } catch (...) {
        }
        return install::kExitUnattendedFailure;
      }
      try {
        main.reset();
      } catch (...) {
        // An error while the form is destroyed after a quiet installation is ignored.
      }
      end(0,
          choices.install_server || choices.install_admin ? u"installed" : u"nothing to install");
      return 0;
    }
    case Course::Wizard:
      app.Run(*main);
      end(0, u"the wizard was closed");
      return 0;
  }
  return 0;
}

}  // namespace vx
