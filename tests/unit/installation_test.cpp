#include "install/installation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "base/error.h"
#include "install/config_files.h"
#include "install/folder_rights.h"
#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"
#include "unit/installation_machine.h"
#include "unit/machine_snapshot.h"
#include "unit/translation_data.h"
#include "unit/wizard_machine.h"
#include "winsys/shortcut_link.h"
#include "winsys/svc_manager.h"
#include "wizard/main_form.h"

namespace vx::install {
namespace {

using test::kGroup;
constexpr char kDesktop[] = "C:\\Users\\user\\Desktop\\";
constexpr char kStartup[] = "C:\\Users\\user\\Start Menu\\Programs\\Startup\\";
using test::kAdmin;
using test::kServer;
constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\VexoraSvc";
using test::kPayload;

Ansi operator""_a(const char* s, size_t n) {
  return Ansi(s, n);
}

// The form as the run sees it, recording what the progress display is told.
class RecordingView : public InstallationView {
 public:
  SetupChoices Choices() const override { return choices; }
  void BeginProgress() override { events.push_back("begin"); }
  void StepProgress(int amount) override { events.push_back("step " + std::to_string(amount)); }
  void CompleteProgress(const Utf16& status) override {
    events.push_back("complete " + Utf16ToUtf8(status));
  }
  SetupChoices choices;
  std::vector<std::string> events;
};

SetupChoices Server() {
  SetupChoices c;
  c.install_server = true;
  c.server_folder = u"C:\\Apps\\Vexora";
  c.load_server = true;
  c.server_desktop_shortcut = true;
  return c;
}

SetupChoices Admin() {
  SetupChoices c;
  c.install_admin = true;
  c.admin_folder = u"C:\\Apps\\Admin";
  c.load_admin = true;
  c.admin_desktop_shortcut = true;
  return c;
}

SetupChoices Both() {
  SetupChoices c = Admin();
  const SetupChoices s = Server();
  c.install_server = true;
  c.server_folder = s.server_folder;
  c.load_server = true;
  c.server_desktop_shortcut = true;
  c.create_admin = true;
  c.admin_password = u"pw";
  return c;
}

std::vector<std::string> Steps(int size, int count) {
  std::vector<std::string> events{"begin"};
  for (int i = 0; i < count; ++i) events.push_back("step " + std::to_string(size));
  events.push_back("complete Vexora Suite has been installed");
  return events;
}

// A shortcut's properties in one line: target | working dir | icon,index | description |
// show command | hot key | arguments.
std::string Describe(const os::ShellLinkData& l) {
  return l.path + " | " + l.working_directory + " | " + l.icon_location + "," +
         std::to_string(l.icon_index) + " | " + l.description + " | " +
         std::to_string(l.show_command) + " | " + std::to_string(l.hot_key) + " | " + l.arguments;
}

class InstallationRun : public testing::Test {
 protected:
  void Install(const SetupChoices& choices) {
    view_.choices = choices;
    view_.events.clear();
    RunInstallation(Context(), view_);
  }
  InstallationContext Context() { return machine_.Context(); }

  // Every shortcut on the machine, described.
  std::map<Ansi, std::string> Shortcuts() const {
    std::map<Ansi, std::string> out;
    for (const Ansi& path : fake_.files.List())
      if (path.size() > 4 && path.substr(path.size() - 4) == ".lnk")
        out[path] = Describe(*fake_.links.Read(path));
    return out;
  }
  std::string Text(const Ansi& path) const { return fake_.files.Text(path).value_or("(none)"); }
  std::optional<Ansi> RunValue() const { return fake_.registry.Value(kRunKey, "Vexora"); }
  // The dialogs shown so far: message and buttons.
  std::vector<std::string> Dialogs() const {
    std::vector<std::string> out;
    for (const auto& d : app_.dialogs) {
      std::string line = Utf16ToUtf8(d.plan.message) + " [";
      for (const DialogButton& b : d.plan.buttons) line += b.name + " ";
      out.push_back(line + "]");
    }
    return out;
  }

  test::InstallationMachine machine_;
  os::FakeOs& fake_ = machine_.fake;
  lang::TLanguageCatalogue& languages_ = machine_.languages;
  test::HeadlessApp& app_ = machine_.app;
  ui::Form& owner_ = machine_.owner;
  TShortcutLink*& link_ = machine_.link;
  std::unique_ptr<TbtSvcMan>& services_ = machine_.services;
  RecordingView view_;
};

TEST_F(InstallationRun, ShortcutsAndProgressFollowTheChoices) {
  const std::string none = " | ,0 |  | 9 | 0 | ";
  const std::string s = " | C:\\Apps\\Vexora\\" + none;
  const std::string a = " | C:\\Apps\\Admin\\" + none;
  const std::string admin_startup =
      " | C:\\Apps\\Admin\\ | ,0 | Administration program for Vexora | 7 | 0 | ";
  const std::string admin_desktop =
      " | C:\\Apps\\Admin\\ | ,0 | Administration program for Vexora | 9 | 0 | ";
  const std::map<Ansi, std::string> server_links = {
      {kGroup + "Uninstall.lnk"_a, kServer + "Uninstall.exe"_a + s},
      {kGroup + "LICENSE.lnk"_a, kServer + "LICENSE.htm"_a + s},
      {kGroup + "Vexora.lnk"_a, kServer + "Vexora.exe"_a + s},
      {kDesktop + "Vexora.lnk"_a, kServer + "Vexora.exe"_a + s},
  };
  const std::map<Ansi, std::string> admin_links = {
      {kGroup + "Uninstall.lnk"_a, kAdmin + "Uninstall.exe"_a + a},
      {kGroup + "LICENSE.lnk"_a, kAdmin + "LICENSE.htm"_a + a},
      {kGroup + "Vexora Administration.lnk"_a, kAdmin + "VexoraAdmin.exe"_a + a},
      {kGroup + "Vexora Suite FAQ.lnk"_a, kAdmin + "Vexora Suite FAQ (1033).htm"_a + a},
      {kStartup + "Vexora Administration.lnk"_a, kAdmin + "VexoraAdmin.exe"_a + admin_startup},
      {kDesktop + "Vexora Administration.lnk"_a, kAdmin + "VexoraAdmin.exe"_a + admin_desktop},
  };
  std::map<Ansi, std::string> both_links = admin_links;
  both_links.insert(server_links.begin(), server_links.end());  // the group's two stay A's

  const struct {
    const char* what;
    SetupChoices choices;
    std::vector<std::string> progress;
    std::map<Ansi, std::string> links;
  } cases[] = {
      {"neither", {}, Steps(10, 0), {}},
      {"server only", Server(), Steps(20, 5), server_links},
      {"administration only", Admin(), Steps(20, 3), admin_links},
      {"both", Both(), Steps(10, 8), both_links},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    os::FakeOs& f = fake_;
    // A fresh machine for each case, with the payload.
    for (const Ansi& path : f.files.List())
      if (path.rfind("C:\\Apps", 0) == 0 || path.rfind("C:\\Users", 0) == 0)
        f.files.DeleteFile(path);
    for (const char* folder : {kDesktop, kStartup}) f.files.AddDirectory(folder);
    // The writer keeps its properties between shortcuts: a new one, as a new process has.
    link_ = &owner_.Make<TShortcutLink>("ShortcutLink", &owner_, fake_.os);
    Install(c.choices);
    EXPECT_TRUE(f.files.DirectoryExists(kGroup));
    EXPECT_EQ(view_.events, c.progress);
    EXPECT_EQ(Shortcuts(), c.links);
    EXPECT_EQ(f.files.FileExists(kGroup + "Vexora Suite Online.url"_a), c.choices.install_admin);
    EXPECT_TRUE(app_.dialogs.empty());
  }
}

TEST_F(InstallationRun, WritesThePayloadAndTheConfigurationFiles) {
  fake_.registry.SetValue(kRunKey, "Other", "kept");
  Install(Both());
  for (const char* name : {"Vexora.exe", "InstallService.bat", "UninstallService.bat",
                           "StartService.bat", "StopService.bat", "Uninstall.exe", "LICENSE.htm"})
    EXPECT_EQ(Text(kServer + Ansi(name)), "payload "_a + name) << name;
  for (const char* name :
       {"VexoraAdmin.exe", "Uninstall.exe", "LICENSE.htm", "Vexora Suite FAQ (1033).htm"})
    EXPECT_EQ(Text(kAdmin + Ansi(name)), "payload "_a + name) << name;
  EXPECT_FALSE(fake_.files.FileExists(kServer + "VexoraAdmin.exe"_a));
  EXPECT_TRUE(fake_.files.DirectoryExists(kServer + "accounts"_a));

  EXPECT_EQ(Text(kServer + "accounts\\Admin.uac"_a),
            "Username=Admin\r\nPassword=pw\r\nRealname=I'm not psychic you know...\r\n"
            "[Admin]\r\n");
  EXPECT_EQ(Text(kServer + "Settings.ini"_a),
            "[INI-Version]\r\n1\r\n[Vexora Administration Location]\r\n"
            "\"C:\\Apps\\Admin\\VexoraAdmin.exe\"\r\n[Vexora GUI Language]\r\n1033\r\n");
  EXPECT_EQ(Text(kAdmin + "Preferences.ini"_a), "[Language]\r\n1033\r\n");
  EXPECT_EQ(Text(kGroup + "Vexora Suite Online.url"_a),
            "[InternetShortcut]\r\nURL=" + Ansi(kSuiteWebAddress) + "\r\n");
  EXPECT_EQ(RunValue(), "\"C:\\Apps\\Vexora\\Vexora.exe\"");
  EXPECT_EQ(fake_.registry.Value(kRunKey, "Other"), "kept");
  // No temporary file is left beside the configuration files.
  for (const Ansi& path : fake_.files.List()) EXPECT_FALSE(path.ends_with(".tmp")) << path;
}

TEST_F(InstallationRun, ServerAndAdministrationInOneFolder) {
  SetupChoices c = Both();
  c.admin_folder = c.server_folder;
  Install(c);
  EXPECT_EQ(Text(kServer + "Vexora.exe"_a), "payload Vexora.exe");
  EXPECT_EQ(Text(kServer + "VexoraAdmin.exe"_a), "payload VexoraAdmin.exe");
  EXPECT_EQ(Text(kServer + "Preferences.ini"_a), "[Language]\r\n1033\r\n");
  EXPECT_EQ(fake_.links.Read(kGroup + "Uninstall.lnk"_a)->path, kServer + "Uninstall.exe"_a);
}

TEST_F(InstallationRun, FaqInTheCurrentLanguageElseEnglish) {
  languages_.RegisterLanguageResource(fake_.resources, u"LNG_GERMAN_GERMANY", 1031);
  const struct {
    uint16_t langid;
    std::vector<const char*> present;
    const char* chosen;  // null: no FAQ
  } cases[] = {
      {1031, {"1031", "1033"}, "Vexora Suite FAQ (1031).htm"},
      {1031, {"1033"}, "Vexora Suite FAQ (1033).htm"},
      {1031, {}, nullptr},
      {1033, {"1031"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen ? c.chosen : "none");
    for (const char* id : {"1031", "1033"}) {
      fake_.files.DeleteFile("C:\\Setup\\Vexora Suite FAQ ("_a + id + ").htm");
      fake_.files.DeleteFile(kAdmin + "Vexora Suite FAQ ("_a + id + ").htm");
    }
    fake_.files.DeleteFile(kGroup + "Vexora Suite FAQ.lnk"_a);
    for (const char* id : c.present)
      fake_.files.AddFile("C:\\Setup\\Vexora Suite FAQ ("_a + id + ").htm", "faq");
    languages_.SetCurrentLangId(c.langid);
    Install(Admin());
    std::optional<os::ShellLinkData> faq = fake_.links.Read(kGroup + "Vexora Suite FAQ.lnk"_a);
    if (c.chosen) {
      ASSERT_TRUE(faq);
      EXPECT_EQ(faq->path, kAdmin + Ansi(c.chosen));
      EXPECT_TRUE(fake_.files.FileExists(kAdmin + Ansi(c.chosen)));
    } else {
      EXPECT_FALSE(faq);
    }
  }
  // The configuration files record the current language.
  languages_.SetCurrentLangId(1031);
  Install(Both());
  EXPECT_EQ(Text(kAdmin + "Preferences.ini"_a), "[Language]\r\n1031\r\n");
  EXPECT_EQ(Text(kServer + "accounts\\Admin.uac"_a).find("Realname=I'm not psychic"),
            std::string::npos);
}

// A payload file that is missing, or a copy that fails, ends the run with an error, and the
// machine is as it was before the run: checked over an earlier installation of both programs,
// with the server running as the service.
TEST_F(InstallationRun, AFailureLeavesTheEarlierInstallationAsItWas) {
  SetupChoices c = Both();
  c.system_service = true;
  c.load_admin = true;
  Install(c);
  fake_.files.AddFile(kServer + "Settings.ini"_a, "mine=1\r\n");
  fake_.files.SetAttributes(kServer + "LICENSE.htm"_a, 0x21);
  // A server folder that ordinary users may change: the run gives it safe rights, the undo
  // gives it back its own.
  fake_.files.SetSecurity("C:\\Apps\\Vexora", "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)");
  fake_.services.Find("VexoraSvc")->status.current_state = os::kServiceRunning;
  const test::MachineSnapshot before = test::Snapshot(fake_);

  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error;
  } cases[] = {
      {"a payload file missing", [&] { fake_.files.DeleteFile("C:\\Setup\\StopService.bat"); },
       "Cannot open file \"C:\\Setup\\StopService.bat\". The system cannot find the file "
       "specified."},
      {"the server's copy fails",
       [&] { fake_.faults.FailCall("CopyFile", os::kErrorDiskFull, 2, "Vexora\\Vexora.exe"); },
       "Cannot copy file \"C:\\Setup\\Vexora.exe\" to \"C:\\Apps\\Vexora\\Vexora.exe\". There "
       "is not enough space on the disk."},
      {"the last shortcut cannot be saved",
       [&] { fake_.faults.FailCall("IPersistFile::Save", os::kErrorAccessDenied, 1, "Desktop"); },
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    machine_.fake.faults.Clear();
    k.arrange();
    try {
      Install(c);
      ADD_FAILURE() << "the run completed";
    } catch (const Error& e) {
      if (!k.error.empty()) {
        EXPECT_EQ(Utf16ToUtf8(e.message()), k.error);
      }
    }
    fake_.files.AddFile("C:\\Setup\\StopService.bat", "payload StopService.bat");
    EXPECT_EQ(test::Difference(before, test::Snapshot(fake_)), "");
  }
}

TEST_F(InstallationRun, UpdateKeepsWhatThePrograms) {
  fake_.files.AddFile(kServer + "Settings.ini"_a,
                      "foo=1\n[vexora gui language]\n1031\n[Vexora Administration Location]\n"
                      "\"D:\\Old\\VexoraAdmin.exe\"\n\xE9t\xE9\n");
  fake_.files.AddFile(kServer + "accounts\\Admin.uac"_a, "kept account\r\n");
  fake_.files.AddFile(kAdmin + "Preferences.ini"_a, "x\r\n[Language]");
  SetupChoices c = Both();
  c.create_admin = false;
  Install(c);
  EXPECT_EQ(Text(kServer + "Settings.ini"_a),
            "foo=1\r\n[vexora gui language]\r\n1033\r\n[Vexora Administration Location]\r\n"
            "\"D:\\Old\\VexoraAdmin.exe\"\r\n\xE9t\xE9\r\n[INI-Version]\r\n1\r\n");
  EXPECT_EQ(Text(kServer + "accounts\\Admin.uac"_a), "kept account\r\n");
  // A header as the last line gets its value.
  EXPECT_EQ(Text(kAdmin + "Preferences.ini"_a), "x\r\n[Language]\r\n1033\r\n");
}

TEST_F(InstallationRun, ServiceTakesThePlaceOfTheRunEntry) {
  fake_.registry.SetValue(kRunKey, "Vexora", "old");
  SetupChoices c = Both();
  c.system_service = true;
  Install(c);
  os::FakeService* service = fake_.services.Find("VexoraSvc");
  ASSERT_TRUE(service);
  EXPECT_EQ(service->display_name, "Vexora");
  // The manager has the service switch from the start: it reads the key only when Windows
  // starts.
  EXPECT_EQ(service->image_path, "\"C:\\Apps\\Vexora\\Vexora.exe\" /service");
  EXPECT_EQ(service->start_type, os::kServiceAutoStart);
  EXPECT_EQ(fake_.registry.Value(kServiceKey, "ImagePath"),
            "\"C:\\Apps\\Vexora\\Vexora.exe\" /service");
  EXPECT_EQ(fake_.registry.Value(kServiceKey, "Description"),
            "A fast, powerful, and free FTP Server with remote administration.");
  EXPECT_EQ(RunValue(), std::nullopt);
  const std::string icon = " | C:\\Apps\\Vexora\\ | C:\\Apps\\Vexora\\Vexora.exe,0 |  | 9 | 0 | ";
  std::map<Ansi, std::string> links = Shortcuts();
  EXPECT_EQ(links[kGroup + "Vexora - Start Service.lnk"_a], kServer + "StartService.bat"_a + icon);
  EXPECT_EQ(links[kGroup + "Vexora - Stop Service.lnk"_a], kServer + "StopService.bat"_a + icon);
  EXPECT_EQ(links.count(kGroup + "Vexora.lnk"_a), 0u);
  // The icon is the service shortcuts' alone.
  EXPECT_EQ(fake_.links.Read(kGroup + "LICENSE.lnk"_a)->icon_location, "");
  EXPECT_EQ(links.count(kDesktop + "Vexora.lnk"_a), 1u);

  // Again, with the service registered: nothing said, nothing rewritten.
  fake_.files.DeleteFile(kGroup + "Vexora - Start Service.lnk"_a);
  Install(c);
  EXPECT_TRUE(app_.dialogs.empty());
  EXPECT_EQ(fake_.registry.Value(kServiceKey, "ImagePath"),
            "\"C:\\Apps\\Vexora\\Vexora.exe\" /service");
  EXPECT_FALSE(fake_.files.FileExists(kGroup + "Vexora - Start Service.lnk"_a));

  // Without the service: removed, the group's program shortcut and the Run entry back.
  c.system_service = false;
  Install(c);
  EXPECT_EQ(fake_.services.Find("VexoraSvc"), nullptr);
  EXPECT_TRUE(fake_.files.FileExists(kGroup + "Vexora.lnk"_a));
  EXPECT_TRUE(fake_.files.FileExists(kGroup + "Vexora - Stop Service.lnk"_a));
  EXPECT_EQ(RunValue(), "\"C:\\Apps\\Vexora\\Vexora.exe\"");
  c.load_server = false;
  Install(c);
  EXPECT_EQ(RunValue(), std::nullopt);
}

TEST_F(InstallationRun, ServiceFailuresOtherThanARefusalAreShown) {
  SetupChoices c = Server();
  c.system_service = true;
  c.install_admin = true;
  c.admin_folder = u"C:\\Apps\\Admin";

  // The registry refuses after the registration: said, and the service stays registered.
  fake_.faults.FailCall("RegSetValue", os::kErrorAccessDenied, 1, "ImagePath");
  Install(c);
  EXPECT_EQ(Dialogs(), std::vector<std::string>{
                           "Could not register as a service:Failed to set data for 'ImagePath' "
                           "[OK ]"});
  EXPECT_EQ(app_.dialogs[0].plan.icon, DialogIcon::Error);
  EXPECT_TRUE(fake_.services.Find("VexoraSvc"));
  EXPECT_FALSE(fake_.files.FileExists(kGroup + "Vexora - Start Service.lnk"_a));
  EXPECT_EQ(view_.events.back(), "complete Vexora Suite has been installed");

  // No service manager at all: said in our words; unticked, nothing is called.
  app_.dialogs.clear();
  services_.reset();
  fake_.services.Find("VexoraSvc");
  Install(c);
  ASSERT_EQ(app_.dialogs.size(), 1u);
  EXPECT_EQ(Utf16ToUtf8(app_.dialogs[0].plan.message),
            "Could not register as a service:The service control manager of this computer is "
            "not available.");
  c.system_service = false;
  Install(c);
  EXPECT_EQ(app_.dialogs.size(), 1u);
  EXPECT_TRUE(fake_.services.Find("VexoraSvc"));
  EXPECT_TRUE(fake_.files.FileExists(kGroup + "Vexora.lnk"_a));
}

TEST_F(InstallationRun, ATrailByteIsNoBackslash) {
  // Code page 932: 0xE0 0x5C is one double-byte character, so the folder needs its backslash.
  fake_.locale.ansi_code_page = 932;
  SetupChoices c = Server();
  c.server_folder = u"C:\\Apps\\\u00E0\\";
  Install(c);
  EXPECT_EQ(RunValue(), "\"C:\\Apps\\\xE0\\\\Vexora.exe\"");
}

TEST_F(InstallationRun, AnUnreadableImagePathIsShownNotOverwritten) {
  SetupChoices c = Server();
  c.system_service = true;
  fake_.faults.FailCall("RegQueryValue", os::kErrorInvalidParameter);
  Install(c);
  EXPECT_EQ(Dialogs(), std::vector<std::string>{"Could not register as a service:Failed to get "
                                                "data for 'ImagePath' [OK ]"});
  // As registered, and not written over with the switch alone.
  EXPECT_EQ(fake_.registry.Value(kServiceKey, "ImagePath"),
            "\"C:\\Apps\\Vexora\\Vexora.exe\" /service");
}

TEST_F(InstallationRun, FileErrorsNameTheFileAndTheCause) {
  fake_.files.AddFile("C:\\100%s\\Settings.ini", "x");
  fake_.faults.FailCall("ReadFile", os::kErrorAccessDenied);
  try {
    SuiteConfigFiles(fake_.os, languages_).UpdateServerSettings("C:\\100%s\\", kAdmin, true);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(Utf16ToUtf8(e.message()),
              "Cannot open file \"C:\\100%s\\Settings.ini\". Access is denied.");
  }
  EXPECT_EQ(Text("C:\\100%s\\Settings.ini"), "x");
}

TEST_F(InstallationRun, AnEmptyFolderStopsTheRun) {
  SetupChoices c = Server();
  c.server_folder.clear();
  EXPECT_THROW(
      try { Install(c); } catch (const Error& e) {
        EXPECT_EQ(e.message(), u"Unable to create directory");
        throw;
      },
      Error);
  // The program group made before is taken back with the rest.
  EXPECT_FALSE(fake_.files.DirectoryExists(kGroup));
}

// The suite's entry in Apps & Features names the uninstaller the program group's shortcut
// starts; a run that installs nothing leaves it alone.
TEST_F(InstallationRun, TheAppsAndFeaturesEntryNamesTheGroupsUninstaller) {
  const Ansi key = kUninstallKeyPath;
  auto value = [&](const char* name) { return fake_.registry.Value(key, name).value_or("(none)"); };
  Install(SetupChoices{});
  EXPECT_FALSE(fake_.registry.KeyExists(key));

  Install(Server());
  EXPECT_EQ(value("UninstallString"), "\"" + Ansi(kServer) + "Uninstall.exe\"");
  EXPECT_EQ(value("DisplayIcon"), Ansi(kServer) + "Vexora.exe");
  EXPECT_EQ(value("InstallLocation"), "C:\\Apps\\Vexora");

  Install(Both());
  EXPECT_EQ(value("DisplayName"), "Vexora Suite");
  EXPECT_EQ(value("DisplayVersion"), "1.0.0.0");
  EXPECT_EQ(value("Publisher"), "Vexora");
  EXPECT_EQ(value("UninstallString"), "\"" + Ansi(kAdmin) + "Uninstall.exe\"");
  EXPECT_EQ(fake_.links.Read(kGroup + "Uninstall.lnk"_a)->path, Ansi(kAdmin) + "Uninstall.exe");
  EXPECT_EQ(value("DisplayIcon"), Ansi(kAdmin) + "VexoraAdmin.exe");
  EXPECT_EQ(value("URLInfoAbout"), kSuiteWebAddress);
  for (const char* name : {"NoModify", "NoRepair"})
    EXPECT_EQ(fake_.registry.RawValue(key, name), (os::RegistryValue{os::kRegDword, {1, 0, 0, 0}}))
        << name;
  // The installed files' bytes, in KiB rounded up.
  uint64_t bytes = 0;
  for (const Ansi& path : fake_.files.List())
    if (!path.ends_with("\\") && (path.starts_with(kServer) || path.starts_with(kAdmin)) &&
        !path.ends_with(".ini") && !path.ends_with(".uac"))
      bytes += fake_.files.Contents(path)->size();
  EXPECT_EQ(fake_.registry.RawValue(key, "EstimatedSize")->data,
            (std::vector<uint8_t>{static_cast<uint8_t>((bytes + 1023) / 1024), 0, 0, 0}));
}

// A program of the suite that is in use when the run wants to replace it.
class RunningProgram : public InstallationRun {
 protected:
  RunningProgram() {
    // As an earlier installation made it.
    fake_.files.AddDirectory("C:\\Apps");
    fake_.files.SetSecurity("C:\\Apps", kProgramFolderRights);
    fake_.files.AddFile(kServer + "Vexora.exe"_a, "old server");
    fake_.files.AddFile(kAdmin + "VexoraAdmin.exe"_a, "old admin");
  }
  const std::string server_warning_ =
      "Vexora seems to be running, please close it to continue installation. [Yes Abort Retry ]";
};

TEST_F(RunningProgram, NotInUseIsReplacedWithoutAQuestion) {
  Install(Both());
  EXPECT_TRUE(app_.dialogs.empty());
  EXPECT_EQ(Text(kServer + "Vexora.exe"_a), "payload Vexora.exe");
}

TEST_F(RunningProgram, AbortEndsTheProcessAsCancelled) {
  fake_.processes.Start(kServer + "Vexora.exe"_a);
  app_.dialog_answers = {mrAbort};
  try {
    Install(Both());
    FAIL() << "the run went on";
  } catch (const os::ProcessExit& e) {
    EXPECT_EQ(e.exit_code, kExitUserCancelled);
  }
  EXPECT_EQ(Dialogs(), std::vector<std::string>{server_warning_});
  EXPECT_EQ(app_.dialogs[0].plan.icon, DialogIcon::Warning);
  EXPECT_EQ(Text(kServer + "Vexora.exe"_a), "old server");
  EXPECT_FALSE(fake_.files.FileExists(kServer + "Settings.ini"_a));
  EXPECT_FALSE(fake_.files.FileExists(kAdmin + "Preferences.ini"_a));
}

TEST_F(RunningProgram, RetryAsksAgainUntilTheFileIsFree) {
  const uint32_t id = fake_.processes.Start(kServer + "Vexora.exe"_a);
  app_.dialog_answers = {mrRetry, mrRetry};
  int shown = 0;
  app_.on_dialog = [&](const MessageDialogPlan&) {
    if (++shown == 2) fake_.processes.End(id, 0);  // the user closed the server meanwhile
  };
  Install(Server());
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(Text(kServer + "Vexora.exe"_a), "payload Vexora.exe");
}

TEST_F(RunningProgram, YesEndsTheProgramAndItsTrayIcons) {
  const uint32_t id = fake_.processes.Start("c:\\apps\\ADMIN\\VexoraAdmin.exe", {1, 7});
  app_.dialog_answers = {mrYes};
  Install(Admin());
  EXPECT_EQ(Dialogs(), std::vector<std::string>{
                           "Vexora Administration seems to be running, please close it to "
                           "continue installation. [Yes Abort Retry ]"});
  EXPECT_FALSE(fake_.processes.process(id).running);
  EXPECT_TRUE(fake_.processes.process(id).tray_icons.empty());
  EXPECT_EQ(Text(kAdmin + "VexoraAdmin.exe"_a), "payload VexoraAdmin.exe");
}

TEST_F(RunningProgram, YesStopsTheServiceFirst) {
  os::FakeService& service = fake_.services.Install(
      "VexoraSvc", "Vexora", "\"C:\\Apps\\Vexora\\Vexora.exe\"", os::kServiceRunning);
  const uint32_t id = fake_.processes.Start(kServer + "Vexora.exe"_a);
  app_.dialog_answers = {mrYes};
  SetupChoices c = Server();
  c.system_service = true;  // kept registered, so that it can be looked at afterwards
  Install(c);
  EXPECT_EQ(&service, fake_.services.Find("VexoraSvc"));
  EXPECT_EQ(service.controls, std::vector<uint32_t>{os::kServiceControlStop});
  EXPECT_FALSE(fake_.processes.process(id).running);
  EXPECT_EQ(Text(kServer + "Vexora.exe"_a), "payload Vexora.exe");
  // Stopped for the update, the server runs again once it is done.
  EXPECT_EQ(service.starts.size(), 1u);
  EXPECT_EQ(service.status.current_state, os::kServiceRunning);
}

// Abort at the administration program's question, after the server's block: everything the run
// did is undone, the service it stopped runs again, and the process ends as cancelled.
TEST_F(RunningProgram, AbortUndoesEverythingAndTheServiceRunsAgain) {
  SetupChoices c = Both();
  c.system_service = true;
  Install(c);
  fake_.files.AddFile(kServer + "Vexora.exe"_a, "old server");
  fake_.files.AddFile(kAdmin + "VexoraAdmin.exe"_a, "old admin");
  os::FakeService& service = *fake_.services.Find("VexoraSvc");
  service.status.current_state = os::kServiceRunning;
  fake_.processes.Start(kServer + "Vexora.exe"_a);
  fake_.processes.Start(kAdmin + "VexoraAdmin.exe"_a);
  const test::MachineSnapshot before = test::Snapshot(fake_);
  app_.dialogs.clear();
  app_.dialog_answers = {mrYes, mrAbort};
  try {
    Install(c);
    FAIL() << "the run went on";
  } catch (const os::ProcessExit& e) {
    EXPECT_EQ(e.exit_code, kExitUserCancelled);
  }
  EXPECT_EQ(app_.dialogs.size(), 2u);
  EXPECT_EQ(test::Difference(before, test::Snapshot(fake_)), "");
  EXPECT_EQ(service.status.current_state, os::kServiceRunning);
}

TEST_F(RunningProgram, RefusedTerminationBringsTheQuestionBack) {
  const uint32_t id = fake_.processes.Start(kServer + "Vexora.exe"_a);
  fake_.processes.process(id).refuse_termination = true;
  app_.dialog_answers = {mrYes, mrAbort};
  EXPECT_THROW(Install(Server()), os::ProcessExit);
  EXPECT_EQ(app_.dialogs.size(), 2u);
}

TEST_F(InstallationRun, AFullDiskLeavesTheSettingsAsTheyWere) {
  const Ansi settings = "[INI-Version]\r\n1\r\n[Vexora GUI Language]\r\n1031\r\nmore=1\r\n";
  fake_.files.AddFile(kServer + "Settings.ini"_a, settings);
  fake_.files.free_space = 12;  // room for part of the new file only
  try {
    SuiteConfigFiles(fake_.os, languages_).UpdateServerSettings(kServer, kAdmin, true);
    FAIL() << "the write went through";
  } catch (const Error& e) {
    EXPECT_EQ(Utf16ToUtf8(e.message()),
              "Cannot create file \"C:\\Apps\\Vexora\\Settings.ini\". There is not enough "
              "space on the disk.");
  }
  EXPECT_EQ(Text(kServer + "Settings.ini"_a), settings);
  for (const Ansi& path : fake_.files.List()) EXPECT_FALSE(path.ends_with(".tmp")) << path;
}

// Installing into the folder the payload comes from, however that folder is named: nothing of
// the payload is deleted or copied onto itself, and the payload's program that runs is not
// taken for an installed copy in use.
TEST_F(InstallationRun, InstallingIntoThePayloadFolderKeepsThePayload) {
  fake_.files.AddAlias("D:\\", "C:\\Setup");         // a drive letter for the folder
  fake_.files.AddAlias("C:\\SETUP~1", "C:\\Setup");  // its short name
  fake_.processes.Start("C:\\Setup\\Vexora.exe");
  for (const char16_t* folder :
       {u".", u"C:\\Setup", u"c:\\SETUP\\", u"C:\\Setup.", u"D:\\", u"C:\\SETUP~1"}) {
    SCOPED_TRACE(Utf16ToUtf8(folder));
    fake_.files.DeleteFile("C:\\Setup\\Settings.ini");
    SetupChoices c = Both();
    c.server_folder = c.admin_folder = folder;
    Install(c);
    EXPECT_TRUE(app_.dialogs.empty());
    for (const char* name : kPayload)
      EXPECT_EQ(Text("C:\\Setup\\"_a + name), "payload "_a + name) << name;
    EXPECT_EQ(Text("C:\\Setup\\Preferences.ini"), "[Language]\r\n1033\r\n");
    EXPECT_NE(Text("C:\\Setup\\Settings.ini").find("[Vexora GUI Language]"), std::string::npos);
    EXPECT_EQ(Text("C:\\Setup\\accounts\\Admin.uac").substr(0, 15), "Username=Admin\r");
    const std::optional<os::ShellLinkData> admin =
        fake_.links.Read(kGroup + "Vexora Administration.lnk"_a);
    ASSERT_TRUE(admin);
    EXPECT_EQ(fake_.files.Text(admin->path), "payload VexoraAdmin.exe");
    // Recorded as a full path, wherever the programs are started from.
    EXPECT_EQ(admin->working_directory.substr(1, 2), ":\\") << admin->working_directory;
    EXPECT_EQ(RunValue().value_or("").substr(2, 2), ":\\");
  }
  // A copy of the payload elsewhere is no payload: an installed copy there is replaced.
  fake_.files.AddFile(kServer + "Vexora.exe"_a, "payload Vexora.exe");
  fake_.files.AddFile(kServer + "LICENSE.htm"_a, "old licence");
  Install(Server());
  EXPECT_EQ(Text(kServer + "LICENSE.htm"_a), "payload LICENSE.htm");
}

// The configuration files are replaced, never rewritten in place, and keep what an
// administrator set on them; the account file is a new one with its folder's rights.
TEST_F(InstallationRun, ReplacedConfigurationFilesKeepTheirRightsAndAttributes) {
  const Ansi account = kServer + "accounts\\Admin.uac"_a;
  const Ansi settings = kServer + "Settings.ini"_a;
  const Ansi narrowed = "O:BAG:SYD:P(A;;FA;;;BA)(A;;FA;;;SY)";
  fake_.files.AddFile(account, "old account\r\n");
  fake_.files.SetSecurity(account, narrowed);
  fake_.files.SetAttributes(account, 0x2 | 0x4);  // hidden, system
  fake_.files.AddFile(settings, "mine\r\n");
  fake_.files.SetAttributes(settings, 0x2);
  Install(Both());
  EXPECT_EQ(Text(account).find("Username=Admin\r\nPassword=pw\r\n"), 0u);
  EXPECT_EQ(fake_.files.Security(account), "");
  EXPECT_EQ(fake_.files.Attributes(account), 0u);
  EXPECT_EQ(Text(settings).substr(0, 6), "mine\r\n");
  EXPECT_EQ(fake_.files.Attributes(settings), 0x2u);
}

// What another program or an earlier run left in the way of the temporary file: a leftover of
// the name earlier versions used, a leftover temporary file, one that is still held open.
TEST_F(InstallationRun, LeftoversDoNotStopAnUpdate) {
  fake_.files.AddDirectory(kServer + "Settings.ini.new"_a);
  fake_.files.AddFile(kServer + "vx1.tmp"_a, "left");
  fake_.files.AddFile(kServer + "vx2.tmp"_a, "held");
  fake_.files.Hold(kServer + "vx2.tmp"_a, os::kErrorSharingViolation);
  Install(Server());
  EXPECT_NE(Text(kServer + "Settings.ini"_a).find("[Vexora GUI Language]\r\n1033"),
            std::string::npos);
  EXPECT_EQ(Text(kServer + "vx1.tmp"_a), "left");
  EXPECT_EQ(Text(kServer + "vx2.tmp"_a), "held");
  EXPECT_TRUE(fake_.files.DirectoryExists(kServer + "Settings.ini.new"_a));
}

// A settings file that another program keeps open: written in place where the program shares
// writing (a viewer, a backup program); an error, with the file as it was, where it shares
// nothing (it cannot even be read then). Either way no temporary file stays.
TEST_F(InstallationRun, AFileHeldOpenIsWrittenInPlaceOrReported) {
  const Ansi settings = kServer + "Settings.ini"_a;
  const Ansi old = "[Vexora GUI Language]\r\n1031\r\nmine\r\n";
  fake_.files.AddFile(settings, old);
  fake_.files.SetAttributes(settings, 0x2);
  fake_.files.HoldSharingWrites(settings);
  Install(Server());
  EXPECT_EQ(Text(settings), "[Vexora GUI Language]\r\n1033\r\nmine\r\n[INI-Version]\r\n1\r\n");
  EXPECT_EQ(fake_.files.Attributes(settings), 0x2u);

  // Held without sharing: the settings cannot even be read; the account file, which is
  // written anew, can neither be replaced nor written in place.
  const Ansi account = kServer + "accounts\\Admin.uac"_a;
  const struct {
    Ansi held;
    std::string message;
  } cases[] = {
      {settings, "Cannot open file \"C:\\Apps\\Vexora\\Settings.ini\". "},
      {account, "Cannot create file \"C:\\Apps\\Vexora\\accounts\\Admin.uac\". "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    fake_.files.Release(settings);
    fake_.files.AddFile(c.held, old);
    fake_.files.Hold(c.held, os::kErrorSharingViolation);
    SetupChoices choices = Server();
    choices.create_admin = true;
    try {
      Install(choices);
      ADD_FAILURE() << "the run went through";
    } catch (const Error& e) {
      EXPECT_EQ(Utf16ToUtf8(e.message()),
                c.message +
                    "The process cannot access the file because it is being used by another "
                    "process.");
    }
    EXPECT_EQ(Text(c.held), old);
    fake_.files.Release(c.held);
  }
  for (const Ansi& path : fake_.files.List()) EXPECT_FALSE(path.ends_with(".tmp")) << path;
}

// The form's side: the progress panel in the wizard, no control touched in the quiet course.
class FormProgress : public test::WizardChoosingNothing {};

TEST_F(FormProgress, WizardShowsProgressAndCompletion) {
  TMain& m = *main_;
  m.DoInstallation(true);
  EXPECT_FALSE(m.PageControl->visible());
  EXPECT_FALSE(m.BottomPanel->visible());
  EXPECT_TRUE(m.InstallStep4->visible());
  EXPECT_EQ(m.ProgressBar->position(), 100);
  EXPECT_EQ(m.Label6->caption(), u"Vexora Suite has been installed");
  EXPECT_TRUE(m.Finish->visible());
  EXPECT_TRUE(m.Finish->focused());
  EXPECT_TRUE(m.cbRun->visible());
}

TEST_F(FormProgress, QuietRunTouchesNoControl) {
  TMain& m = *main_;
  m.DoInstallation(false);
  EXPECT_TRUE(fake_.files.DirectoryExists(kGroup));
  EXPECT_TRUE(m.PageControl->visible());
  EXPECT_TRUE(m.BottomPanel->visible());
  EXPECT_FALSE(m.InstallStep4->visible());
  EXPECT_EQ(m.ProgressBar->position(), 0);
  EXPECT_EQ(m.Label6->caption(), u"Copying files...");
  EXPECT_FALSE(m.Finish->visible());
  EXPECT_FALSE(m.cbRun->visible());
}

}  // namespace
}  // namespace vx::install
