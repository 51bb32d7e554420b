// One installation run at a time: the run owns the machine-wide mutex from before its first
// change to its end, however it ends, and waits for a run that owns it elsewhere. Every fake
// call is logged by the fault plan, so the log shows what the run did while it waited.
#include "install/run_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/error.h"
#include "install/installation.h"
#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"
#include "unit/installation_machine.h"
#include "unit/translation_data.h"
#include "unit/wizard_machine.h"
#include "winsys/shortcut_link.h"
#include "winsys/svc_manager.h"
#include "wizard/main_form.h"

namespace vx::install {
namespace {

using test::kGroup;
constexpr char kServer[] = "C:\\Apps\\Vexora\\";

// What the program owns of the run's mutex: nothing, or its count of acquisitions.
int ProgramOwns(const os::FakeOs& fake) {
  const os::FakeSynchronization::Mutex* m = fake.sync.Find(kRunMutexName);
  return m ? m->program_count : 0;
}

// The form as the run sees it; at each report it notes whether the program owns the mutex.
class LockWatchingView : public InstallationView {
 public:
  explicit LockWatchingView(const os::FakeOs& fake) : fake_(fake) {}
  SetupChoices Choices() const override { return choices; }
  void BeginProgress() override { Note("begin"); }
  void StepProgress(int) override { Note("step"); }
  void CompleteProgress(const Utf16&) override { Note("complete"); }

  SetupChoices choices;
  std::vector<std::string> events;

 private:
  void Note(const std::string& what) {
    events.push_back(what + (ProgramOwns(fake_) ? " locked" : " free"));
  }
  const os::FakeOs& fake_;
};

SetupChoices Both() {
  SetupChoices c;
  c.install_server = true;
  c.server_folder = u"C:\\Apps\\Vexora";
  c.install_admin = true;
  c.admin_folder = u"C:\\Apps\\Admin";
  return c;
}

class RunLockTest : public testing::Test {
 protected:
  RunLockTest() { view_.choices = Both(); }

  void Install() {
    first_call_ = fake_.faults.calls().size();
    RunInstallation(machine_.Context(), view_);
  }
  // The calls logged since the run started.
  std::vector<std::string> Calls() const {
    const std::vector<std::string>& all = fake_.faults.calls();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(first_call_),
                                    all.end());
  }

  test::InstallationMachine machine_;
  os::FakeOs& fake_ = machine_.fake;
  test::HeadlessApp& app_ = machine_.app;
  LockWatchingView view_{fake_};
  size_t first_call_ = 0;
};

TEST_F(RunLockTest, HeldFromBeforeTheFirstChangeToTheEnd) {
  Install();
  const std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 4u);
  // Acquired before any other call of the run, given back after the last one.
  EXPECT_EQ(calls[0], "CreateMutex");
  EXPECT_EQ(calls[1], "MsgWaitForMultipleObjects");
  EXPECT_EQ(calls.back(), "ReleaseMutex");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReleaseMutex"), 1);
  // The progress panel shows before the wait; every step is made under the lock.
  std::vector<std::string> expected{"begin free"};
  expected.insert(expected.end(), 8, "step locked");
  expected.push_back("complete locked");
  EXPECT_EQ(view_.events, expected);
  EXPECT_EQ(fake_.sync.Find(kRunMutexName), nullptr) << "the mutex is still open or owned";
}

TEST_F(RunLockTest, GivenBackWhenTheRunStopsWithAnError) {
  view_.choices.server_folder.clear();  // no folder at all: the run stops
  EXPECT_THROW(Install(), Error);
  EXPECT_EQ(Calls().back(), "ReleaseMutex");
  EXPECT_EQ(fake_.sync.Find(kRunMutexName), nullptr);
}

TEST_F(RunLockTest, LeftToTheSystemWhenTheUserAborts) {
  fake_.files.AddFile(Ansi(kServer) + "Vexora.exe", "old server");
  fake_.processes.Start(Ansi(kServer) + "Vexora.exe");
  int owned_at_question = 0;
  app_.on_dialog = [&](const MessageDialogPlan&) { owned_at_question = ProgramOwns(fake_); };
  app_.dialog_answers = {mrAbort};
  EXPECT_THROW(Install(), os::ProcessExit);
  EXPECT_EQ(owned_at_question, 1);
  // The process ended owning it: no release, and nothing owns it any more.
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReleaseMutex"), 0);
  EXPECT_EQ(ProgramOwns(fake_), 0);
}

TEST_F(RunLockTest, WaitsWithoutAChangeUntilTheOtherRunEnds) {
  const uint32_t start = fake_.clock.tick;
  fake_.sync.OwnElsewhere(kRunMutexName, start + 60000);
  const std::vector<Ansi> disk = fake_.files.List();
  std::vector<std::string> calls_while_waiting;
  int changes_while_waiting = 0;
  int waits = 0;
  fake_.clock.on_sleep.push_back([&](uint32_t tick) {
    if (static_cast<int32_t>(tick - (start + 60000)) >= 0) return;
    ++waits;
    // Nothing but the acquisition (with the look at the mutex's owner) so far, and the disk as
    // it was.
    if (Calls() !=
        std::vector<std::string>{"CreateMutex", "GetSecurityInfo", "MsgWaitForMultipleObjects"})
      calls_while_waiting = Calls();
    if (fake_.files.List() != disk) ++changes_while_waiting;
  });
  const int pumps_before = app_.message_pumps;
  Install();
  EXPECT_GT(waits, 10);
  EXPECT_EQ(calls_while_waiting, std::vector<std::string>{});
  EXPECT_EQ(changes_while_waiting, 0);
  // Its windows were served while it waited; the run went on once the other had ended.
  EXPECT_GT(app_.message_pumps - pumps_before, waits);
  EXPECT_TRUE(app_.dialogs.empty());
  EXPECT_EQ(fake_.files.Text(Ansi(kServer) + "Vexora.exe"), "payload Vexora.exe");
  EXPECT_EQ(Calls().back(), "ReleaseMutex");
  EXPECT_EQ(view_.events.back(), "complete locked");
}

TEST_F(RunLockTest, AnAbandonedMutexIsTakenOver) {
  // The other run is killed a while later, owning the mutex.
  const uint32_t killed_at = fake_.clock.tick + 5000;
  fake_.sync.OwnElsewhere(kRunMutexName, killed_at, /*abandon=*/true);
  Install();
  EXPECT_GE(static_cast<int32_t>(fake_.clock.tick - killed_at), 0) << "it did not wait";
  EXPECT_EQ(view_.events.back(), "complete locked");
  EXPECT_EQ(Calls().back(), "ReleaseMutex");
  EXPECT_EQ(fake_.sync.Find(kRunMutexName), nullptr);
}

// A lock that cannot be had: the run goes on without it, silently, and installs all.
TEST_F(RunLockTest, AFailingLockDoesNotStopTheRun) {
  const struct {
    const char* call;
    bool owned_elsewhere;  // another run owns the mutex, for good
    int left_owned;        // the program's ownership after the run
  } cases[] = {
      {"CreateMutex", false, 0},
      {"CreateMutex", true, 0},
      {"MsgWaitForMultipleObjects", false, 0},
      {"MsgWaitForMultipleObjects", true, 0},
      // Owned until the process ends, when the system abandons it.
      {"ReleaseMutex", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + (c.owned_elsewhere ? ", owned elsewhere" : ""));
    test::InstallationMachine machine;
    os::FakeOs& f = machine.fake;
    if (c.owned_elsewhere) f.sync.OwnElsewhere(kRunMutexName);
    f.faults.FailAlways(c.call, os::kErrorAccessDenied);
    LockWatchingView view(f);
    view.choices = Both();
    test::HeadlessApp& app = machine.app;
    RunInstallation(machine.Context(), view);
    EXPECT_EQ(view.events.back(), c.left_owned ? "complete locked" : "complete free");
    EXPECT_TRUE(app.dialogs.empty());
    EXPECT_TRUE(app.error_boxes.empty());
    EXPECT_TRUE(f.files.FileExists(Ansi(kServer) + "Settings.ini"));
    EXPECT_EQ(f.files.Text("C:\\Apps\\Admin\\VexoraAdmin.exe"), "payload VexoraAdmin.exe");
    EXPECT_EQ(ProgramOwns(f), c.left_owned);
    if (c.owned_elsewhere) {
      EXPECT_TRUE(f.sync.Find(kRunMutexName)->owned_elsewhere);
    }
  }
}

// The wizard's pages are not held; its run is, with the progress panel shown while it waits.
class WizardRunLock : public test::WizardChoosingNothing {};

TEST_F(WizardRunLock, PagesAreFreeTheRunWaitsBehindItsProgressPanel) {
  TMain& m = *main_;
  app_.Run(m);  // the wizard course: the form shows its pages
  EXPECT_EQ(fake_.sync.Find(kRunMutexName), nullptr);
  const std::vector<std::string>& calls = fake_.faults.calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CreateMutex"), 0);

  fake_.sync.OwnElsewhere(kRunMutexName, fake_.clock.tick + 1000);
  int waits_with_panel = 0;
  fake_.clock.on_sleep.push_back([&](uint32_t) {
    if (m.InstallStep4->visible() && !m.PageControl->visible() && !m.Finish->visible())
      ++waits_with_panel;
  });
  m.DoInstallation(true);
  EXPECT_GT(waits_with_panel, 0);
  EXPECT_TRUE(m.Finish->visible());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReleaseMutex"), 1);
  EXPECT_EQ(fake_.sync.Find(kRunMutexName), nullptr);
}

TEST_F(WizardRunLock, TheQuietRunIsHeldToo) {
  fake_.sync.OwnElsewhere(kRunMutexName, fake_.clock.tick + 1000);
  main_->DoInstallation(false);
  EXPECT_EQ(fake_.faults.calls().back(), "ReleaseMutex");
  EXPECT_GE(fake_.clock.sleeps.size(), 1u);
  EXPECT_TRUE(fake_.files.DirectoryExists(kGroup));
}

}  // namespace
}  // namespace vx::install
