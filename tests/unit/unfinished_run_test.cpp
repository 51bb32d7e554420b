// What one run leaves to the next: its journal, the files its commit could not delete, files an
// administrator made read-only, and a run lock held by somebody else. Driven through the
// program's whole course (quiet, unattended, with a log) on the fake machine, as a deployment
// tool runs it one setup after another.
#include <gtest/gtest.h>

#include <string>

#include "install/installation.h"
#include "install/run_lock.h"
#include "install/setup_keys.h"
#include "install/transaction.h"
#include "os/fake/fake_os.h"
#include "setup/program.h"
#include "unit/headless_app.h"
#include "unit/installation_machine.h"
#include "unit/machine_snapshot.h"
#include "unit/translation_data.h"

namespace vx {
namespace {

constexpr char kLog[] = "C:\\Logs\\setup.log";
constexpr char kUpdate[] =
    "-quiet -suppressDialogs -log C:\\Logs\\setup.log -server C:\\S -admin C:\\A -serverAtBoot ";
constexpr char kNothing[] = "-quiet -suppressDialogs -log C:\\Logs\\setup.log";
constexpr char kBackup[] = "C:\\S\\LICENSE.htm.vxbak";

// The fake machine with the payload, and the setup's processes on it one after another.
struct SetupSequence {
  SetupSequence() {
    test::AddTranslationResources(fake_.resources);
    Payload("1");
    for (const char* folder :
         {"C:\\Users\\user\\Desktop", "C:\\Users\\user\\Start Menu\\Programs\\Startup", "C:\\Logs"})
      fake_.files.AddDirectory(folder);
  }

  // The payload of version `version`.
  void Payload(const std::string& version) {
    for (const char* name : test::kPayload)
      fake_.files.AddFile(Ansi("C:\\Setup\\") + name, "v" + version + " " + name);
  }

  // One process of the setup; its exit code, or -1 where it was killed.
  int Start(const std::string& arguments) {
    test::HeadlessApp app;
    int code = -1;
    try {
      code = RunSetup("Install.exe " + arguments, fake_.os, app);
    } catch (const os::ProcessExit& e) {
      code = static_cast<int>(e.exit_code);
    } catch (const os::ProcessKilled& e) {
      killed_at = fake_.faults.calls().at(e.at_call) + " " + fake_.faults.targets().at(e.at_call);
    }
    // The process has ended: its handles and its hold on the lock with it.
    fake_.faults.Clear();
    fake_.services.CloseAllHandles();
    return code;
  }

  // The machine, without the log each run appends to, the payload, and the leftover the
  // tests look at by itself.
  test::MachineSnapshot State() {
    test::MachineSnapshot shot;
    for (const auto& [what, value] : test::Snapshot(fake_))
      if (what != "file " + Ansi(kLog) && what.find("C:\\Setup\\") == std::string::npos &&
          what.find(kBackup) == std::string::npos &&
          what.find(install::kLeftoversKey) == std::string::npos)
        shot[what] = value;
    return shot;
  }

  std::string Log() const { return fake_.files.Text(kLog).value_or(""); }

  os::FakeOs fake_;
  std::string killed_at;  // the call the last process was killed at
};

class Setups : public testing::Test, protected SetupSequence {};

// A commit that cannot delete a copy it set aside (another program holds it) leaves no journal:
// a later run, killed at any call, is undone or completed with its own items only, never with
// the earlier run's, and the copy is deleted by the first setup that finds it free.
TEST_F(Setups, ACopyLeftOverIsNeverTakenForALaterRunsStep) {
  ASSERT_EQ(Start(kUpdate), 0);
  Payload("2");
  fake_.files.SetAttributes("C:\\S\\LICENSE.htm", os::kAttributeReadOnly);
  fake_.faults.Clear();
  // A viewer holds the copy of the licence while the update completes.
  fake_.faults.FailCall("DeleteFile", os::kErrorSharingViolation, 1, kBackup);
  ASSERT_EQ(Start(kUpdate), 0);
  EXPECT_FALSE(fake_.registry.KeyExists(install::kJournalKey));
  ASSERT_TRUE(fake_.files.FileExists(kBackup));
  EXPECT_NE(Log().find("Leftover\tKept for a later setup to delete (another program holds it): " +
                       std::string(kBackup)),
            std::string::npos)
      << Log();
  const test::MachineSnapshot before = State();

  // Update 3 leaves this machine, once finished, as it was before it or as after it; never a
  // mixture with what update 2 left.
  Payload("3");
  fake_.faults.Clear();
  ASSERT_EQ(Start(kUpdate), 0);
  const test::MachineSnapshot after = State();
  EXPECT_FALSE(fake_.files.FileExists(kBackup)) << "the leftover is deleted once it is free";
  EXPECT_FALSE(fake_.registry.KeyExists(install::kLeftoversKey));
  // Each kill point of update 3, on the machine as update 2 left it.
  size_t calls = 0;
  for (size_t kill = 0;; kill += 3) {  // every third: the fault matrix kills at every call
    SetupSequence m;
    ASSERT_EQ(m.Start(kUpdate), 0);
    m.Payload("2");
    m.fake_.files.SetAttributes("C:\\S\\LICENSE.htm", os::kAttributeReadOnly);
    m.fake_.faults.Clear();
    m.fake_.faults.FailCall("DeleteFile", os::kErrorSharingViolation, 1, kBackup);
    ASSERT_EQ(m.Start(kUpdate), 0);
    m.Payload("3");
    m.fake_.faults.Clear();
    m.fake_.faults.KillAtLoggedCall(kill);
    if (m.Start(kUpdate) != -1) {
      calls = kill;
      break;
    }
    SCOPED_TRACE("update 3 killed at call " + std::to_string(kill) + ": " + m.killed_at);
    ASSERT_EQ(m.Start(kNothing), 0) << m.Log();
    const test::MachineSnapshot now = m.State();
    if (!test::Difference(after, now).empty()) {
      ASSERT_EQ(test::Difference(before, now), "") << "neither as before nor as after";
    }
    // Nothing holds the leftover any more: it is gone, and so is its note.
    ASSERT_FALSE(m.fake_.files.FileExists(kBackup));
    ASSERT_FALSE(m.fake_.registry.KeyExists(install::kLeftoversKey));
    ASSERT_FALSE(m.fake_.registry.KeyExists(install::kJournalKey));
  }
  EXPECT_GT(calls, 100u) << "update 3 was never killed late";
}

// A read-only installed file is replaced by an update like any other, and a failed update puts
// it back read-only, with its old bytes.
TEST_F(Setups, ReadOnlyFilesAreUpdatedAndPutBackAsTheyWere) {
  ASSERT_EQ(Start(kUpdate), 0);
  for (const char* file : {"C:\\S\\LICENSE.htm", "C:\\S\\Vexora.exe", "C:\\S\\Settings.ini"})
    fake_.files.SetAttributes(file, os::kAttributeReadOnly);
  // The new payload comes from read-only media: the copies it installs are read-only too.
  Payload("2");
  for (const char* file : {"C:\\Setup\\LICENSE.htm", "C:\\Setup\\Vexora.exe"})
    fake_.files.SetAttributes(file, os::kAttributeReadOnly);
  const test::MachineSnapshot before = State();
  fake_.faults.Clear();
  // The last payload copy fails: everything before it is undone.
  fake_.faults.FailCall("CopyFile", os::kErrorDiskFull, 1, "C:\\A\\LICENSE.htm");
  EXPECT_EQ(Start(kUpdate), 1603);
  EXPECT_EQ(test::Difference(before, State()), "");

  fake_.faults.Clear();
  ASSERT_EQ(Start(kUpdate), 0) << Log();
  EXPECT_EQ(fake_.files.Text("C:\\S\\LICENSE.htm"), "v2 LICENSE.htm");
  EXPECT_EQ(fake_.files.Text("C:\\S\\Vexora.exe"), "v2 Vexora.exe");
  for (const Ansi& path : fake_.files.List())
    EXPECT_EQ(path.find(".vx"), Ansi::npos) << path << " was left";
  EXPECT_FALSE(fake_.registry.KeyExists(install::kJournalKey));
  // And again, over the read-only files the update installed.
  fake_.faults.Clear();
  ASSERT_EQ(Start(kUpdate), 0) << Log();
  EXPECT_EQ(fake_.files.Attributes("C:\\S\\Vexora.exe"), os::kAttributeReadOnly);
  EXPECT_FALSE(fake_.files.FileExists("C:\\S\\Vexora.exe.vxbak"));
}

// A file with rights of its own gets them back when a failed update puts it back; an owner the
// token may not set (no restore privilege) stays the folder's, and the log says so.
TEST_F(Setups, AFilePutBackHasItsOwnRightsAgain) {
  constexpr char kUac[] = "C:\\S\\accounts\\Admin.uac";
  constexpr char kNarrowed[] = "O:SYD:PAI(A;;FA;;;SY)(A;;FA;;;BA)";
  const std::string update = std::string(kUpdate) + "-systemService -password pw ";
  ASSERT_EQ(Start(update), 0);
  fake_.files.SetSecurity(kUac, kNarrowed);
  Payload("2");
  for (const bool privileged : {true, false}) {
    SCOPED_TRACE(privileged ? "an administrator's token" : "a token without the privilege");
    fake_.files.restore_privilege = privileged;
    fake_.faults.Clear();
    fake_.faults.FailCall("CopyFile", os::kErrorDiskFull, 1, "C:\\A\\LICENSE.htm");
    EXPECT_EQ(Start(update), 1603);
    EXPECT_EQ(fake_.files.Security(kUac),
              privileged ? kNarrowed : "O:BAD:PAI(A;;FA;;;SY)(A;;FA;;;BA)");
    EXPECT_EQ(Log().find("\"C:\\S\\accounts\\Admin.uac\" are back, its owner is not") ==
                  std::string::npos,
              privileged)
        << Log();
  }
}

// A journal holds one run: items of another run after the first run's are never acted on.
TEST_F(Setups, OnlyTheFirstRunsItemsOfAJournalAreUndone) {
  fake_.files.AddFile("C:\\S\\Vexora.exe", "half copied");
  fake_.files.AddFile("C:\\A\\VexoraAdmin.exe", "another run's");
  const char* values[] = {"run 1|new|C:\\S\\Vexora.exe", "run 2|new|C:\\A\\VexoraAdmin.exe",
                          "run 1|commit"};
  for (size_t i = 0; i < std::size(values); ++i)
    fake_.registry.SetValue(install::kJournalKey, DecimalDigits(i + 1), values[i]);
  EXPECT_EQ(Start(kNothing), 0);
  EXPECT_FALSE(fake_.files.FileExists("C:\\S\\Vexora.exe")) << "run 1 was undone";
  EXPECT_TRUE(fake_.files.FileExists("C:\\A\\VexoraAdmin.exe"));
  EXPECT_FALSE(fake_.registry.KeyExists(install::kJournalKey));
  EXPECT_NE(Log().find("Passed over, written by another run: run 2|new|C:\\A\\VexoraAdmin.exe"),
            std::string::npos)
      << Log();
}

// A setup that does not hold the run lock leaves a journal alone: it may belong to a run that
// is working right now. Another user's object of the lock's name with a journal present ends
// the setup; once it is gone, the next setup undoes the journal and installs.
// The setup's keys are made with rights of their own, and one that another user made (its
// owner says so) is neither read nor acted on: the setup ends with an error that names it.
TEST_F(Setups, TheSetupsKeysAreItsOwnOrLeftAlone) {
  // Made with the descriptor: the journal of a run killed as soon as it has one, the leftovers
  // of a commit that could not delete a copy.
  for (size_t kill = 0;; ++kill) {
    SetupSequence m;
    m.fake_.faults.KillAtLoggedCall(kill);
    ASSERT_EQ(m.Start(kUpdate), -1) << "no journal before the run ended";
    if (!m.fake_.registry.KeyExists(install::kJournalKey)) continue;
    EXPECT_EQ(m.fake_.registry.Security(install::kJournalKey), install::kSetupKeyRights);
    break;
  }
  ASSERT_EQ(Start(kUpdate), 0);
  Payload("2");
  fake_.faults.FailCall("DeleteFile", os::kErrorSharingViolation, 1, kBackup);
  ASSERT_EQ(Start(kUpdate), 0);
  EXPECT_EQ(fake_.registry.Security(install::kLeftoversKey), install::kSetupKeyRights);
  ASSERT_EQ(fake_.files.DeleteFile(kBackup), os::kErrorSuccess);
  fake_.registry.DeleteKey(install::kLeftoversKey);

  const struct {
    const char* key;
    const char* value;
    const char* file;  // what acting on the key would change
  } cases[] = {
      {install::kJournalKey, "run 1|new|C:\\S\\Vexora.exe", "C:\\S\\Vexora.exe"},
      {install::kLeftoversKey, "leftover|C:\\S\\LICENSE.htm.vxbak", kBackup},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    fake_.files.AddFile(c.file, "made by another user");
    fake_.registry.SetValue(c.key, "1", c.value);
    fake_.registry.SetOwner(c.key, "S-1-5-21-1-2-3-1001");
    const test::MachineSnapshot before = State();
    EXPECT_EQ(Start(kUpdate), 1603);
    EXPECT_EQ(test::Difference(before, State()), "");
    EXPECT_EQ(fake_.files.Text(c.file), "made by another user");
    EXPECT_EQ(fake_.registry.Value(c.key, "1"), c.value);
    EXPECT_NE(Log().find("Error\tThe key HKEY_LOCAL_MACHINE\\" + std::string(c.key) +
                         " is not owned by SYSTEM or Administrators"),
              std::string::npos)
        << Log();
    fake_.registry.DeleteKey(c.key);
    ASSERT_EQ(fake_.files.DeleteFile(c.file), os::kErrorSuccess);
  }
  // Administrators' own, or the running administrator's: acted on.
  for (const char* owner : {"BA", "S-1-5-18", "S-1-5-21-7-7-7-500"}) {
    SCOPED_TRACE(owner);
    fake_.system.user_sid = "S-1-5-21-7-7-7-500";
    fake_.files.AddFile("C:\\S\\Vexora.exe", "half copied");
    fake_.registry.SetValue(install::kJournalKey, "1", "run 1|new|C:\\S\\Vexora.exe");
    fake_.registry.SetOwner(install::kJournalKey, owner);
    EXPECT_EQ(Start(kUpdate), 0) << Log();
    EXPECT_FALSE(fake_.registry.KeyExists(install::kJournalKey));
  }
}

TEST_F(Setups, AJournalIsNotTouchedWithoutTheRunLock) {
  fake_.files.AddFile("C:\\S\\Vexora.exe", "half copied");
  fake_.registry.SetValue(install::kJournalKey, "1", "run 1|new|C:\\S\\Vexora.exe");
  fake_.sync.OwnElsewhere(install::kRunMutexName, std::nullopt, false, "S-1-5-21-1-2-3-1001");
  const test::MachineSnapshot before = State();
  EXPECT_EQ(Start(kUpdate), 1603);
  EXPECT_EQ(test::Difference(before, State()), "");
  EXPECT_NE(Log().find("Error\tAnother setup may be running: the lock "
                       "\"Global\\VexoraSuiteSetupRun\" belongs to another user's program"),
            std::string::npos)
      << Log();

  fake_.sync.EndOwnershipElsewhere(install::kRunMutexName);
  EXPECT_EQ(Start(kUpdate), 0) << Log();
  EXPECT_EQ(fake_.files.Text("C:\\S\\Vexora.exe"), "v1 Vexora.exe");
  EXPECT_FALSE(fake_.registry.KeyExists(install::kJournalKey));
}

}  // namespace
}  // namespace vx
