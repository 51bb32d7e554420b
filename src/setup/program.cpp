#include "setup/program.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/trace.h"
#include "install/embedded_payload.h"
#include "install/installation_log.h"
#include "install/run_lock.h"
#include "lang/catalogue.h"
#include "os/recording_os.h"
#include "setup/command_line.h"
#include "setup/usage_window.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

// The text of the error being handled (called from its handler), as the last-resort handler
// shows it.
Utf16 ErrorText(const std::exception& e, const os::Locale& locale) {
  try {
    throw;
  } catch (const Error& error) {
    return error.message();
  } catch (...) {
    return locale.FromAnsi(e.what());
  }
}

// The application as the program hands it on. The error boxes the wizard form shows while it
// is made (a language that cannot be loaded) wait until the command line has said whether a
// person is there to read them.
class HoldingApplication : public ui::Application {
 public:
  explicit HoldingApplication(ui::Application& app) : app_(app) {}

  int ShowModal(ui::Form& form) override { return app_.ShowModal(form); }
  void Run(ui::Form& main_form) override { app_.Run(main_form); }
  void Terminate() override { app_.Terminate(); }
  void Repaint(ui::Form& form) override { app_.Repaint(form); }
  void ProcessMessages() override { app_.ProcessMessages(); }
  int ShowMessageDialog(const MessageDialogPlan& plan, int x, int y) override {
    return app_.ShowMessageDialog(plan, x, y);
  }
  void ShowErrorBox(const Utf16& text) override {
    if (holding_)
      held_.push_back(text);
    else
      app_.ShowErrorBox(text);
  }

  // Ends the holding; the texts held, in order.
  std::vector<Utf16> Release() {
    holding_ = false;
    return std::move(held_);
  }

 private:
  ui::Application& app_;
  bool holding_ = true;
  std::vector<Utf16> held_;
};

Utf16 CourseText(Course course, const install::Unattended& unattended, bool passive) {
  switch (course) {
    case Course::Usage:
      return u"usage window";
    case Course::Quiet:
      if (passive) return u"passive installation, dialogs suppressed";
      return unattended.suppress_dialogs ? u"quiet installation, dialogs suppressed"
                                         : u"quiet installation";
    case Course::Wizard:
      break;
  }
  return u"wizard";
}

// The log's first lines: who runs, how, and as what.
void LogStart(install::InstallationLog& log, const os::Os& os, std::string_view command_line,
              Course course, const install::Unattended& unattended, bool passive) {
  Utf16 text = u"Install.exe ";
  text += os.locale.FromAnsi(os.system.ProgramVersion());
  log.Note("Setup", text);
  log.Note("Command line", os.locale.FromAnsi(CommandLineForLog(command_line)));
  const uint16_t langid = os.locale.UserDefaultLangId();
  text = AsciiToUtf16(DecimalDigits(langid));
  text += u" (";
  text += os.locale.LanguageName(langid);
  text += u')';
  log.Note("User language", text);
  log.Note("Course", CourseText(course, unattended, passive));
}

}  // namespace

int RunSetup(std::string_view command_line, os::Os& machine, ui::Application& application) {
  HoldingApplication app(application);
  // Every change the setup makes to the machine passes the recording services; the log, when
  // one is asked for, becomes their journal once the command line is known.
  os::RecordingOs recording(machine);
  os::Os& os = recording.os();
  std::optional<install::InstallationLog> log;
  // The language catalogue outlives every form and every message of the run.
  lang::TLanguageCatalogue languages(os);
  lang::ScopedTranslationManager process_wide(languages);
  trace::Point("setup: catalogue ready");
  auto main = std::make_unique<TMain>(os, app);
  trace::Point("setup: form made");
  TUsageInformation usage;

  DeploymentOptions deployment;
  const std::vector<Ansi> args = SplitCommandLine(command_line);
  const Course course = ApplyCommandLine(args, *main, &deployment);
  trace::Point("setup: command line applied");
  // Questions are answered for the run only where nobody watches: the wizard has a person.
  install::Unattended unattended;
  unattended.suppress_dialogs = deployment.suppress_dialogs && course == Course::Quiet;
  if (deployment.log_file) {
    // The log's own writes go past the recording.
    log.emplace(machine, *deployment.log_file);
    recording.Attach(&*log);
    unattended.log = &*log;
    LogStart(*log, machine, command_line, course, unattended, deployment.passive);
  }
  main->SetUnattended(unattended);
  main->SetJournalRegistry(&machine.registry);
  auto end = [&](uint32_t exit_code, const Utf16& why) {
    if (log) log->End(exit_code, why);
  };
  // Where nobody reads an error box, the standard error says it (and the log).
  auto to_standard_error = [&](const Utf16& text) {
    machine.system.WriteStandardError("Install: " + machine.locale.ToAnsi(text) + "\r\n");
  };
  for (const Utf16& text : app.Release()) {
    if (!unattended.suppress_dialogs) {
      app.ShowErrorBox(text);
      continue;
    }
    if (log) log->Note("Error", text);
    to_standard_error(text);
  }

  // A setup that cannot go on before its installation: a person gets the error box (the error
  // goes on to the last-resort handler: exit code 1), an unattended run ends with 1603 and says
  // why on the standard error. Called from the error's handler.
  auto stop_before_installing = [&](const Utf16& why) {
    if (!unattended.suppress_dialogs) {
      end(1, why);
      throw;
    }
    to_standard_error(why);
    end(install::kExitUnattendedFailure, why);
    return static_cast<int>(install::kExitUnattendedFailure);
  };

  if (course != Course::Usage) {
    // A setup that was killed left its changes half done: they are undone before this one
    // looks at the machine. A password file that cannot be read ends the setup before either.
    try {
      if (deployment.password_file_error) {
        if (log) log->Note("Error", *deployment.password_file_error);
        throw Error(*deployment.password_file_error);
      }
      main->FinishUnfinishedRun();
    } catch (const Error& e) {
      // The log has it already (the recovery logs its own failures).
      return stop_before_installing(e.message());
    }
  }

  if (deployment.suite && course != Course::Usage) {
    // -suite keeps the choices of an earlier installation, looked at only now that an unfinished
    // run is undone; the line is applied again with them.
    const std::optional<install::SetupChoices> earlier = main->FindEarlierInstallation();
    // (The deployment options come out the same; a password file is not read again.)
    if (earlier) ApplyCommandLine(args, *main, &deployment, &*earlier);
    // The run's own line says which choices it took.
    if (log) log->Note("Earlier installation", earlier ? u"found" : u"none");
  }

  // The payload the program carries (VexoraSuiteSetup.exe) is unpacked into a private folder
  // for the run, which holds the run lock as long as that folder exists: a folder recorded by a
  // run that is gone is removed first.
  std::optional<install::RunLock> payload_lock;
  std::optional<install::UnpackedPayload> payload;
  if (course != Course::Usage && install::CarriesPayload(os)) {
    try {
      payload_lock.emplace(os, app);
      install::RemoveLeftPayloadFolders(os, log ? &*log : nullptr);
      payload.emplace(os, log ? &*log : nullptr);
    } catch (const Error& e) {
      if (log) log->Note("Error", e.message());
      return stop_before_installing(e.message());
    }
    main->SetPayload(&*payload);
  }
  // The folder goes before the log's last line.
  auto remove_payload = [&] {
    if (payload) payload->Remove();
  };

  switch (course) {
    case Course::Usage:
      app.ShowModal(usage);
      end(0, u"the usage window was closed");
      return 0;
    case Course::Quiet: {
      const install::SetupChoices choices = main->Choices();
      uint32_t exit_code = 0;
      Utf16 why =
          choices.install_server || choices.install_admin ? u"installed" : u"nothing to install";
      auto install = [&] {
        try {
          trace::Point("setup: installation started");
          main->DoInstallation(deployment.passive);
          trace::Point("setup: installation done");
        } catch (const std::exception& e) {
          why = ErrorText(e, machine.locale);
          // Without a person to read the error box: the log and the standard error say why.
          if (!unattended.suppress_dialogs) {
            remove_payload();
            end(1, why);
            throw;
          }
          exit_code = install::kExitUnattendedFailure;
          to_standard_error(why);
        }
      };
      if (deployment.passive) {
        // The run goes on in the progress window as soon as it shows, which closes at its end.
        // Every error is answered above (dialogs are suppressed): none reaches the window's
        // own error box.
        main->ShowProgressOnly();
        main->on_show = [&](ui::Control&) {
          install();
          app.Terminate();
        };
        app.Run(*main);
      } else {
        install();
      }
      try {
        main.reset();
      } catch (...) {
        // An error while the form is destroyed after a quiet installation is ignored.
      }
      trace::Point("setup: form destroyed");
      remove_payload();
      end(exit_code, why);
      return static_cast<int>(exit_code);
    }
    case Course::Wizard:
      app.Run(*main);
      remove_payload();
      end(0, u"the wizard was closed");
      return 0;
  }
  return 0;
}

}  // namespace vx
