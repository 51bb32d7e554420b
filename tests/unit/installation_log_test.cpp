// The installation log and the unattended run: what a deployment tool gets to read and what it
// is spared, driven through the program's whole course on the fake machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "base/error.h"
#include "install/installation.h"
#include "install/installation_log.h"
#include "os/fake/fake_os.h"
#include "install/transaction.h"
#include "setup/program.h"
#include "unit/machine_snapshot.h"
#include "wizard/main_form.h"
#include "unit/headless_app.h"
#include "unit/installation_machine.h"
#include "unit/translation_data.h"

namespace vx {
namespace {

// Most runs here log to this path. The folder in it is made by SetupMachine, because the setup
// does not make a missing log folder itself; InstallsAlsoWhereTheLogCannotBeWritten shows what a
// run does without one.
constexpr char kLog[] = "C:\\Logs\\setup.log";
// Kept as a literal of its own and joined with std::string: a hex escape takes in as many hex
// digits as follow it, so in one literal with "earlier run" the "ea" would become part of the last
// byte.
constexpr char kBom[] = "\xEF\xBB\xBF";

// A machine with the payload in the setup's working folder, and the setup's whole course on it.
struct SetupMachine {
  // Each payload file holds "payload " and its own name, so a test can tell a freshly copied file
  // from the "old" one it put in the target folder. The desktop and startup folders are there for
  // the shortcuts a run writes.
  SetupMachine() {
    test::AddTranslationResources(fake_.resources);
    for (const char* name : test::kPayload)
      fake_.files.AddFile(Ansi("C:\\Setup\\") + name, Ansi("payload ") + name);
    for (const char* folder :
         {"C:\\Users\\user\\Desktop", "C:\\Users\\user\\Start Menu\\Programs\\Startup", "C:\\Logs"})
      fake_.files.AddDirectory(folder);
  }

  // The program's course for `arguments`; the exit code, also where the process ended.
  int Install(const std::string& arguments) {
    // The course ends in one of two ordinary ways: RunSetup returns its code, or the fake machine
    // throws ProcessExit in place of ending the process. An Error is deliberately not caught, so
    // it reaches the test; the tests of a run without -suppressDialogs expect it with
    // EXPECT_THROW.
    try {
      return RunSetup("Install.exe " + arguments, fake_.os, app_);
    } catch (const os::ProcessExit& e) {
      return static_cast<int>(e.exit_code);
    }
  }

  std::string Log() const { return fake_.files.Text(kLog).value_or("(no log)"); }
  // The log with every line's time replaced by "T", the tabs between the fields shown as " | "
  // and the lines ended by LF.
  std::string MaskedLog() const {
    // The pattern includes the tab after the time, so the times have to be replaced before the
    // tabs are. A line of date, time, tab, "End", tab, "exit code 0" becomes "T", tab, "End" and
    // so on, and then "T | End | exit code 0". The regex is static because building one is costly
    // and it never changes.
    static const std::regex time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\t)");
    std::string masked = std::regex_replace(Log(), time, "T\t");
    masked = std::regex_replace(masked, std::regex("\t"), " | ");
    return std::regex_replace(masked, std::regex("\r\n"), "\n");
  }

  // The machine and the application keep their state between calls of Install, so a second run in
  // one test meets the files, registry and log the first one left. Tests that need a clean start
  // for each case make a SetupMachine of their own.
  os::FakeOs fake_;
  test::HeadlessApp app_;
};

// gtest makes a new fixture for each test, so no test sees another's machine. A local SetupMachine
// `m` inside a test is a separate machine, and the fixture's own then stays unused.
class UnattendedRun : public testing::Test, protected SetupMachine {};

// The whole masked log is compared as one text, so a step that is added, dropped or moved fails
// the test, not just one that is worded differently. A deliberate change to the order of the
// installation has to be made in the expected text as well.
TEST_F(UnattendedRun, LogsEveryStepOfAFullQuietInstallation) {
  ASSERT_EQ(
      Install("-server \"C:\\Program Files\\Vexora\" -admin C:\\Admin -password \"s3 cr\"\"et\" "
              "-serverOnDesktop -serverAtBoot -systemService -adminOnDesktop -adminAtBoot "
              "-suite -suppressDialogs -log C:\\Logs\\setup.log -quiet"),
      0);
  const std::string log = Log();
  // rfind with position 0 can match only at the very start, which makes it a test for a prefix
  // that does not search the rest of the log.
  EXPECT_EQ(log.rfind(kBom, 0), 0u) << "UTF-8 with a byte-order mark";
  // The time's form is checked on the raw log, since MaskedLog replaces it and the comparison
  // below could not notice a wrong one.
  EXPECT_TRUE(
      std::regex_search(log, std::regex(R"(^\xEF\xBB\xBF2026-12-15 \d\d:\d\d:\d\d\.\d{3}\t)")))
      << "the local time with milliseconds";
  // Lines ending in error 2 are deletions of things that were not there; they are logged and the
  // run still ends with 0. With the system service, -serverOnDesktop and -serverAtBoot leave no
  // shortcut or Run value for the server: its Run value is deleted instead. Uninstall.lnk and
  // LICENSE.lnk are written twice, first for the server and then for the administration program,
  // so the later target stands. New contents go to a ".vxnew" file first and take the real name in
  // a second step.
  EXPECT_EQ(MaskedLog(), std::string(kBom) + R"(T | Setup | Install.exe 1.0.0.0
T | Command line | Install.exe -server "C:\Program Files\Vexora" -admin C:\Admin -password *** -serverOnDesktop -serverAtBoot -systemService -adminOnDesktop -adminAtBoot -suite -suppressDialogs -log C:\Logs\setup.log -quiet
T | User language | 1033 (English (United States))
T | Course | quiet installation, dialogs suppressed
T | Earlier installation | none
T | Installation | server into "C:\Program Files\Vexora\" with system service, administration account; administration program into "C:\Admin\" with start at logon, desktop shortcut; language 1033, payload from "C:\Setup"
T | Wait for mutex | Global\VexoraSuiteSetupRun | waiting
T | Take mutex | Global\VexoraSuiteSetupRun | ok
T | Create folder | C:\Users\user\Start Menu\Programs\Vexora Suite\ with rights O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU) | ok
T | Create folder | C:\Program Files\Vexora with rights O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU) | ok
T | Create folder | C:\Program Files\Vexora\accounts with rights O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA) | ok
T | Create folder | C:\Admin with rights O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU) | ok
T | Copy file | C:\Setup\Vexora.exe -> C:\Program Files\Vexora\Vexora.exe | ok
T | Copy file | C:\Setup\InstallService.bat -> C:\Program Files\Vexora\InstallService.bat | ok
T | Copy file | C:\Setup\UninstallService.bat -> C:\Program Files\Vexora\UninstallService.bat | ok
T | Copy file | C:\Setup\StartService.bat -> C:\Program Files\Vexora\StartService.bat | ok
T | Copy file | C:\Setup\StopService.bat -> C:\Program Files\Vexora\StopService.bat | ok
T | Delete file | C:\Program Files\Vexora\Uninstall.exe | error 2: The system cannot find the file specified.
T | Copy file | C:\Setup\Uninstall.exe -> C:\Program Files\Vexora\Uninstall.exe | ok
T | Write shortcut | C:\Users\user\Start Menu\Programs\Vexora Suite\Uninstall.lnk -> C:\Program Files\Vexora\Uninstall.exe | ok
T | Delete file | C:\Program Files\Vexora\LICENSE.htm | error 2: The system cannot find the file specified.
T | Copy file | C:\Setup\LICENSE.htm -> C:\Program Files\Vexora\LICENSE.htm | ok
T | Write shortcut | C:\Users\user\Start Menu\Programs\Vexora Suite\LICENSE.lnk -> C:\Program Files\Vexora\LICENSE.htm | ok
T | Write file | C:\Program Files\Vexora\accounts\Admin.uac.vxnew | ok
T | Move file | C:\Program Files\Vexora\accounts\Admin.uac.vxnew -> C:\Program Files\Vexora\accounts\Admin.uac | ok
T | Write file | C:\Program Files\Vexora\Settings.ini.vxnew | ok
T | Replace file | C:\Program Files\Vexora\Settings.ini with C:\Program Files\Vexora\Settings.ini.vxnew | ok
T | Register service | VexoraSvc = "C:\Program Files\Vexora\Vexora.exe" /service | ok
T | Open registry key for writing | HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\VexoraSvc | ok
T | Write registry value | HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\VexoraSvc\ImagePath = "C:\Program Files\Vexora\Vexora.exe" /service | ok
T | Write registry value | HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\VexoraSvc\Description = A fast, powerful, and free FTP Server with remote administration. | ok
T | Write shortcut | C:\Users\user\Start Menu\Programs\Vexora Suite\Vexora - Start Service.lnk -> C:\Program Files\Vexora\StartService.bat | ok
T | Write shortcut | C:\Users\user\Start Menu\Programs\Vexora Suite\Vexora - Stop Service.lnk -> C:\Program Files\Vexora\StopService.bat | ok
T | Open registry key for writing | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run | ok
T | Delete registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run\Vexora | error 2: The system cannot find the file specified.
T | Copy file | C:\Setup\VexoraAdmin.exe -> C:\Admin\VexoraAdmin.exe | ok
T | Write shortcut | C:\Users\user\Start Menu\Programs\Vexora Suite\Vexora Administration.lnk -> C:\Admin\VexoraAdmin.exe | ok
T | Delete file | C:\Admin\Uninstall.exe | error 2: The system cannot find the file specified.
T | Copy file | C:\Setup\Uninstall.exe -> C:\Admin\Uninstall.exe | ok
T | Write shortcut | C:\Users\user\Start Menu\Programs\Vexora Suite\Uninstall.lnk -> C:\Admin\Uninstall.exe | ok
T | Delete file | C:\Admin\Vexora Suite FAQ (1033).htm | error 2: The system cannot find the file specified.
T | Copy file | C:\Setup\Vexora Suite FAQ (1033).htm -> C:\Admin\Vexora Suite FAQ (1033).htm | ok
T | Write shortcut | C:\Users\user\Start Menu\Programs\Vexora Suite\Vexora Suite FAQ.lnk -> C:\Admin\Vexora Suite FAQ (1033).htm | ok
T | Write profile value | C:\Users\user\Start Menu\Programs\Vexora Suite\Vexora Suite Online.url [InternetShortcut] URL | ok
T | Flush profile file | C:\Users\user\Start Menu\Programs\Vexora Suite\Vexora Suite Online.url | ok
T | Delete file | C:\Admin\LICENSE.htm | error 2: The system cannot find the file specified.
T | Copy file | C:\Setup\LICENSE.htm -> C:\Admin\LICENSE.htm | ok
T | Write shortcut | C:\Users\user\Start Menu\Programs\Vexora Suite\LICENSE.lnk -> C:\Admin\LICENSE.htm | ok
T | Write file | C:\Admin\Preferences.ini.vxnew | ok
T | Replace file | C:\Admin\Preferences.ini with C:\Admin\Preferences.ini.vxnew | ok
T | Write shortcut | C:\Users\user\Start Menu\Programs\Startup\Vexora Administration.lnk -> C:\Admin\VexoraAdmin.exe | ok
T | Write shortcut | C:\Users\user\Desktop\Vexora Administration.lnk -> C:\Admin\VexoraAdmin.exe | ok
T | Open registry key for writing | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\DisplayName = Vexora Suite | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\DisplayVersion = 1.0.0.0 | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\Publisher = Vexora | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\InstallLocation = C:\Admin | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\UninstallString = "C:\Admin\Uninstall.exe" | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\DisplayIcon = C:\Admin\VexoraAdmin.exe | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\URLInfoAbout = https://www.vexora-suite.org/ | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\EstimatedSize = 1 | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\NoModify = 1 | ok
T | Write registry value | HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall\VexoraSuite\NoRepair = 1 | ok
T | Installation | complete
T | End | exit code 0: installed
)");
  // "s3" is the part of the password before the blank and the doubled quotes, so the search finds
  // a leak however the quoting was taken apart.
  EXPECT_EQ(log.find("s3"), std::string::npos) << "the password is in the log";
}

// The cases share the fixture's machine. What differs is how the command line is cut into options
// and values, so the hiding has to follow the parser's reading as well as the plain order of the
// words.
TEST_F(UnattendedRun, NeverLogsThePassword) {
  struct Case {
    const char* arguments;
    // This is the value after the quotes are taken away: Q"uo"t""e gives Quote. The command line
    // as typed does not contain the word "Quote", so a search for it alone would miss a leak in
    // the typed spelling; the check for "-password ***" below covers that.
    const char* password;  // as the form takes it
  } cases[] = {
      {"-password \"Pass Word 1\" -server C:\\S -log C:\\Logs\\setup.log -quiet", "Pass Word 1"},
      {"-server C:\\S -password Q\"uo\"t\"\"e -quiet -log C:\\Logs\\setup.log", "Quote"},
      // The option's value is whatever follows, here an option's name: no quiet run then.
      {"-log C:\\Logs\\setup.log -server C:\\S -password -quiet", "-quiet"},
      // "-password" as another option's value: what follows is no password, and still hidden.
      {"-server -password Hidden1 -log C:\\Logs\\setup.log -quiet", "Hidden1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // Runs append to an existing log, so without this the lines of the case before would satisfy
    // or spoil the checks of this one.
    fake_.files.DeleteFile(kLog);
    // The exit code is left aside because the cases end in different courses; in the third,
    // "-quiet" is taken as the password, and the headless window returns at once.
    Install(c.arguments);
    const std::string log = Log();
    // This comes first to show that there is a log with the command line in it; the search for the
    // password that follows would find nothing in an absent log either.
    EXPECT_NE(log.find("Command line"), std::string::npos) << log;
    EXPECT_EQ(log.find(c.password), std::string::npos) << log;
    EXPECT_NE(log.find("-password ***"), std::string::npos) << log;
    EXPECT_EQ(fake_.system.standard_error.find(c.password), std::string::npos);
  }
}

// -passwordFile: the account file as -password with the same password makes it; the log names
// the file and holds nothing of what is in it, and no other file, folder or registry value of
// the machine holds the password. A file that cannot be read ends the run before any change:
// 1603 unattended, the error box (and exit code 1) where a person may watch.
TEST_F(UnattendedRun, TakesThePasswordFromAFileAndKeepsItOutOfEverythingElse) {
  const std::string options =
      "-server C:\\S -systemService -quiet -suppressDialogs -log C:\\Logs\\setup.log ";
  // A picture of everything on the machine but the log, which each run appends to and which would
  // make any two pictures differ.
  auto machine = [&] {
    test::MachineSnapshot shot = test::Snapshot(fake_);
    shot.erase("file " + Ansi(kLog));
    return shot;
  };
  const test::MachineSnapshot before = machine();
  // The folder C:\Keys does not exist yet, which is why the system's text speaks of the path. With
  // -quiet and -suppressDialogs the Error becomes exit code 1603, one line in the log and one on
  // the standard error.
  EXPECT_EQ(Install(options + "-passwordFile C:\\Keys\\admin.txt"), 1603);
  EXPECT_EQ(test::Difference(before, machine()), "");
  const char* const error =
      "Cannot read the password file \"C:\\Keys\\admin.txt\". The system cannot find the path "
      "specified.";
  EXPECT_NE(Log().find(std::string("Error\t") + error), std::string::npos) << Log();
  EXPECT_EQ(fake_.system.standard_error, std::string("Install: ") + error + "\r\n");
  // Without -suppressDialogs the same Error leaves RunSetup for the caller to show. The picture is
  // compared once more, since this course too must stop before it changes anything.
  EXPECT_THROW(Install("-server C:\\S -quiet -passwordFile C:\\Keys\\admin.txt"), Error);
  EXPECT_EQ(test::Difference(before, machine()), "");

  ASSERT_EQ(Install(options + "-password \"Zq9 Secret\""), 0);
  // The account file made by -password is the model; the run with -passwordFile has to produce the
  // same text.
  const std::optional<std::string> by_option = fake_.files.Text("C:\\S\\accounts\\Admin.uac");
  ASSERT_TRUE(by_option);
  // Makes sure the model really depends on the password. Without this the later comparison could
  // pass on two files that hold none.
  EXPECT_NE(by_option->find("Zq9 Secret"), std::string::npos);
  // The model is deleted so the next run has to write the file itself; a file left from the first
  // run would make the comparison below pass by itself.
  ASSERT_EQ(fake_.files.DeleteFile("C:\\S\\accounts\\Admin.uac"), os::kErrorSuccess);
  fake_.files.AddFile(kLog, "");
  // Only the first line counts, without its line end. If the CR LF or the second line were taken
  // in, the account file would differ from the one made with -password, and "Not the password"
  // would turn up in the search below.
  fake_.files.AddFile("C:\\Keys\\admin.txt", "Zq9 Secret\r\nNot the password\r\n");
  ASSERT_EQ(Install(options + "-passwordFile C:\\Keys\\admin.txt"), 0);
  EXPECT_EQ(fake_.files.Text("C:\\S\\accounts\\Admin.uac"), by_option);
  EXPECT_EQ(fake_.files.Text("C:\\Keys\\admin.txt"), "Zq9 Secret\r\nNot the password\r\n");
  EXPECT_NE(Log().find("-passwordFile C:\\Keys\\admin.txt"), std::string::npos) << Log();

  const std::string secret = "Zq9 Secret";
  // The password is also looked for as hex digits, since data that a snapshot gives as hex would
  // escape a search for the plain text.
  const std::string secret_hex = test::HexOf(os::Bytes(secret.begin(), secret.end()));
  for (const auto& [what, contents] : test::Snapshot(fake_)) {
    // These two are the places where the password belongs: the account file the run writes and the
    // file it was read from. Everything else in the picture is searched, this time including the
    // log.
    if (what == "file C:\\S\\accounts\\Admin.uac" || what == "file C:\\Keys\\admin.txt") continue;
    EXPECT_EQ(contents.find(secret), std::string::npos) << what;
    EXPECT_EQ(contents.find(secret_hex), std::string::npos) << what;
    EXPECT_EQ(contents.find("Not the password"), std::string::npos) << what;
  }
  EXPECT_EQ(fake_.system.standard_error.find("Zq9"), std::string::npos);
}

// What -suppressDialogs answers where the run would wait for a person, and how the run ends;
// -passive answers alike, in its progress window that closes at the run's end.
TEST_F(UnattendedRun, AnswersEveryQuestionWithoutADialog) {
  const Ansi server = "C:\\S\\Vexora.exe";
  // `arrange` changes the new machine before the run, and `options` is added to the unattended
  // options. The texts in `in_log` are parts of lines and need not be neighbours, but each must
  // come after the one before it.
  struct Case {
    const char* name;
    std::function<void(os::FakeOs&)> arrange;
    const char* options;
    int exit_code;
    size_t answers;                   // questions answered
    std::vector<const char*> in_log;  // in this order
    const char* standard_error;       // empty: nothing written there
  } cases[] = {
      {"a running server is ended and replaced",
       [&](os::FakeOs& m) {
         m.files.AddFile(server, "old");
         m.processes.Start(server, {7});
       },
       "-server C:\\S -systemService",
       0,
       1,
       {"Question\tVexora seems to be running", "Answer\tYes (unattended run)",
        "Remove tray icons\tC:\\S\\Vexora.exe\t1 removed", "End process\tC:\\S\\Vexora.exe\tok",
        "Wait for process to end\tC:\\S\\Vexora.exe\tended",
        "Copy file\tC:\\Setup\\Vexora.exe -> C:\\S\\Vexora.exe\tok", "End\texit code 0: installed"},
       ""},
      {"the service of an earlier installation is stopped, then removed",
       [&](os::FakeOs& m) {
         // The run is started without -systemService, so the service is not only stopped for the
         // copy but its registration is removed as well. The order matters: stop the service, end
         // its process, then remove it.
         m.files.AddFile(server, "old");
         m.services.Install("VexoraSvc", "Vexora", "\"C:\\S\\Vexora.exe\" /service",
                            os::kServiceRunning);
         m.processes.Start(server);
       },
       "-server C:\\S",
       0,
       1,
       {"Answer\tYes (unattended run)", "Stop service\tVexoraSvc\tok",
        "End process\tC:\\S\\Vexora.exe\tok", "Remove service\tVexoraSvc\tok",
        "End\texit code 0: installed"},
       ""},
      {"a server that cannot be ended fails the run after three passes",
       [&](os::FakeOs& m) {
         m.files.AddFile(server, "old");
         // The process survives each attempt to end it. The run asks again on each of its three
         // passes, hence three answers for one program, and then gives up with an error instead of
         // copying over a file in use.
         m.processes.process(m.processes.Start(server)).refuse_termination = true;
       },
       "-server C:\\S -systemService",
       1603,
       3,
       {"End process\tC:\\S\\Vexora.exe\trefused",
        "Wait for process to end\tC:\\S\\Vexora.exe\tstill running",
        "Error\tThe program \"C:\\S\\Vexora.exe\" is in use and could not be ended.",
        "End\texit code 1603: The program"},
       "Install: The program \"C:\\S\\Vexora.exe\" is in use and could not be ended.\r\n"},
      {"a service of that name registered already goes past unsaid",
       [](os::FakeOs& m) { m.faults.FailCall("CreateServiceA", os::kErrorAccessDenied); },
       "-server C:\\S -systemService",
       0,
       0,
       {"Register service\tVexoraSvc = \"C:\\S\\Vexora.exe\" /service\terror 5: Access is denied.",
        "End\texit code 0: installed"},
       ""},
      {"a refused service registration goes past as after OK",
       [](os::FakeOs& m) {
         // Here the service is created and only the write of its ImagePath is refused. That is
         // told in a message, which the run answers with OK, so one answer is counted; the refused
         // CreateServiceA in the case above is only logged and counts none. The deletion under
         // HKEY_LOCAL_MACHINE\Software that follows shows the run going on.
         m.faults.FailCall("RegSetValue", os::kErrorAccessDenied, 1, "ImagePath");
       },
       "-server C:\\S -systemService",
       0,
       1,
       {"Register service\tVexoraSvc",
        "ImagePath = \"C:\\S\\Vexora.exe\" /service\terror 5: Access is denied.",
        "Question\tCould not register as a service:Failed to set data for 'ImagePath'",
        "Answer\tOK (unattended run)", "Delete registry value\tHKEY_LOCAL_MACHINE\\Software",
        "End\texit code 0: installed"},
       ""},
      {"an error ends the run with 1603 instead of the error box",
       [](os::FakeOs& m) {
         m.files.AddFile("C:\\S\\Settings.ini", "[INI-Version]\r\n");
         // A held settings file raises no question, so no answers are counted: the Error goes
         // straight to the log, the standard error and the exit code.
         m.files.Hold("C:\\S\\Settings.ini", os::kErrorSharingViolation);
       },
       "-server C:\\S -systemService",
       1603,
       0,
       {"Error\tCannot open file", "End\texit code 1603: Cannot open file"},
       "Install: Cannot open file"},
  };
  // Every case runs in both modes with the same expectations. The second mode gives no
  // -suppressDialogs, which shows that -passive suppresses the dialogs by itself.
  for (const bool passive : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (passive ? " (-passive)" : ""));
      SetupMachine m;
      c.arrange(m.fake_);
      const std::string unattended = passive ? "-log C:\\Logs\\setup.log -passive "
                                             : "-log C:\\Logs\\setup.log -quiet -suppressDialogs ";
      EXPECT_EQ(m.Install(unattended + c.options), c.exit_code);
      // The progress window shows once and is closed by the run itself, also after an error.
      EXPECT_EQ(m.app_.runs, passive ? 1 : 0);
      // In a passive run the window has to close without a click, so the run must end the
      // application itself, exactly once. A quiet run opens no window and has nothing to end.
      EXPECT_EQ(m.app_.terminations, passive ? 1 : 0);
      // HeadlessApp answers a dialog with its first button and does not block, so a dialog shown
      // by mistake would not stop the test. Only these lists tell that one was opened.
      EXPECT_TRUE(m.app_.dialogs.empty()) << "a dialog waits for a person";
      EXPECT_TRUE(m.app_.error_boxes.empty()) << "an error box waits for a person";
      const std::string log = m.Log();
      size_t answers = 0;
      // The tabs on both sides tie the match to the field that names the entry, so the word
      // "Answer" within some other text is not counted.
      for (size_t at = log.find("\tAnswer\t"); at != std::string::npos;
           at = log.find("\tAnswer\t", at + 1))
        ++answers;
      EXPECT_EQ(answers, c.answers) << log;
      // Each search starts behind the match before it, which is how the order is checked. The
      // check inside is an ASSERT because `at` would otherwise be npos, and adding the length
      // would wrap it round to a small number, so the remaining texts would be searched for from
      // near the start again.
      size_t at = 0;
      for (const char* line : c.in_log) {
        at = log.find(line, at);
        ASSERT_NE(at, std::string::npos) << "missing in its place: " << line << "\n" << log;
        at += std::strlen(line);
      }
      EXPECT_EQ(m.fake_.system.standard_error.rfind(c.standard_error, 0), 0u)
          << m.fake_.system.standard_error;
      // An empty expected text is a prefix of everything, so the check above says nothing in that
      // case; here the output has to be really empty.
      if (!*c.standard_error) {
        EXPECT_EQ(m.fake_.system.standard_error, "");
      }
    }
  }
}

// The passive run's window: the wizard's progress panel alone, driven to its end while the
// window shows, without the way on that waits for a click.
TEST_F(UnattendedRun, PassiveShowsTheProgressPanelAloneWhileItInstalls) {
  std::vector<std::string> shown;
  int position_at_end = -1;
  // HeadlessApp calls this after it has told the form that it is shown, and while the form still
  // exists. What the test needs later is therefore copied into the variables outside, instead of
  // keeping pointers to controls.
  app_.on_run = [&](ui::Form& form) {
    for (const char* name : {"StaticText1", "PageControl", "BottomPanel", "InstallStep4", "Label6",
                             "ProgressBar", "cbRun", "Finish", "Back", "Next"}) {
      bool on_screen = true;
      // A control can be visible itself and still not be seen because a parent is hidden, so the
      // walk goes up through each parent to the form. It ends only at the form: a name added to
      // the list has to belong to a control on it.
      for (const ui::Control* c = form.FindComponent(name); c != &form; c = c->parent())
        on_screen = on_screen && c->visible();
      if (on_screen) shown.push_back(name);
    }
    position_at_end = static_cast<ui::ProgressBar*>(form.FindComponent("ProgressBar"))->position();
    EXPECT_LT(form.client_height(), 150) << "a small window";
    EXPECT_EQ(form.client_width(), 399);
  };
  EXPECT_EQ(Install("-server C:\\S -passive -log C:\\Logs\\setup.log"), 0);
  // The names come in the order of the list above. InstallStep4 is on screen while PageControl is
  // not, so in this window the panel cannot be sitting inside the page control.
  EXPECT_EQ(shown,
            (std::vector<std::string>{"StaticText1", "InstallStep4", "Label6", "ProgressBar"}));
  // The bar is read after the form was told it is shown and before Run returns, so 100 means the
  // installation ran its full length within the life of the window.
  EXPECT_EQ(position_at_end, 100) << "the run did not drive the bar";
  EXPECT_TRUE(fake_.files.FileExists("C:\\S\\Vexora.exe"));
  // The course says "dialogs suppressed" although only -passive was given.
  EXPECT_NE(Log().find("\tCourse\tpassive installation, dialogs suppressed\r\n"), std::string::npos)
      << Log();
  EXPECT_NE(Log().find("\tEnd\texit code 0: installed"), std::string::npos) << Log();
}

// Without -suppressDialogs, or in the wizard, a person answers as before; the log still tells.
TEST_F(UnattendedRun, LeavesTheQuestionsToAPersonOtherwise) {
  const Ansi server = "C:\\S\\Vexora.exe";
  {
    SCOPED_TRACE("quiet, with a log");
    SetupMachine m;
    m.fake_.files.AddFile(server, "old");
    m.fake_.processes.Start(server);
    EXPECT_EQ(m.Install("-server C:\\S -log C:\\Logs\\setup.log -quiet"), 0);
    // -quiet alone hides the wizard but not the questions: one dialog is opened, and HeadlessApp
    // takes its first button, Yes.
    EXPECT_EQ(m.app_.dialogs.size(), 1u);
    const std::string log = m.Log();
    const size_t question = log.find("\tQuestion\tVexora seems to be running");
    EXPECT_NE(question, std::string::npos) << log;
    // The line end straight after "Yes" tells a person's answer from the "Yes (unattended run)" of
    // a suppressed dialog.
    EXPECT_NE(log.find("\tAnswer\tYes\r\n", question), std::string::npos) << log;
  }
  {
    SCOPED_TRACE("Abort: cancelled by the user");
    SetupMachine m;
    m.fake_.files.AddFile(server, "old");
    m.fake_.processes.Start(server);
    m.app_.dialog_answers = {mrAbort};
    // Abort is a person's decision and not a failure, so it has an exit code of its own, 1602,
    // where an unattended error gives 1603.
    EXPECT_EQ(m.Install("-server C:\\S -log C:\\Logs\\setup.log -quiet"), 1602);
    const std::string log = m.Log();
    EXPECT_NE(log.find("\tAnswer\tAbort\r\n"), std::string::npos) << log;
    const std::string last = "\tEnd\texit code 1602: cancelled by the user\r\n";
    // The last place where the line occurs is exactly its own length before the end of the log, so
    // nothing was logged after it.
    EXPECT_EQ(log.rfind(last), log.size() - last.size()) << log;
  }
  {
    SCOPED_TRACE("the usage window");
    SetupMachine m;
    EXPECT_EQ(m.Install("-log C:\\Logs\\setup.log -?"), 0);
    const std::string log = m.Log();
    EXPECT_NE(log.find("\tCourse\tusage window\r\n"), std::string::npos) << log;
    const std::string last = "\tEnd\texit code 0: the usage window was closed\r\n";
    EXPECT_EQ(log.rfind(last), log.size() - last.size()) << log;
  }
  {
    SCOPED_TRACE("the wizard");
    SetupMachine m;
    m.fake_.files.AddFile(server, "old");
    m.fake_.processes.Start(server);
    // Plays the person at the wizard, who starts the installation while the window is open. The
    // cast holds because the main form of this course is a TMain.
    m.app_.on_run = [](ui::Form& form) { static_cast<TMain&>(form).DoInstallation(true); };
    EXPECT_EQ(m.Install("-server C:\\S -suppressDialogs -log C:\\Logs\\setup.log"), 0);
    // -suppressDialogs has no effect in the wizard: with neither -quiet nor -passive someone is
    // there to answer, so the question is still asked.
    EXPECT_EQ(m.app_.dialogs.size(), 1u);
    EXPECT_NE(m.Log().find("Course\twizard\r\n"), std::string::npos) << m.Log();
    EXPECT_NE(m.Log().find("End\texit code 0: the wizard was closed\r\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("an error in a quiet run goes on to the error box");
    SetupMachine m;
    m.fake_.files.AddFile("C:\\S\\Settings.ini", "[INI-Version]\r\n");
    m.fake_.files.Hold("C:\\S\\Settings.ini", os::kErrorSharingViolation);
    // The Error goes on to the caller, whose box will show it, and so nothing is written to the
    // standard error. The log is still completed first, with exit code 1 instead of 1603.
    EXPECT_THROW(m.Install("-server C:\\S -log C:\\Logs\\setup.log -quiet"), Error);
    EXPECT_NE(m.Log().find("End\texit code 1: Cannot open file"), std::string::npos) << m.Log();
    EXPECT_EQ(m.fake_.system.standard_error, "");
  }
}

// The error box of a language that cannot be loaded, shown while the form is made, waits for
// the command line: an unattended run logs it and goes on, any other run shows it.
TEST_F(UnattendedRun, HoldsTheFormsErrorBoxUntilItKnowsWhoWatches) {
  for (const bool suppressed : {true, false}) {
    SCOPED_TRACE(suppressed ? "suppressed" : "shown");
    SetupMachine m;
    // The user's language is German, and its resource is then taken away, so loading it fails
    // while the form is being made, before the command line has been read.
    m.fake_.locale.user_langid = 1031;
    m.fake_.resources.Remove(u"LNG_GERMAN_GERMANY");
    // Both runs end with 0, since a missing language does not stop the installation. No folder is
    // given, so -suite installs the server into its default folder under Program Files.
    EXPECT_EQ(m.Install(std::string("-suite -quiet -log C:\\Logs\\setup.log") +
                        (suppressed ? " -suppressDialogs" : "")),
              0);
    EXPECT_TRUE(m.fake_.files.FileExists("C:\\Program Files\\Vexora\\Vexora.exe"));
    const std::string log = m.Log();
    if (suppressed) {
      EXPECT_TRUE(m.app_.error_boxes.empty());
      EXPECT_NE(log.find("\tError\t"), std::string::npos) << log;
      EXPECT_EQ(m.fake_.system.standard_error.rfind("Install: ", 0), 0u);
    } else {
      EXPECT_EQ(m.app_.error_boxes.size(), 1u);
      // The error goes one way or the other: a box that a person has seen is not repeated in the
      // log as an error.
      EXPECT_EQ(log.find("\tError\t"), std::string::npos) << log;
    }
  }
}

// Tabs part a line's fields and CR LF ends it: inside a text they become blanks.
TEST(InstallationLog, KeepsEveryTextOnItsLineAndInItsField) {
  os::FakeOs fake;
  fake.files.AddDirectory("C:\\Logs");
  install::InstallationLog log(fake.os, kLog);
  // Each character is replaced by one blank: the CR LF after "first line" leaves two, the tab and
  // the single LF one each. The result is "first line  second column third", still one line with
  // its fields in place.
  log.Note("Question", u"first line\r\nsecond\tcolumn\nthird");
  log.Record("Copy file", u"a -> b", os::kErrorAccessDenied);
  // Only the time of day is masked here; the date is the fixed one of the fake clock. Note writes
  // a name and a text, while Record adds a further field with the outcome, here the error's number
  // and the system's text for it.
  EXPECT_EQ(std::regex_replace(*fake.files.Text(kLog), std::regex(R"(\d\d:\d\d:\d\d\.\d{3})"), "T"),
            std::string(kBom) +
                "2026-12-15 T\tQuestion\tfirst line  second column third\r\n"
                "2026-12-15 T\tCopy file\ta -> b\terror 5: Access is denied.\r\n");
}

// A log that cannot be written is said once on the standard error; the installation goes on.
// Any signed-in user may make the run's mutex first and hold it: one that is not an
// administrator's is not waited for (waiting on the fake machine for a mutex that is never
// given back would throw), and the log says why the run goes on without the lock.
TEST_F(UnattendedRun, DoesNotWaitForTheMutexOfAUserWhoIsNoAdministrator) {
  // The name has to be the one the setup itself uses. For a free mutex the log has "waiting" and
  // then "ok", as in LogsEveryStepOfAFullQuietInstallation; here the owner's account decides, and
  // one line gives the reason instead.
  fake_.sync.OwnElsewhere("Global\\VexoraSuiteSetupRun", std::nullopt, false,
                          "S-1-5-21-1-2-3-1001");
  EXPECT_EQ(Install("-server C:\\S -log C:\\Logs\\setup.log -quiet"), 0);
  EXPECT_TRUE(fake_.files.FileExists("C:\\S\\Vexora.exe"));
  EXPECT_NE(MaskedLog().find("T | Take mutex | Global\\VexoraSuiteSetupRun | not waited for: it "
                             "was made by a user who is not an administrator; the run goes on "
                             "without the lock\n"),
            std::string::npos)
      << MaskedLog();
}

TEST_F(UnattendedRun, InstallsAlsoWhereTheLogCannotBeWritten) {
  {
    SCOPED_TRACE("a folder that does not exist");
    SetupMachine m;
    EXPECT_EQ(m.Install("-server C:\\S -log C:\\Missing\\setup.log -quiet"), 0);
    // The text is compared whole, so the message may appear only once, although every later line
    // of the log could not be written either.
    EXPECT_EQ(m.fake_.system.standard_error,
              "Install: the log file \"C:\\Missing\\setup.log\" cannot be written: The system "
              "cannot find the path specified.\r\n");
    EXPECT_TRUE(m.fake_.files.FileExists("C:\\S\\Vexora.exe"));
    EXPECT_FALSE(m.fake_.files.DirectoryExists("C:\\Missing"));
  }
  {
    SCOPED_TRACE("a write refused half way");
    SetupMachine m;
    // The tenth append fails, so nine line ends remain. After the first failure the log is given
    // up: had later lines been tried and written, there would be more than nine.
    m.fake_.faults.FailCall("AppendFile", os::kErrorDiskFull, 10);
    m.fake_.system.has_standard_error = false;  // started from a window
    EXPECT_EQ(m.Install("-server C:\\S -log C:\\Logs\\setup.log -quiet"), 0);
    EXPECT_TRUE(m.fake_.files.FileExists("C:\\S\\Vexora.exe"));
    std::string log = m.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 9) << "lines after the failed one";
  }
  // Where users may write into the log's folder, or replace a folder on its way, a link would
  // have the elevated run append to a file of their choosing: no kind is written through, and
  // nothing is made where a link leads.
  const struct {
    const char* kind;
    std::function<void(os::FakeFileSystem&)> prepare;
    // The reason at the end of the message; the test puts the same beginning before each.
    const char* why;
  } links[] = {
      {"a hard link to another file",
       [](os::FakeFileSystem& files) {
         files.AddDirectory("C:\\Logs");
         files.AddHardLink(kLog, "C:\\Windows\\win.ini");
       },
       "the file has more than one name (a hard link); not written through."},
      {"a symbolic link to another file",
       [](os::FakeFileSystem& files) {
         files.AddDirectory("C:\\Logs");
         files.AddLink(kLog, "C:\\Windows\\win.ini");
       },
       "it is a link (a reparse point) to another place; not followed."},
      {"a junction in place of the log's folder",
       [](os::FakeFileSystem& files) { files.AddLink("C:\\Logs", "C:\\Windows"); },
       "a folder on its path is a link (a junction, a symbolic link, a mount point) to another "
       "place; not followed."},
      {"a junction further up",
       [](os::FakeFileSystem& files) {
         files.AddDirectory("C:\\Users\\user\\Logs");
         files.AddLink("C:\\Data", "C:\\Users\\user");
       },
       "a folder on its path is a link (a junction, a symbolic link, a mount point) to another "
       "place; not followed."},
  };
  for (const auto& link : links) {
    SCOPED_TRACE(link.kind);
    SetupMachine m;
    m.fake_.files.AddFile("C:\\Windows\\win.ini", "[windows]\r\n");
    link.prepare(m.fake_.files);
    // The last case logs to C:\Data\Logs, where the link is two levels above the file, so looking
    // only at the file and its own folder would miss it. The case is picked by the word "further"
    // in its name: rewording that name would send it to the usual log path.
    const bool further_up = std::string_view(link.kind).find("further") != std::string_view::npos;
    const std::string log = further_up ? "C:\\Data\\Logs\\setup.log" : kLog;
    EXPECT_EQ(m.Install("-server C:\\S -log " + log + " -quiet"), 0);
    EXPECT_TRUE(m.fake_.files.FileExists("C:\\S\\Vexora.exe"));
    // One check for each place a followed link would lead to: win.ini itself for the hard and the
    // symbolic link, C:\Windows for the junction at the log's folder, and the user's Logs folder
    // for the one further up.
    EXPECT_EQ(m.fake_.files.Text("C:\\Windows\\win.ini"), "[windows]\r\n");
    EXPECT_FALSE(m.fake_.files.FileExists("C:\\Windows\\setup.log"));
    EXPECT_FALSE(m.fake_.files.FileExists("C:\\Users\\user\\Logs\\setup.log"));
    EXPECT_EQ(m.fake_.system.standard_error,
              "Install: the log file \"" + log + "\" cannot be written: " + link.why + "\r\n");
  }
  {
    SCOPED_TRACE("an earlier log is appended to");
    SetupMachine m;
    m.fake_.files.AddFile(kLog, std::string(kBom) + "earlier run\r\n");
    EXPECT_EQ(m.Install("-server C:\\S -log C:\\Logs\\setup.log -quiet"), 0);
    // The new line follows the old one directly, so no second byte-order mark is put in the middle
    // of the file.
    EXPECT_EQ(m.Log().rfind(std::string(kBom) + "earlier run\r\n2026-12-15 ", 0), 0u) << m.Log();
  }
}

// An undo that itself fails (the copy set aside cannot be put back) ends the run with 1603 and
// keeps the journal; the next setup, before it does anything else, finishes the undo.
TEST_F(UnattendedRun, AnUndoThatFailsIsFinishedByTheNextSetup) {
  const std::string options = "-quiet -suppressDialogs -log C:\\Logs\\setup.log ";
  const std::string both = "-server C:\\S -admin C:\\A -serverAtBoot ";
  // The first run succeeds, so the run that fails later is an update and has earlier files to set
  // aside. The two files changed next differ from the payload, which lets the comparison tell
  // files that were put back from files that were copied again.
  ASSERT_EQ(Install(options + both), 0);
  fake_.files.AddFile("C:\\S\\Settings.ini", "mine=1\r\n");
  fake_.files.AddFile("C:\\S\\Vexora.exe", "old server");
  // The machine without the log, which each run appends to.
  auto machine = [&] {
    test::MachineSnapshot shot = test::Snapshot(fake_);
    shot.erase("file " + Ansi(kLog));
    return shot;
  };
  const test::MachineSnapshot before = machine();

  // The administration program's copy fails; putting the server's program back fails too.
  fake_.faults.FailCall("CopyFile", os::kErrorDiskFull, 2, "C:\\A\\VexoraAdmin.exe");
  // Refuses the move that would bring Vexora.exe back from its ".vxbak" copy, so the machine is
  // left between two states. The journal must then survive, as it is what tells the next setup
  // which steps are still to be undone.
  fake_.faults.FailCall("MoveFile", os::kErrorAccessDenied, 1, "C:\\S\\Vexora.exe");
  EXPECT_EQ(Install(options + both), 1603);
  EXPECT_TRUE(fake_.registry.KeyExists(install::kJournalKey));
  EXPECT_NE(test::Difference(before, machine()), "");
  EXPECT_NE(Log().find("Error\tCannot create file \"C:\\S\\Vexora.exe\". Access is denied."),
            std::string::npos)
      << Log();

  // A later setup (here one that installs nothing) first finishes the undo, with a line for each
  // step; the machine is then as it was before the failed run.
  fake_.files.AddFile(kLog, "");
  // Neither a server nor an administration program is asked for, so whatever changes on the
  // machine in this run comes from finishing the undo.
  EXPECT_EQ(Install(options), 0);
  // The picture also shows that nothing stays behind: a forgotten ".vxbak" copy would be one entry
  // more than before.
  EXPECT_EQ(test::Difference(before, machine()), "");
  const std::string log = Log();
  for (const char* line :
       {"Unfinished run\tan earlier setup stopped before it completed its changes; undoing them",
        "Move file\tC:\\S\\Vexora.exe.vxbak -> C:\\S\\Vexora.exe\tok", "Unfinished run\tdone",
        "End\texit code 0"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A journal is acted on only where its items name the setup's own files, keys and service: an
// item that names anything else is passed over and said in the log.
TEST_F(UnattendedRun, AJournalNamingOtherFilesIsPassedOver) {
  fake_.files.AddFile("C:\\Windows\\win.ini", "system");
  fake_.files.AddFile("C:\\S\\Vexora.exe", "half copied");
  fake_.files.AddFile("C:\\S\\LICENSE.htm.vxbak", "licence");
  const Ansi journal = install::kJournalKey;
  // Each item is a kind, then what it names, parted by "|". Undoing a "new" item deletes the file,
  // which is why a path outside the suite must never be acted on, not even one that starts in the
  // suite's folder and leaves it through "..".
  const char* items[] = {
      "new|C:\\Windows\\win.ini",                        // not a file of the suite
      "backup|C:\\S\\LICENSE.htm|C:\\Windows\\win.ini",  // set aside outside its folder
      "saved|C:\\S\\LICENSE.htm",
      "new|C:\\S\\..\\Windows\\win.ini",       // a way out of the folder
      "value|Software\\Classes\\exefile|x|-",  // a key the setup never changes
      "new|C:\\S\\Vexora.exe",                 // the setup's own: undone
  };
  // The journal's values are named by number from 1, so the first here is "1" with "run
  // 7|new|C:\Windows\win.ini", and the six items take the names "1" to "6".
  for (size_t i = 0; i < std::size(items); ++i)
    fake_.registry.SetValue(journal, DecimalDigits(i + 1), Ansi("run 7|") + items[i]);
  EXPECT_EQ(Install("-quiet -suppressDialogs -log C:\\Logs\\setup.log"), 0);
  EXPECT_EQ(fake_.files.Text("C:\\Windows\\win.ini"), "system");
  // The valid item comes last in the table and is still undone: passing over the others does not
  // end the work on the journal.
  EXPECT_FALSE(fake_.files.FileExists("C:\\S\\Vexora.exe"));
  // The journal is removed although some items were not acted on; kept, it would be met and passed
  // over again by each later setup.
  EXPECT_FALSE(fake_.registry.KeyExists(journal));
  size_t passed_over = 0;
  const std::string log = Log();
  for (size_t at = log.find("Passed over"); at != std::string::npos;
       at = log.find("Passed over", at + 1))
    ++passed_over;
  // The four are win.ini as a new file, the copy set aside outside its folder, the path with ".."
  // and the registry key the setup does not change.
  EXPECT_EQ(passed_over, 4u) << log;  // "saved" names the setup's own file
}

}  // namespace
}  // namespace vx
