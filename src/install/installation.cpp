#include "install/installation.h"

#include <string>

#include "base/error.h"
#include "install/copy_install_file.h"
#include "install/internet_shortcut.h"
#include "install/run_lock.h"
#include "lang/message_dialog.h"
#include "winsys/special_folder.h"
#include "install/config_files.h"
#include "lang/catalogue.h"
#include "winsys/shortcut_link.h"
#include "winsys/svc_manager.h"

namespace vx::install {
namespace {

constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\VexoraSvc";
constexpr char16_t kRegistrationRefused[] = u"Can not register service: VexoraSvc";
// What the server program is started with to run as the service.
constexpr char kServiceSwitch[] = " /service";
// Only reachable where no service manager could be had and the service was asked for anyway.
constexpr char16_t kNoServiceManager[] =
    u"The service control manager of this computer is not available.";

Utf16 FailedToSetData(const os::Locale& locale, const Ansi& name) {
  return u"Failed to set data for '" + locale.FromAnsi(name) + u"'";
}

Utf16 AnswerName(int answer) {
  switch (answer) {
    case mrOk:
      return u"OK";
    case mrAbort:
      return u"Abort";
    case mrRetry:
      return u"Retry";
    case mrYes:
      return u"Yes";
    case mrCancel:
      return u"closed";
    default:
      return AsciiToUtf16(std::to_string(answer));
  }
}

// Every question the run puts: asked in a message dialog, or answered with `unattended_answer`
// where the run must not wait for a person. The log has the question before the dialog shows
// (a run that waits for an answer says so) and the answer after.
int Ask(const InstallationContext& c, const Utf16& message, TMsgDlgType type,
        TMsgDlgButtons buttons, int unattended_answer) {
  InstallationLog* log = c.unattended.log;
  if (log) log->Note("Question", message);
  if (c.unattended.suppress_dialogs) {
    if (log) log->Note("Answer", AnswerName(unattended_answer) + u" (unattended run)");
    return unattended_answer;
  }
  const int answer = LocalizedMessageDlg(c.app, c.languages, message, type, buttons, 0, -1, -1);
  if (log) log->Note("Answer", AnswerName(answer));
  return answer;
}

class Run {
 public:
  Run(const InstallationContext& context, InstallationView& view)
      : c_(context), os_(context.os), view_(view), choices_(view.Choices()) {}

  void Execute() {
    if (c_.unattended.log) c_.unattended.log->Note("Installation", ChoicesText());
    view_.BeginProgress();
    // Another run of the setup finishes first; given back however this run ends.
    const RunLock lock(os_, c_.app);
    step_ = choices_.install_server == choices_.install_admin ? 10 : 20;
    group_ = WithTrailingBackslash(c_.shortcuts.ProgramsFolder(), os_.locale) + "Vexora Suite\\";
    os_.files.CreateDirectories(group_);
    if (choices_.install_server) InstallServer();
    if (choices_.install_admin) InstallAdministration();
    view_.CompleteProgress(c_.languages.GetConstant("SInstallationComplete"));
    if (c_.unattended.log) c_.unattended.log->Note("Installation", u"complete");
  }

 private:
  // The folder a folder text names, in the ANSI code page and as a full path: a relative one
  // ("." for the working folder) would leave shortcuts, the Run entry and the service pointing
  // somewhere else for every program that starts elsewhere.
  Ansi Folder(const Utf16& text) const { return os_.files.FullPathName(os_.locale.ToAnsi(text)); }

  // The folder, created with every missing parent. An empty text names no folder at all: that
  // stops the run.
  Ansi CreateInstallationFolder(const Utf16& text) {
    const Ansi folder = Folder(text);
    if (folder.empty()) throw Error(u"Unable to create directory");
    os_.files.CreateDirectories(folder);
    return WithTrailingBackslash(folder, os_.locale);
  }

  void Step() { view_.StepProgress(step_); }

  // What the run was asked to do, for the log; the password is not part of it.
  Utf16 ChoicesText() const {
    const os::Locale& locale = os_.locale;
    auto folder = [&](const Utf16& text) {
      return u"\"" + locale.FromAnsi(WithTrailingBackslash(Folder(text), locale)) + u"\"";
    };
    auto with = [](std::initializer_list<std::pair<bool, const char16_t*>> options) {
      Utf16 chosen;
      for (const auto& [on, name] : options)
        if (on) chosen += (chosen.empty() ? u" with " : u", ") + Utf16(name);
      return chosen;
    };
    const SetupChoices& c = choices_;
    Utf16 text;
    if (c.install_server)
      text += u"server into " + folder(c.server_folder) +
              with({{c.load_server && !c.system_service, u"start at logon"},
                    {c.server_desktop_shortcut, u"desktop shortcut"},
                    {c.system_service, u"system service"},
                    {c.create_admin, u"administration account"}}) +
              u"; ";
    if (c.install_admin)
      text += u"administration program into " + folder(c.admin_folder) +
              with({{c.load_admin, u"start at logon"},
                    {c.admin_desktop_shortcut, u"desktop shortcut"}}) +
              u"; ";
    if (text.empty()) text = u"no program; ";
    return text + u"language " + AsciiToUtf16(std::to_string(c_.languages.CurrentLangId())) +
           u", payload from \"" + locale.FromAnsi(os_.files.FullPathName(".")) + u"\"";
  }

  // Deletes the installed copy first, so that a copy that cannot be made leaves no old file;
  // but never the payload file itself, where the run installs into the payload's folder.
  void ReplaceFile(const Ansi& folder, const Ansi& name) {
    if (os_.files.SameFile(name, folder + name)) return;
    os_.files.DeleteFile(folder + name);
    CopyInstallFile(os_, name, folder + name);
  }

  void Shortcut(const Ansi& file, const Ansi& target, const Ansi& working_dir,
                TShowCmd show = scShowNormal) {
    TShortcutLink& link = c_.shortcuts;
    link.SetShortcutFile(file);
    link.SetTarget(target);
    link.SetWorkingDir(working_dir);
    link.SetShowCmd(show);
    link.CreateShortcut();
  }

  void InstallServer() {
    const Ansi s = CreateInstallationFolder(choices_.server_folder);
    os_.files.CreateDirectories(s + "accounts");
    Step();
    ReplaceRunningProgram(c_, s + "Vexora.exe", ProgramVariant::Server);
    CopyInstallFile(os_, "Vexora.exe", s + "Vexora.exe");
    Step();
    for (const char* batch :
         {"InstallService.bat", "UninstallService.bat", "StartService.bat", "StopService.bat"})
      CopyInstallFile(os_, batch, s + batch);
    ReplaceFile(s, "Uninstall.exe");
    Shortcut(group_ + "Uninstall.lnk", s + "Uninstall.exe", s);
    ReplaceFile(s, "LICENSE.htm");
    Shortcut(group_ + "LICENSE.lnk", s + "LICENSE.htm", s);
    Step();
    SuiteConfigFiles config(os_, c_.languages);
    if (choices_.create_admin) config.WriteAdminAccount(s, choices_.admin_password);
    config.UpdateServerSettings(s, AdminFolderText(), choices_.install_admin);
    Step();
    if (choices_.server_desktop_shortcut)
      Shortcut(WithTrailingBackslash(c_.shortcuts.DesktopFolder(), os_.locale) + "Vexora.lnk",
               s + "Vexora.exe", s);
    if (choices_.system_service)
      RegisterService(s);
    else
      RemoveService(s);
    Autostart(s);
    Step();
  }

  // The administration folder as the settings record it (ends in a backslash).
  Ansi AdminFolderText() const {
    return WithTrailingBackslash(Folder(choices_.admin_folder), os_.locale);
  }

  void RegisterService(const Ansi& s) {
    TShortcutLink& link = c_.shortcuts;
    try {
      if (!c_.services) throw Error(kNoServiceManager);
      // The manager keeps the command line it was given until the next restart of Windows,
      // whatever the key says later: it gets the complete one, with the service switch.
      c_.services->RegisterService(kServiceName, "Vexora",
                                   "\"" + s + "Vexora.exe\"" + kServiceSwitch, ssAutomatic);
      std::unique_ptr<os::RegistryKey> key;
      if (!os_.registry.CreateKey(kServiceKey, os::kKeyRead | os::kKeyWrite, key)) {
        Ansi image_path;  // a missing value reads as empty
        const os::ErrorCode read = key->ReadString("ImagePath", image_path);
        if (read && read != os::kErrorFileNotFound)
          throw Error(u"Failed to get data for 'ImagePath'");
        if (!image_path.ends_with(kServiceSwitch)) image_path += kServiceSwitch;
        if (key->WriteString("ImagePath", image_path))
          throw Error(FailedToSetData(os_.locale, "ImagePath"));
        if (key->WriteString("Description",
                             os_.locale.ToAnsi(c_.languages.GetConstant("SServiceDescription"))))
          throw Error(FailedToSetData(os_.locale, "Description"));
      }
      link.SetIconLocation(s + "Vexora.exe");
      Shortcut(group_ + "Vexora - Start Service.lnk", s + "StartService.bat", s);
      Shortcut(group_ + "Vexora - Stop Service.lnk", s + "StopService.bat", s);
    } catch (const Error& e) {
      // A service of that name is registered already (an update): nothing to say.
      if (e.message() != kRegistrationRefused)
        Ask(c_, c_.languages.GetConstant("SRegisterServiceError") + e.message(), mtError,
            ButtonSet({mbOK}), mrOk);
    }
    link.SetIconLocation("");
  }

  void RemoveService(const Ansi& s) {
    if (c_.services) {
      try {
        // A running service is only marked for deletion; the system removes it when it stops.
        c_.services->UnregisterService(kServiceName);
      } catch (const Error&) {
        // No such service, or no rights: there is nothing more to do about it here.
      }
    }
    Shortcut(group_ + "Vexora.lnk", s + "Vexora.exe", s);
  }

  // The server starts with Windows either as the service or through the Run key, never both.
  void Autostart(const Ansi& s) {
    std::unique_ptr<os::RegistryKey> key;
    if (os_.registry.CreateKey(kRunKey, os::kKeyAllAccess, key)) return;
    if (!choices_.system_service && choices_.load_server) {
      if (key->WriteString("Vexora", "\"" + s + "Vexora.exe\""))
        throw Error(FailedToSetData(os_.locale, "Vexora"));
    } else {
      key->DeleteValue("Vexora");
    }
  }

  void InstallAdministration() {
    const Ansi a = CreateInstallationFolder(choices_.admin_folder);
    Step();
    ReplaceRunningProgram(c_, a + "VexoraAdmin.exe", ProgramVariant::Administration);
    CopyInstallFile(os_, "VexoraAdmin.exe", a + "VexoraAdmin.exe");
    Shortcut(group_ + "Vexora Administration.lnk", a + "VexoraAdmin.exe", a);
    ReplaceFile(a, "Uninstall.exe");
    Shortcut(group_ + "Uninstall.lnk", a + "Uninstall.exe", a);
    const Ansi faq = FaqFile();
    if (os_.files.FileExists(faq)) {
      ReplaceFile(a, faq);
      Shortcut(group_ + "Vexora Suite FAQ.lnk", a + faq, a);
    }
    WriteInternetShortcut(os_, group_ + "Vexora Suite Online.url", kSuiteWebAddress);
    ReplaceFile(a, "LICENSE.htm");
    Shortcut(group_ + "LICENSE.lnk", a + "LICENSE.htm", a);
    Step();
    SuiteConfigFiles(os_, c_.languages).UpdateAdminPreferences(a);
    const Ansi startup_link = WithTrailingBackslash(c_.shortcuts.StartupFolder(), os_.locale) +
                              "Vexora Administration.lnk";
    if (choices_.load_admin) {
      c_.shortcuts.SetDescription(AdminDescription());
      Shortcut(startup_link, a + "VexoraAdmin.exe", a, scShowMinimized);
    } else {
      os_.files.DeleteFile(startup_link);
    }
    if (choices_.admin_desktop_shortcut) {
      c_.shortcuts.SetDescription(AdminDescription());
      Shortcut(WithTrailingBackslash(c_.shortcuts.DesktopFolder(), os_.locale) +
                   "Vexora Administration.lnk",
               a + "VexoraAdmin.exe", a);
    }
    Step();
  }

  Ansi AdminDescription() const {
    return os_.locale.ToAnsi(c_.languages.GetConstant("SAdminDescription"));
  }

  // The FAQ in the current language, else the English one.
  Ansi FaqFile() const {
    auto name = [](unsigned langid) {
      return "Vexora Suite FAQ (" + std::to_string(langid) + ").htm";
    };
    const Ansi own = name(c_.languages.CurrentLangId());
    return os_.files.FileExists(own) ? own : name(lang::TLanguageCatalogue::kDefaultLangId);
  }

  const InstallationContext& c_;
  os::Os& os_;
  InstallationView& view_;
  const SetupChoices choices_;
  int step_ = 10;
  Ansi group_;
};

}  // namespace

void RunInstallation(const InstallationContext& context, InstallationView& view) {
  try {
    Run(context, view).Execute();
  } catch (const Error& e) {
    if (context.unattended.log) context.unattended.log->Note("Error", e.message());
    throw;
  }
}

void ReplaceRunningProgram(const InstallationContext& context, const Ansi& path,
                           ProgramVariant variant) {
  os::Os& os = context.os;
  // The payload's own program file, where the run installs into the payload's folder: it is
  // the file to install, not an installed copy in use.
  if (os.files.SameFile(variant == ProgramVariant::Server ? "Vexora.exe" : "VexoraAdmin.exe", path))
    return;
  // A file that cannot be deleted is taken to be in use by its running program.
  for (int passes = 0; os.files.FileExists(path);) {
    if (os.files.DeleteFile(path) == os::kErrorSuccess) continue;
    // An unattended run that could not end the program gives up rather than try for ever.
    if (context.unattended.suppress_dialogs && passes++ == kUnattendedPasses)
      throw Error(u"The program \"" + os.locale.FromAnsi(path) +
                  u"\" is in use and could not be ended.");
    const char* message = variant == ProgramVariant::Server ? "SServerRunning" : "SAdminRunning";
    const int answer = Ask(context, context.languages.GetConstant(message), mtWarning,
                           ButtonSet({mbYes, mbAbort, mbRetry}), mrYes);
    if (answer == mrAbort) {
      if (context.unattended.log)
        context.unattended.log->End(kExitUserCancelled, u"cancelled by the user");
      os.system.ExitProcess(kExitUserCancelled);
    }
    if (answer != mrYes) continue;
    if (variant == ProgramVariant::Server && context.services) {
      try {
        context.services->StopService(kServiceName);
      } catch (const Error&) {
        // No such service, or it cannot be reached: the program may still run on its own.
      }
    }
    if (std::unique_ptr<os::RunningProcess> process = os.processes.FindByProgramFile(path)) {
      process->RemoveTrayIcons();
      // Waiting without limit is right only for a process that is ending; one whose end was
      // refused is given a short while, and the next pass decides.
      const bool ending = process->Terminate(0);
      process->WaitForEnd(context.app, ending ? os::RunningProcess::kNoLimit : 2000);
    }
  }
}

}  // namespace vx::install
