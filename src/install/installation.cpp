#include "install/installation.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "install/copy_install_file.h"
#include "install/embedded_payload.h"
#include "install/folder_rights.h"
#include "install/internet_shortcut.h"
#include "install/run_lock.h"
#include "install/transaction.h"
#include "lang/message_dialog.h"
#include "winsys/special_folder.h"
#include "install/config_files.h"
#include "lang/catalogue.h"
#include "winsys/shortcut_link.h"
#include "winsys/svc_manager.h"

namespace vx::install {
namespace {

constexpr char16_t kRegistrationRefused[] = u"Can not register service: VexoraSvc";
// What the server program is started with to run as the service.
constexpr char kServiceSwitch[] = " /service";
// Only reachable where no service manager could be had and the service was asked for anyway.
constexpr char16_t kNoServiceManager[] =
    u"The service control manager of this computer is not available.";

// `name` in `folder` (which ends in a backslash).
Ansi PathIn(const Ansi& folder, std::string_view name) {
  Ansi path = folder;
  path += name;
  return path;
}

// Sets the string value `name` of `key` (the key `subkey`), kept first for the undo; a value
// that cannot be set stops the run.
void WriteValue(const os::Locale& locale, Transaction& changes, os::RegistryKey& key,
                const char* subkey, const char* name, const Ansi& value) {
  const Ansi value_name = name;
  changes.KeepValue(key, subkey, value_name);
  if (key.WriteString(value_name, value))
    throw Error(u"Failed to set data for '" + locale.FromAnsi(value_name) + u"'");
}

// What the user's Abort raises inside the run: the run's changes are undone before the process
// ends as cancelled.
struct Cancelled {};

// The payload files each program needs (the FAQ is optional).
constexpr const char* kServerPayload[] = {
    "Vexora.exe",      "InstallService.bat", "UninstallService.bat", "StartService.bat",
    "StopService.bat", "Uninstall.exe",      "LICENSE.htm"};
constexpr const char* kAdminPayload[] = {"VexoraAdmin.exe", "Uninstall.exe", "LICENSE.htm"};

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
  const bool unattended = c.unattended.suppress_dialogs;
  const int answer =
      unattended ? unattended_answer
                 : LocalizedMessageDlg(c.app, c.languages, message, type, buttons, 0, -1, -1);
  if (log) {
    Utf16 name = AnswerName(answer);
    if (unattended) name += u" (unattended run)";
    log->Note("Answer", name);
  }
  return answer;
}

class Run {
 public:
  Run(const InstallationContext& context, InstallationView& view)
      : c_(context), os_(context.os), view_(view), choices_(view.Choices()), changes_(context) {}

  void Execute() {
    if (c_.unattended.log) c_.unattended.log->Note("Installation", ChoicesText());
    view_.BeginProgress();
    // Another run of the setup finishes first; given back however this run ends.
    const RunLock lock(os_, c_.app);
    // What a run that was killed left half done is undone before anything else.
    FinishUnfinishedRunLocked(c_, lock);
    try {
      CheckDestinations();
      CheckPayload();
      // Nothing is changed on a way to a program folder that is not safe.
      if (choices_.install_server) server_way_ = CheckFolderWay(choices_.server_folder);
      if (choices_.install_admin) admin_way_ = CheckFolderWay(choices_.admin_folder);
      step_ = choices_.install_server == choices_.install_admin ? 10 : 20;
      group_ = InShellFolder(c_.shortcuts.ProgramsFolder(), "Vexora Suite\\");
      MakeProgramFolder(os_, group_, false, c_.unattended.log, &changes_);
      // Both program folders are made or taken over before any file goes into either.
      if (choices_.install_server) {
        server_ = CreateInstallationFolder(choices_.server_folder);
        MakeAccountFolder(os_, server_ + "accounts", choices_.system_service, c_.unattended.log,
                          &changes_);
        HoldProgramFolder(server_, server_way_);
      }
      if (choices_.install_admin) {
        admin_ = CreateInstallationFolder(choices_.admin_folder);
        HoldProgramFolder(admin_, admin_way_);
      }
      if (choices_.install_server) InstallServer();
      if (choices_.install_admin) InstallAdministration();
      if (choices_.install_server || choices_.install_admin) WriteUninstallEntry();
      held_.clear();
      changes_.Commit();
    } catch (const Cancelled&) {
      held_.clear();
      if (std::optional<Utf16> failure = changes_.Undo()) throw Error(*failure);
      // The process ends here: its payload folder goes first.
      if (c_.payload) c_.payload->Remove();
      if (c_.unattended.log) c_.unattended.log->End(kExitUserCancelled, u"cancelled by the user");
      os_.system.ExitProcess(kExitUserCancelled);
    } catch (const Error& e) {
      // The error is told once the machine is as it was.
      Failed(e.message());
      throw;
    } catch (const std::exception& e) {
      Failed(os_.locale.FromAnsi(e.what()));
      throw;
    }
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
    MakeProgramFolder(os_, folder, true, c_.unattended.log, &changes_);
    return WithTrailingBackslash(folder, os_.locale);
  }

  // The run ends with an error: logged, and every change undone. An undo that fails leaves its
  // journal for the next run; the error told stays the one that ended the run.
  void Failed(const Utf16& text) {
    if (c_.unattended.log) c_.unattended.log->Note("Error", text);
    held_.clear();  // the undo may remove them
    changes_.Undo();
  }

  // No program is installed into the folder the payload was unpacked into: the setup removes
  // it when it ends, and a service or a Run entry left pointing there would start whatever
  // another put there later.
  void CheckDestinations() {
    if (!c_.payload) return;
    auto check = [&](bool install, const Utf16& text) {
      const Ansi folder = Folder(text);
      if (!install || folder.empty() || !LiesInFolder(folder, c_.payload->folder())) return;
      throw Error(u"The folder \"" + os_.locale.FromAnsi(folder) +
                  u"\" lies in the folder the setup unpacked its files into, which is removed "
                  u"when the setup ends. Choose another folder.");
    };
    check(choices_.install_server, choices_.server_folder);
    check(choices_.install_admin, choices_.admin_folder);
  }

  // The way to the program folder of `text`, looked at before anything is changed: a link on it
  // stops the run (CheckWay), and so does a folder above it that others may change where the
  // server is to run as the service; otherwise that is a warning in the log.
  FolderWay CheckFolderWay(const Utf16& text) {
    const Ansi folder = Folder(text);
    if (folder.empty()) return {};  // stops the run where the folder is made
    FolderWay way = CheckWay(os_, folder);
    for (const Ansi& weak : way.weak) {
      Utf16 what =
          u"Users who are not administrators may delete, rename or take over the folder \"";
      what += os_.locale.FromAnsi(weak);
      what += u"\" on the way to \"";
      what += os_.locale.FromAnsi(folder);
      what += u"\"";
      if (choices_.install_server && choices_.system_service)
        throw Error(what +
                    u": the service would run a program they can replace. Make Administrators "
                    u"its owner and let only SYSTEM and Administrators delete it or what is in "
                    u"it, change its rights or take ownership of it, or choose another folder. "
                    u"The setup does not change it.");
      if (c_.unattended.log)
        c_.unattended.log->Note("Warning", what + u"; the setup does not change it.");
    }
    return way;
  }

  // Keeps the program folder open in place for the rest of the run, once it is sure to be the
  // folder that was looked at (or, made by the run, the folder it made): a link or another
  // folder put in its place meanwhile stops the run.
  void HoldProgramFolder(const Ansi& folder, const FolderWay& way) {
    os::FileIdentity expected = way.identity;
    if (!way.exists) {
      os::PathFacts facts;
      if (const os::ErrorCode code = os_.files.Inspect(folder, facts))
        throw Error(u"Unable to create directory \"" + os_.locale.FromAnsi(folder) + u"\". " +
                    os_.locale.FromAnsi(os_.system.ErrorMessage(code)));
      if (facts.link) RaiseLinkError(os_, folder);
      expected = facts.identity;
    }
    std::unique_ptr<os::HeldFolder> held;
    if (const os::ErrorCode code = os_.files.HoldFolder(folder, held))
      throw Error(u"Cannot open folder \"" + os_.locale.FromAnsi(folder) + u"\". " +
                  os_.locale.FromAnsi(os_.system.ErrorMessage(code)));
    if (!(held->Identity() == expected))
      throw Error(u"The folder \"" + os_.locale.FromAnsi(folder) +
                  u"\" was replaced by another (or by a link) while the setup used it; nothing "
                  u"is installed into it.");
    held_.push_back(std::move(held));
  }

  // Every payload file the chosen programs need is there before anything is changed.
  void CheckPayload() {
    auto check = [&](const auto& names) {
      for (const char* bare : names) {
        const Ansi name = PayloadFile(c_, bare);
        if (os_.files.FileExists(name)) continue;
        Utf16 text = u"Cannot open file \"";
        text += os_.locale.FromAnsi(os_.files.FullPathName(name));
        text += u"\". ";
        text += os_.locale.FromAnsi(os_.system.ErrorMessage(os::kErrorFileNotFound));
        throw Error(text);
      }
    };
    if (choices_.install_server) check(kServerPayload);
    if (choices_.install_admin) check(kAdminPayload);
  }

  // The payload file `name` copied to `destination`, which is kept first for the undo. A copy
  // that cannot be made stops the run.
  void Copy(const Ansi& bare, const Ansi& destination) {
    const Ansi name = PayloadFile(c_, bare);
    installed_.push_back(destination);
    if (os_.files.SameFile(name, destination)) return;  // installed into the payload's folder
    Keep(destination);
    if (const os::ErrorCode code = CopyInstallFile(os_, name, destination))
      throw CopyError(os_.files.FullPathName(name), destination, code);
  }

  // The suite's entry in Windows' list of installed programs (Apps & Features), where package
  // managers find it: it names the uninstaller the program group's "Uninstall.lnk" starts.
  void WriteUninstallEntry() {
    changes_.KeepKey(kUninstallKeyPath);
    std::unique_ptr<os::RegistryKey> key;
    // A key that cannot be opened is passed over, as for the Run key.
    if (os_.registry.CreateKey(kUninstallKeyPath, os::kKeyRead | os::kKeyWrite, key)) return;
    Ansi location = entry_folder_;
    if (location.size() > 3 && location.back() == '\\') location.pop_back();
    uint64_t bytes = 0;
    for (const Ansi& file : installed_) {
      uint64_t size = 0;
      if (!os_.files.FileSize(file, size)) bytes += size;
    }
    auto text = [&](const char* name, const Ansi& value) {
      WriteValue(os_.locale, changes_, *key, kUninstallKeyPath, name, value);
    };
    auto number = [&](const char* name, uint64_t value) {
      const uint32_t dword = static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFF));
      os::RegistryValue data{os::kRegDword, {}};
      for (int shift = 0; shift < 32; shift += 8)
        data.data.push_back(static_cast<uint8_t>(dword >> shift));
      changes_.KeepValue(*key, kUninstallKeyPath, name);
      if (key->WriteValue(name, data))
        throw Error(u"Failed to set data for '" + os_.locale.FromAnsi(name) + u"'");
    };
    text("DisplayName", "Vexora Suite");
    text("DisplayVersion", os_.system.VersionString("ProductVersion"));
    text("Publisher", os_.system.VersionString("CompanyName"));
    text("InstallLocation", location);
    text("UninstallString", "\"" + entry_folder_ + "Uninstall.exe\"");
    text("DisplayIcon", entry_folder_ + entry_program_);
    text("URLInfoAbout", kSuiteWebAddress);
    number("EstimatedSize", (bytes + 1023) / 1024);
    number("NoModify", 1);
    number("NoRepair", 1);
  }

  // Kept for the undo before it is changed; a copy that cannot be set aside stops the run.
  void Keep(const Ansi& path) {
    if (const os::ErrorCode code = changes_.KeepFile(path))
      throw CopyError(path, path + ".vxbak", code);
  }

  Error CopyError(const Ansi& from, const Ansi& to, os::ErrorCode code) const {
    Utf16 text = u"Cannot copy file \"";
    text += os_.locale.FromAnsi(from);
    text += u"\" to \"";
    text += os_.locale.FromAnsi(to);
    text += u"\". ";
    text += os_.locale.FromAnsi(os_.system.ErrorMessage(code));
    return Error(text);
  }

  void Step() { view_.StepProgress(step_); }

  // What the run was asked to do, for the log; the password is not part of it.
  Utf16 ChoicesText() const {
    const os::Locale& locale = os_.locale;
    Utf16 text;
    auto program = [&](const char16_t* name, const Utf16& folder,
                       std::initializer_list<std::pair<bool, const char16_t*>> options) {
      text += name;
      text += u" into \"";
      text += locale.FromAnsi(WithTrailingBackslash(Folder(folder), locale));
      text += u'"';
      const char16_t* separator = u" with ";
      for (const auto& [on, option] : options) {
        if (!on) continue;
        text += separator;
        text += option;
        separator = u", ";
      }
      text += u"; ";
    };
    const SetupChoices& c = choices_;
    if (c.install_server)
      program(u"server", c.server_folder,
              {{c.load_server && !c.system_service, u"start at logon"},
               {c.server_desktop_shortcut, u"desktop shortcut"},
               {c.system_service, u"system service"},
               {c.create_admin, u"administration account"}});
    if (c.install_admin)
      program(u"administration program", c.admin_folder,
              {{c.load_admin, u"start at logon"}, {c.admin_desktop_shortcut, u"desktop shortcut"}});
    if (text.empty()) text = u"no program; ";
    text += u"language ";
    text += AsciiToUtf16(DecimalDigits(c_.languages.CurrentLangId()));
    text += u", payload from \"";
    text += locale.FromAnsi(os_.files.FullPathName(c_.payload ? c_.payload->folder() : "."));
    text += u'"';
    return text;
  }

  // Deletes the installed copy first, so that a copy that cannot be made leaves no old file;
  // but never the payload file itself, where the run installs into the payload's folder.
  void ReplaceFile(const Ansi& folder, const Ansi& name) {
    const Ansi path = PathIn(folder, name);
    if (os_.files.SameFile(PayloadFile(c_, name), path)) return;
    Keep(path);
    os_.files.DeleteFile(path);
    Copy(name, path);
  }

  // Installs the program `name` into `folder` over a copy that may be running; returns the
  // installed program's path.
  Ansi InstallProgram(const Ansi& folder, const char* name, ProgramVariant variant) {
    Ansi path = PathIn(folder, name);
    ReplaceRunningProgram(c_, changes_, path, variant);
    Copy(name, path);
    return path;
  }

  // `name` in a folder of the shell's (a backslash is put between them where needed).
  Ansi InShellFolder(Ansi folder, std::string_view name) const {
    return PathIn(WithTrailingBackslash(std::move(folder), os_.locale), name);
  }

  void Shortcut(Ansi file, const Ansi& target, const Ansi& working_dir,
                TShowCmd show = scShowNormal) {
    TShortcutLink& link = c_.shortcuts;
    Keep(file);
    link.SetShortcutFile(std::move(file));
    link.SetTarget(target);
    link.SetWorkingDir(working_dir);
    link.SetShowCmd(show);
    link.CreateShortcut();
  }

  // The program group's shortcut `link` to the file `name` in `folder`.
  void GroupShortcut(std::string_view link, const Ansi& folder, std::string_view name) {
    Shortcut(PathIn(group_, link), PathIn(folder, name), folder);
  }

  // The payload file `name`, installed into `folder` with its shortcut `link` in the group.
  void InstallWithShortcut(const Ansi& folder, const Ansi& name, std::string_view link) {
    ReplaceFile(folder, name);
    GroupShortcut(link, folder, name);
  }

  void InstallServer() {
    const Ansi s = server_;
    entry_folder_ = s;
    entry_program_ = "Vexora.exe";
    Step();
    const Ansi program = InstallProgram(s, "Vexora.exe", ProgramVariant::Server);
    Step();
    for (const char* batch :
         {"InstallService.bat", "UninstallService.bat", "StartService.bat", "StopService.bat"})
      Copy(batch, s + batch);
    InstallWithShortcut(s, "Uninstall.exe", "Uninstall.lnk");
    InstallWithShortcut(s, "LICENSE.htm", "LICENSE.lnk");
    Step();
    SuiteConfigFiles config(os_, c_.languages, &changes_);
    if (choices_.create_admin) config.WriteAdminAccount(s, choices_.admin_password);
    config.UpdateServerSettings(s, AdminFolderText(), choices_.install_admin);
    Step();
    if (choices_.server_desktop_shortcut)
      Shortcut(InShellFolder(c_.shortcuts.DesktopFolder(), "Vexora.lnk"), program, s);
    if (choices_.system_service)
      RegisterService(s, program);
    else
      RemoveService(s, program);
    Autostart(program);
    Step();
  }

  // The administration folder as the settings record it (ends in a backslash).
  Ansi AdminFolderText() const {
    return WithTrailingBackslash(Folder(choices_.admin_folder), os_.locale);
  }

  // `s`: the server's folder; `program`: the server program in it.
  void RegisterService(const Ansi& s, const Ansi& program) {
    TShortcutLink& link = c_.shortcuts;
    try {
      if (!c_.services) throw Error(kNoServiceManager);
      // The manager keeps the command line it was given until the next restart of Windows,
      // whatever the key says later: it gets the complete one, with the service switch.
      const Ansi command_line = "\"" + program + "\"" + kServiceSwitch;
      changes_.RegisteringService(kServiceName, command_line);
      c_.services->RegisterService(kServiceName, "Vexora", command_line, ssAutomatic);
      changes_.ServiceRegistered(kServiceName);
      std::unique_ptr<os::RegistryKey> key;
      if (!os_.registry.CreateKey(kServiceKeyPath, os::kKeyRead | os::kKeyWrite, key)) {
        Ansi image_path;  // a missing value reads as empty
        const os::ErrorCode read = key->ReadString("ImagePath", image_path);
        if (read && read != os::kErrorFileNotFound)
          throw Error(u"Failed to get data for 'ImagePath'");
        if (!image_path.ends_with(kServiceSwitch)) image_path += kServiceSwitch;
        WriteValue(os_.locale, changes_, *key, kServiceKeyPath, "ImagePath", image_path);
        WriteValue(os_.locale, changes_, *key, kServiceKeyPath, "Description",
                   os_.locale.ToAnsi(c_.languages.GetConstant("SServiceDescription")));
      }
      link.SetIconLocation(program);
      GroupShortcut("Vexora - Start Service.lnk", s, "StartService.bat");
      GroupShortcut("Vexora - Stop Service.lnk", s, "StopService.bat");
    } catch (const Error& e) {
      // Without its journal the run cannot go on.
      if (changes_.JournalFailed()) throw;
      // A service of that name is registered already (an update): nothing to say.
      if (e.message() != kRegistrationRefused)
        Ask(c_, c_.languages.GetConstant("SRegisterServiceError") + e.message(), mtError,
            ButtonSet({mbOK}), mrOk);
    }
    link.SetIconLocation("");
  }

  void RemoveService(const Ansi& s, const Ansi& program) {
    // Removed once the run has succeeded: a service that is gone cannot be brought back.
    if (c_.services) changes_.RemoveServiceOnCommit(kServiceName);
    Shortcut(PathIn(group_, "Vexora.lnk"), program, s);
  }

  // The server starts with Windows either as the service or through the Run key, never both.
  void Autostart(const Ansi& program) {
    std::unique_ptr<os::RegistryKey> key;
    if (os_.registry.CreateKey(kRunKeyPath, os::kKeyAllAccess, key)) return;
    if (!choices_.system_service && choices_.load_server) {
      WriteValue(os_.locale, changes_, *key, kRunKeyPath, "Vexora", "\"" + program + "\"");
    } else {
      changes_.KeepValue(*key, kRunKeyPath, "Vexora");
      key->DeleteValue("Vexora");
    }
  }

  void InstallAdministration() {
    const Ansi a = admin_;
    // The group's "Uninstall.lnk" now points into this folder: so does the entry.
    entry_folder_ = a;
    entry_program_ = "VexoraAdmin.exe";
    Step();
    const Ansi program = InstallProgram(a, "VexoraAdmin.exe", ProgramVariant::Administration);
    Shortcut(PathIn(group_, "Vexora Administration.lnk"), program, a);
    InstallWithShortcut(a, "Uninstall.exe", "Uninstall.lnk");
    const Ansi faq = FaqFile();
    if (os_.files.FileExists(faq)) InstallWithShortcut(a, faq, "Vexora Suite FAQ.lnk");
    const Ansi url = PathIn(group_, "Vexora Suite Online.url");
    Keep(url);
    WriteInternetShortcut(os_, url, kSuiteWebAddress);
    InstallWithShortcut(a, "LICENSE.htm", "LICENSE.lnk");
    Step();
    SuiteConfigFiles(os_, c_.languages, &changes_).UpdateAdminPreferences(a);
    Ansi startup_link = InShellFolder(c_.shortcuts.StartupFolder(), "Vexora Administration.lnk");
    if (choices_.load_admin) {
      c_.shortcuts.SetDescription(AdminDescription());
      Shortcut(std::move(startup_link), program, a, scShowMinimized);
    } else {
      Keep(startup_link);
      os_.files.DeleteFile(startup_link);
    }
    if (choices_.admin_desktop_shortcut) {
      c_.shortcuts.SetDescription(AdminDescription());
      Shortcut(InShellFolder(c_.shortcuts.DesktopFolder(), "Vexora Administration.lnk"), program,
               a);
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
  Transaction changes_;
  int step_ = 10;
  Ansi group_;
  // The folder whose uninstaller the program group names, and its program; the files installed.
  Ansi entry_folder_;
  const char* entry_program_ = "";
  std::vector<Ansi> installed_;
  // The program folders (ending in a backslash), the ways to them as checked, and the folders
  // kept open while the run installs into them.
  Ansi server_, admin_;
  FolderWay server_way_, admin_way_;
  std::vector<std::unique_ptr<os::HeldFolder>> held_;
};

}  // namespace

Ansi PayloadFile(const InstallationContext& context, std::string_view name) {
  return context.payload ? context.payload->folder() + Ansi(name) : Ansi(name);
}

void RunInstallation(const InstallationContext& context, InstallationView& view) {
  Run(context, view).Execute();
}

void ReplaceRunningProgram(const InstallationContext& context, Transaction& changes,
                           const Ansi& path, ProgramVariant variant) {
  os::Os& os = context.os;
  // The payload's own program file, where the run installs into the payload's folder: it is
  // the file to install, not an installed copy in use.
  if (os.files.SameFile(PayloadFile(context, variant == ProgramVariant::Server ? "Vexora.exe"
                                                                               : "VexoraAdmin.exe"),
                        path))
    return;
  // A file that cannot be deleted is taken to be in use by its running program.
  for (int passes = 0; os.files.FileExists(path);) {
    // Set aside for the undo first; a file that cannot even be read is in use as well.
    const os::ErrorCode kept = changes.KeepFile(path);
    if (kept && kept != os::kErrorSharingViolation && kept != os::kErrorAccessDenied) {
      Utf16 text = u"Cannot copy file \"" + os.locale.FromAnsi(path) + u"\" to \"" +
                   os.locale.FromAnsi(path + ".vxbak") + u"\". ";
      text += os.locale.FromAnsi(os.system.ErrorMessage(kept));
      throw Error(text);
    }
    if (!kept && os.files.DeleteFile(path) == os::kErrorSuccess) continue;
    // An unattended run that could not end the program gives up rather than try for ever.
    if (context.unattended.suppress_dialogs && passes++ == kUnattendedPasses)
      throw Error(u"The program \"" + os.locale.FromAnsi(path) +
                  u"\" is in use and could not be ended.");
    const char* message = variant == ProgramVariant::Server ? "SServerRunning" : "SAdminRunning";
    const int answer = Ask(context, context.languages.GetConstant(message), mtWarning,
                           ButtonSet({mbYes, mbAbort, mbRetry}), mrYes);
    if (answer == mrAbort) throw Cancelled{};
    if (answer != mrYes) continue;
    if (variant == ProgramVariant::Server && context.services) {
      // A service that may be running is started again when the run ends; only one known to
      // be stopped is not.
      os::ServiceStatus status;
      bool stopped = false;
      try {
        stopped = context.services->GetServiceStatus(kServiceName, status) &&
                  status.current_state == os::kServiceStopped;
      } catch (const Error&) {
        // Not to be read: taken as running.
      }
      if (!stopped) changes.StoppingService(kServiceName);
      try {
        context.services->StopService(kServiceName);
      } catch (const Error&) {
        // No such service, or it cannot be reached: the program may still run on its own.
      }
    }
    if (std::unique_ptr<os::RunningProcess> process = os.processes.FindByProgramFile(path)) {
      changes.EndingProgram(path);
      process->RemoveTrayIcons();
      // Waiting without limit is right only for a process that is ending; one whose end was
      // refused is given a short while, and the next pass decides.
      const bool ending = process->Terminate(0);
      process->WaitForEnd(context.app, ending ? os::RunningProcess::kNoLimit : 2000);
    }
  }
}

}  // namespace vx::install
